// The older "Detailed Solution" window on a real main window: the drawn
// two-member beam run on the older path and opened through the analysis
// command (cover, report, summary), the layouts of the opening, the direct
// stiffness report of a propped cantilever (matrices on A3, reactions in kN,
// end actions in N·m) and the report's formats on hand-made records.  The
// report is read back as the ordered trace of its own blocks.
//
// With QUORVANE_SHOT_DIR set, the cover, page 2 and a matrix page are saved.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/analysis_request.hpp"
#include "app/app.hpp"
#include "app/older_report_writer_tk.hpp"
#include "app/older_run_tk.hpp"
#include "app/older_diagram_view_tk.hpp"
#include "app/older_solution_window_tk.hpp"
#include "core/plain_record.hpp"
#include "draw/store.hpp"
#include "draw/tools_tk.hpp"
#include "draw/view_tk.hpp"
#include "logic/section_store.hpp"
#include "logic/stores.hpp"
#include "support/gui.hpp"
#include "support/older_window.hpp"
#include "ui_tk/paged_document_tk.hpp"
#include "ui_tk/solution_viewer_tk.hpp"

namespace tk = platform::tk;
namespace older = app::older;
namespace ows = app::older_solution;
using app::QuorvaneApp;
using core::Value;

namespace {

using Trace = std::vector<std::string>;

class OlderSolutionWindowTest : public test_support::OlderWindowTest {
protected:
    void SetUp() override {
        OlderWindowTest::SetUp();
        saved_links = app::analysis::detail::links();
        saved_seams = ows::seams();
        app::install_older_solution_window();
        ows::seams().showinfo = older::messages().showinfo;
        ows::seams().insert_final_results_summary = [this](app::LegacyReportWriter& w) {
            summaries.push_back(w.member_names);
        };
    }
    void TearDown() override {
        app::analysis::detail::links() = saved_links;
        ows::seams() = saved_seams;
        OlderWindowTest::TearDown();
    }

    std::vector<std::string> tab_texts(const tk::Widget& book) {
        std::vector<std::string> out;
        for (const std::string& tab : interp->call({book, "tabs"}).as_strings()) {
            out.push_back(interp->call({book, "tab", tab, "-text"}).str());
        }
        return out;
    }
    std::vector<std::string> label_texts(const tk::Widget& w) {
        std::vector<std::string> out;
        for (const std::string& child : interp->call({"winfo", "children", w}).as_strings()) {
            if (interp->call({"winfo", "class", child}).str() == "Label") {
                out.push_back(interp->call({child, "cget", "-text"}).str());
            }
        }
        return out;
    }
    // The trace entries of one kind, in order.
    static std::vector<std::string> of_kind(const Trace& trace, const std::string& kind) {
        std::vector<std::string> out;
        for (const std::string& e : trace) {
            if (e.rfind(kind + "|", 0) == 0) out.push_back(e.substr(kind.size() + 1));
        }
        return out;
    }
    static long index_of(const Trace& trace, const std::string& entry) {
        auto it = std::find(trace.begin(), trace.end(), entry);
        return it == trace.end() ? -1 : static_cast<long>(it - trace.begin());
    }
    ui_tk::paged::PagedSolutionDocument* doc() {
        auto o = ows::last_opening();
        return o ? ui_tk::paged::PagedSolutionDocument::find(o->document_number) : nullptr;
    }
    // Scrolls the open document to the top of sheet `n` (1-based) and saves a shot.
    void shot_page(const std::string& name, int n) {
        if (!test_support::shot_dir()) return;
        auto* d = doc();
        ASSERT_NE(d, nullptr);
        interp->update();
        double top = 0.0, total = 0.0;
        for (int i = 0; i < d->page_count(); ++i) {
            const double h = interp->call({"winfo", "reqheight", d->pages()[i].page}).as_double() + 24.0;
            if (i + 1 < n) top += h;
            total += h;
        }
        interp->call({d->canvas(), "yview", "moveto", total > 0 ? top / total : 0.0});
        test_support::screenshot(*interp, "older_solution_" + name, 300);
    }

    // A–B–C on one line, AB 2 m and BC 4 m, pin at A, roller at C, 12 kN
    // down at B; E 200 000 MPa, Ixx 5·10⁷ mm⁴ on both members.
    void two_member_beam() {
        auto& dg = *app().dg;
        dg.add_node_direct(0, 0);
        dg.add_node_direct(2, 0);
        dg.add_node_direct(6, 0);
        dg.append_member_direct(0, 0, 2, 0);
        dg.append_member_direct(2, 0, 6, 0);
        dg.supports.push_back({1, "Hinge", 90.0});
        dg.supports.push_back({3, "Roller", 90.0});
        test_support::joint_load(2, 12.0);
        test_support::steel_rectangle({1, 2}, 200.0, 300.0, 5e7);
    }
    void udl_span(double L, const std::string& left, const std::string& right) {
        test_support::udl_span(*app().dg, L, left, right);
        test_support::steel_rectangle({1}, 200.0, 300.0, 5e7);
    }
    static Value beam_report() { return test_support::beam_report(); }
    // Opens a hand-made record in a window of its own; the trace.
    Trace open_record(Value record) {
        app().analysis.older_result = std::make_shared<Value>(std::move(record));
        app::open_results_view_legacy(app());
        auto o = ows::last_opening();
        return o ? o->trace : Trace{};
    }

    app::analysis::detail::Links saved_links;
    ows::Seams saved_seams;
    std::vector<std::map<std::int64_t, std::string>> summaries;
};

// The drawn two-member beam, run on the older classical path and opened
// by the analysis command: cover, the general report, the summary last.
TEST_F(OlderSolutionWindowTest, TwoMemberBeamOpensCoverReportAndSummary) {
    two_member_beam();
    app().analysis.last_model_check = beam_report();
    older::run_analysis_method(app(), "classical_equilibrium", std::string("direct_integration"));
    ASSERT_TRUE(boxes.empty()) << boxes.front();
    ASSERT_TRUE(app().analysis.older_result);
    const std::shared_ptr<Value> record = app().analysis.older_result;
    const bool stored_narrative = record->contains("student_solution");
    // The run opened the window already; the command opens another.
    ASSERT_TRUE(ows::last_opening());
    ASSERT_EQ(summaries.size(), 1u);
    summaries.clear();

    app::analysis::open_results_view(app());
    ASSERT_TRUE(boxes.empty()) << boxes.front();
    const auto win = window_titled("Quorvane — Detailed Solution");
    ASSERT_TRUE(win);
    EXPECT_EQ(interp->call({"wm", "geometry", *win}).str().substr(0, 7), "780x640");
    EXPECT_EQ(interp->call({"wm", "minsize", *win}).str(), "640 480");
    auto o = ows::last_opening();
    ASSERT_TRUE(o && o->cover && o->zoom_label);
    EXPECT_FALSE(o->book);  // a result in a window of its own: no notebook
    EXPECT_EQ(interp->call({*o->zoom_label, "cget", "-text"}).str(), "100%");
    {
        // The read-out follows the zoom; "100%" resets it.
        auto* document = doc();
        ASSERT_NE(document, nullptr);
        for (const auto& [factor, shown] : std::vector<std::pair<double, std::string>>{
                 {0.65, "65%"}, {1.331, "133%"}, {1.8, "180%"}, {0.5, "65%"}}) {
            document->set_zoom(factor);
            EXPECT_EQ(interp->call({*o->zoom_label, "cget", "-text"}).str(), shown) << factor;
        }
        const std::string actions = interp->call({"winfo", "parent", *o->zoom_label}).str();
        std::string reset;
        for (const std::string& b : interp->call({"winfo", "children", actions}).as_strings()) {
            if (interp->call({b, "cget", "-text"}).str() == "100%" && interp->call({"winfo", "class", b}).str() ==
                                                                          "TButton") {
                reset = b;
            }
        }
        ASSERT_FALSE(reset.empty());
        interp->call({reset, "invoke"});
        EXPECT_EQ(interp->call({*o->zoom_label, "cget", "-text"}).str(), "100%");
        // "Open Diagrams" opens the older diagram view of this record.
        std::string diagrams;
        for (const std::string& b : interp->call({"winfo", "children", actions}).as_strings()) {
            if (interp->call({"winfo", "class", b}).str() == "TButton" &&
                interp->call({b, "cget", "-text"}).str() == "Open Diagrams") {
                diagrams = b;
            }
        }
        ASSERT_FALSE(diagrams.empty());
        interp->call({diagrams, "invoke"});
        EXPECT_TRUE(test_support::pump_until(
            *interp, [&] { return window_titled(app::DIAGRAM_VIEW_TITLE).has_value(); }));
    }
    const auto cover = label_texts(*o->cover);
    ASSERT_EQ(cover.size(), 7u);
    EXPECT_EQ(cover[0], "QUORVANE");
    EXPECT_EQ(cover[1], "DETAILED CALCULATION REPORT");
    EXPECT_EQ(cover[3], "Structure: Beam");
    EXPECT_EQ(cover[4], "Calculation method: Direct Integration");

    const Trace& t = o->trace;
    ASSERT_GE(t.size(), 10u);
    // Cover, page 2 opening with the reasoning map, then the general report.
    EXPECT_EQ(t[0], "cover");
    EXPECT_EQ(t[1], "page");
    EXPECT_EQ(t[2], "writer|insert_reasoning_to_computation_map");
    EXPECT_EQ(t[3], "heading|Method: Classical Equilibrium\n");
    const std::vector<std::string> order = {
        "writer|structural_diagram", "writer|insert_classification", "writer|insert_material_section_properties",
        "heading|OVERALL FREE-BODY DIAGRAM\n", "heading|1. REACTIONS — DETAILED CALCULATION\n",
        "writer|insert_classical_reaction_algebra", "heading|Support reactions\n", "heading|\nStudent feedback\n",
        "writer|insert_final_results_summary", "finalize"};
    long previous = 3;
    for (const std::string& step : order) {
        const long at = index_of(t, step);
        EXPECT_GT(at, previous) << step;
        previous = std::max(previous, at);
    }
    EXPECT_EQ(t.back(), "finalize");
    // Hand values: 8 kN at A, 4 kN at C.
    const auto equations = of_kind(t, "equation");
    auto has = [&](const std::string& text) {
        return std::any_of(equations.begin(), equations.end(),
                           [&](const std::string& e) { return e.find(text) != std::string::npos; });
    };
    EXPECT_TRUE(has("= 8.000\\,\\mathrm{kN}")) << "A_y";
    EXPECT_TRUE(has("= 4.000\\,\\mathrm{kN}")) << "C_y";
    // Two members: no narrative is built or stored by the opening.
    EXPECT_EQ(record->contains("student_solution"), stored_narrative);
    ASSERT_EQ(summaries.size(), 1u);
    EXPECT_EQ(summaries[0].at(1), "AB");
    EXPECT_EQ(summaries[0].at(2), "BC");
    auto* d = doc();
    ASSERT_NE(d, nullptr);
    EXPECT_GE(d->page_count(), 3);
    EXPECT_EQ(d->page_label_text(1), "Page 1 of " + std::to_string(d->page_count()));
    shot_page("1_cover", 1);
    shot_page("2_page2", 2);
    shot_page("2_page3", 3);
    shot_page("2_page4", 4);

    // With the real summary: its sheets close the report.
    const int pages_without = d->page_count();
    ows::seams().insert_final_results_summary = nullptr;
    app::open_results_view_legacy(app());
    auto* full = doc();
    ASSERT_NE(full, nullptr);
    EXPECT_GT(full->page_count(), pages_without);
    EXPECT_EQ(ows::last_opening()->trace.back(), "finalize");
    shot_page("4_summary", full->page_count());
}

// The layouts of the opening.
TEST_F(OlderSolutionWindowTest, OpeningLayouts) {
    const Value seismic = Value::Map{{"kind", "seismic"}, {"V_kN", 10.0}};
    const Value wind = Value::Map{{"kind", "wind"}, {"V_kN", 5.0}};
    // Nothing to show: the box only (a "wind" with an empty record counts as none).
    app().loads.lateral_load_cases = Value::Map{{"wind", Value::Map{}}, {"snow", seismic}};
    app::open_results_view_legacy(app());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0],
              "Detailed Solution: Compute a lateral load or run analysis first to generate a detailed report.");
    EXPECT_FALSE(window_titled("Quorvane — Detailed Solution"));

    // Lateral cases only, no parent: their tabs, seismic first whatever the order.
    app().loads.lateral_load_cases = Value::Map{{"wind", wind}, {"seismic", seismic}};
    app::open_results_view_legacy(app());
    auto o = ows::last_opening();
    ASSERT_TRUE(o && o->book);
    EXPECT_EQ(tab_texts(*o->book), (std::vector<std::string>{"Seismic Load", "Wind Load"}));
    ASSERT_TRUE(test_support::pump_until(
        *interp, [&] { return window_titled("Quorvane — Detailed Solution").has_value(); }));
    EXPECT_FALSE(o->win);  // no report
    test_support::screenshot(*interp, "older_solution_5_lateral_only", 300);

    // Lateral cases only, in a parent: the notebook in the parent, no report.
    const tk::Widget lateral_host = interp->unique_child(tk::Widget(), "host");
    interp->call({"toplevel", lateral_host});
    app::open_results_view_legacy(app(), lateral_host);
    o = ows::last_opening();
    ASSERT_TRUE(o && o->book);
    EXPECT_EQ(interp->call({"winfo", "parent", *o->book}).str(), lateral_host.path());
    EXPECT_EQ(tab_texts(*o->book), (std::vector<std::string>{"Seismic Load", "Wind Load"}));
    EXPECT_FALSE(o->win);
    interp->call({"destroy", lateral_host});

    // A result and a parent frame: "Detailed Analysis", "Results", then lateral tabs.
    app().loads.lateral_load_cases.reset();
    udl_span(6.0, "Hinge", "Roller");
    app().analysis.last_model_check = beam_report();
    older::run_analysis_method(app(), "classical_equilibrium", std::string("direct_integration"));
    ASSERT_TRUE(app().analysis.older_result);
    const tk::Widget frame = interp->unique_child(tk::Widget(), "host");
    interp->call({"toplevel", frame});
    app::open_results_view_legacy(app(), frame);
    o = ows::last_opening();
    ASSERT_TRUE(o && o->book && o->win);
    EXPECT_EQ(tab_texts(*o->book), (std::vector<std::string>{"Detailed Analysis", "Results"}));
    // A one-member beam gets the worked narrative (built by the run and kept).
    EXPECT_EQ(o->trace.at(3), "heading|PROBLEM\n");
    EXPECT_EQ(o->trace.back(), "finalize");
    EXPECT_EQ(index_of(o->trace, "heading|VERIFICATION\n") < index_of(o->trace, "heading|CONCLUSION\n"), true);
    // Closing the host frees the opening.
    o.reset();
    interp->call({"destroy", frame});
    interp->update();
    EXPECT_FALSE(ows::last_opening());

    // A result and lateral cases without a parent: the report only, no tabs.
    app().loads.lateral_load_cases = Value::Map{{"seismic", seismic}};
    app::open_results_view_legacy(app());
    o = ows::last_opening();
    ASSERT_TRUE(o && o->win);
    EXPECT_FALSE(o->book);
    EXPECT_EQ(o->trace.back(), "finalize");
}

// Propped cantilever 8 m, 10 kN/m by direct stiffness: the matrices on an
// A3 sheet, portrait after; reactions ÷ 1000 in kN and kN·m (5wL/8, 3wL/8,
// wL²/8); member end actions unscaled in N·m.
TEST_F(OlderSolutionWindowTest, DirectStiffnessMatricesOnA3) {
    udl_span(8.0, "Fixed", "Roller");
    app().analysis.last_model_check = beam_report();
    older::run_analysis_method(app(), "direct_stiffness");
    ASSERT_TRUE(boxes.empty()) << boxes.front();
    app::open_results_view_legacy(app());
    auto o = ows::last_opening();
    ASSERT_TRUE(o);
    const Trace& t = o->trace;
    const long matrix_page = [&] {
        for (std::size_t i = 0; i < t.size(); ++i) {
            if (t[i].rfind("matrix_page|", 0) == 0) return static_cast<long>(i);
        }
        return -1L;
    }();
    ASSERT_GE(matrix_page, 0);
    EXPECT_LE(std::stoi(t[matrix_page].substr(12)), 36);  // A3
    const long k = index_of(t, "matrix|Global stiffness matrix, K");
    const long d = index_of(t, "matrix|Solved displacement vector, d");
    const long portrait = index_of(t, "portrait_page");
    const long reactions = index_of(t, "heading|Support reactions\n");
    EXPECT_LT(matrix_page, k);
    EXPECT_LT(k, d);
    EXPECT_LT(d, portrait);
    EXPECT_LT(portrait, reactions);
    const auto eq = of_kind(t, "equation");
    auto count = [&](const std::string& text) {
        return std::count_if(eq.begin(), eq.end(), [&](const std::string& e) { return e.find(text) != std::string::npos; });
    };
    EXPECT_EQ(count("= [\\mathbf{K}\\mathbf{d}-\\mathbf{P}]_{A_y} = 50.000\\,\\mathrm{kN}"), 1);
    EXPECT_EQ(count("= 30.000\\,\\mathrm{kN}"), 1);
    EXPECT_EQ(count("80.000\\,\\mathrm{kN\\,m}"), 1);
    // End actions in N·m, not scaled.
    EXPECT_EQ(count("M_i = ") > 0 && count("\\,\\mathrm{N\\,m}") > 0, true);
    EXPECT_GE(count("80000.000"), 1);
    auto* document = doc();
    ASSERT_NE(document, nullptr);
    int a3 = 0;  // the first A3 sheet, 1-based
    for (int i = document->page_count(); i >= 1; --i) {
        const auto& p = document->pages()[i - 1];
        if (interp->call({"winfo", "reqwidth", p.page}).as_int() == ui_tk::paged::A3_LANDSCAPE.width) a3 = i;
    }
    ASSERT_GT(a3, 0);
    // Portrait after the matrices.
    int after = a3;
    while (after < document->page_count() &&
           interp->call({"winfo", "reqwidth", document->pages()[after].page}).as_int() ==
               ui_tk::paged::A3_LANDSCAPE.width) {
        ++after;
    }
    ASSERT_LT(after, document->page_count());
    EXPECT_EQ(interp->call({"winfo", "reqwidth", document->pages()[after].page}).as_int(),
              ui_tk::paged::LETTER_PORTRAIT.width);
    if (test_support::shot_dir()) {
        interp->call({"wm", "geometry", interp->call({"winfo", "toplevel", *o->win}).str(), "1560x960+0+0"});
        interp->update();
        interp->call({document->canvas(), "xview", "moveto", 0.0});
    }
    shot_page("3_matrices_a3", a3);
}

// Formats on hand-made records: member sections and their numbers, the
// deflection presentations, the residual limit and the feedback.
TEST_F(OlderSolutionWindowTest, GeneralReportFormats) {
    auto member = [](double L, double Vi, double Mi, double q, Value::Map extra) {
        Value::Map m{{"length_m", L},      {"shear_i_N", Vi * 1000}, {"moment_i_Nm", Mi * 1000},
                     {"qy_Npm", q * 1000}, {"x_m", Value::List{0.0, L}}, {"shear_N", Value::List{0.0, 0.0}},
                     {"moment_Nm", Value::List{0.0, 0.0}}};
        for (auto& [k, v] : extra) m[k] = v;
        return Value(m);
    };
    Value::Map rec{
        {"ok", true},
        {"analysis_method", "force_method"},
        {"member_diagrams",
         Value::Map{
             {"3", member(4.0, 0, 0, 0,
                          {{"deflection_m", Value::List{0.0, 0.0}},
                           {"v_i_m", 0.0}, {"theta_i_rad", -0.0012}, {"v_j_m", 0.0}, {"theta_j_rad", 0.0012}})},
             {"1", member(6.0, 30, 0, -10,
                          {{"deflection_m", Value::List{0.0, 0.0}},
                           {"EI_kNm2", 800.0},
                           {"double_integration_mode", "closed_form_uniform"},
                           {"integration_C1_kNm2", 0.0}})},
             {"2", member(2.0, 0, 0, 0, {})}}},
        {"checks", Value::Map{{"sum_fx", 0.0}, {"sum_fy", 9.9e-8}, {"sum_m", "0"}}}};
    Trace t = open_record(Value(rec));
    ASSERT_FALSE(t.empty());
    EXPECT_EQ(t[3], "heading|Method: Force Method\n");
    const auto eq = of_kind(t, "equation");
    auto has = [&](const std::string& text) { return std::find(eq.begin(), eq.end(), text) != eq.end(); };
    EXPECT_TRUE(has("0 \\leq x \\leq 6.000\\ \\mathrm{m}"));
    EXPECT_TRUE(has("V_{1}(x) = 30.000 + (-10.000)x\\quad \\mathrm{kN}"));
    // No "-0": the negated zero start moment reads 0.000.
    EXPECT_TRUE(has("M_{1}(x) = 0.000 + (30.000)x + (-5.000)x^2\\quad \\mathrm{kN\\,m}"));
    EXPECT_TRUE(has("EI\\,v_{1}'(x)=\\int M_{1}(x)\\,dx=0x+(15)x^2+(-1.66667)x^3+C_1"));
    EXPECT_TRUE(has("v_{1}(x)=\\frac{0x^2+(5)x^3+(-0.416667)x^4+(0)x}{800}\\ \\mathrm{m}"));
    EXPECT_TRUE(has("\\xi=x/4.000,\\quad v_{3}(x)=(1-3\\xi^2+2\\xi^3)(0)+4.000(\\xi-2\\xi^2+\\xi^3)(-0.0012)+"
                    "(3\\xi^2-2\\xi^3)(0)+4.000(-\\xi^2+\\xi^3)(0.0012)\\ \\mathrm{m}"));
    EXPECT_TRUE(has("EI\\frac{d^2v_{2}}{dx^2}=M_{2}(x)"));  // member 2: no ordinates
    // Members in ascending id order.
    const auto ranges = std::vector<std::string>{"0 \\leq x \\leq 6.000\\ \\mathrm{m}",
                                                 "0 \\leq x \\leq 2.000\\ \\mathrm{m}",
                                                 "0 \\leq x \\leq 4.000\\ \\mathrm{m}"};
    std::vector<std::string> seen;
    for (const auto& e : eq) {
        if (std::find(ranges.begin(), ranges.end(), e) != ranges.end()) seen.push_back(e);
    }
    EXPECT_EQ(seen, ranges);
    // Verification passes below 1e-7 (a text "0" too).
    EXPECT_NE(index_of(t, "formula|✓ Equilibrium satisfied\n"), -1);
    EXPECT_NE(index_of(t, "body|Model check passed. Compare your hand-calculated reactions with the values above, "
                           "then use the equilibrium residuals to verify your signs and moment arms.\n"),
              -1);

    // A residual of exactly 1e-7 fails; issues are listed before warnings (only issues).
    rec["checks"] = Value::Map{{"sum_fx", 0.0}, {"sum_fy", -1e-7}};
    rec["member_diagrams"] = Value::Map{};
    app().analysis.last_model_check = Value::Map{{"issues", Value::List{"Member 2 has no section."}},
                                                 {"warnings", Value::List{"Long span."}}};
    t = open_record(Value(rec));
    EXPECT_EQ(index_of(t, "formula|✓ Equilibrium satisfied\n"), -1);
    EXPECT_NE(index_of(t, "paragraph|One or more equilibrium checks require review before using this result."), -1);
    EXPECT_NE(index_of(t, "body|• Member 2 has no section.\n"), -1);
    EXPECT_EQ(index_of(t, "body|• Long span.\n"), -1);

    // A record a block cannot read: the error reaches the caller, the pages
    // written so far are numbered, and nothing after the failing block is written.
    rec["member_forces"] = Value::List{Value::Map{{"member", 1}, {"value", 1.0}}};  // no "state"
    app().analysis.older_result = std::make_shared<Value>(Value(rec));
    EXPECT_ANY_THROW(app::open_results_view_legacy(app()));
    auto o = ows::last_opening();
    ASSERT_TRUE(o);
    EXPECT_EQ(index_of(o->trace, "heading|\nStudent feedback\n"), -1);
    EXPECT_NE(o->trace.back(), "finalize");
    auto* d = doc();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->page_label_text(d->page_count()),
              "Page " + std::to_string(d->page_count()) + " of " + std::to_string(d->page_count()));
}

// The general report's branches on hand-made records, as ordered traces.
TEST_F(OlderSolutionWindowTest, GeneralReportFlows) {
    const Value scene = Value::Map{
        {"nodes", Value::Map{{"1", Value::List{0.0, 0.0}}, {"2", Value::List{8.0, 0.0}}, {"3", Value::List{4.0, 3.0}}}},
        {"members", Value::List{Value::List{1, 1, 2}, Value::List{2, 1, 3}, Value::List{3, 2, 3}}},
        {"supports", Value::List{}},
        {"loads", Value::List{}}};
    const Value steps = Value::List{Value::Map{{"title", "Applied loads"}, {"latex", "P = 10"}, {"text", "loads"}},
                                    Value::Map{{"title", "Compatibility"}, {"latex", "\\delta = 0"}, {"text", "c"}}};
    const Value ms = Value::Map{{"dof_order", Value::List{"u_x(1)", "u_y(1)"}},
                                {"stiffness_matrix_Npm", Value::List{Value::List{1.0, 0.0}, Value::List{0.0, 1.0}}},
                                {"load_vector_N", Value::List{0.0, -1.0}},
                                {"free_dofs", Value::List{}},
                                {"displacement_vector", Value::List{0.0, 0.0}}};
    struct Case {
        const char* name;
        Value::Map extra;
        std::vector<std::string> in_order;
        std::vector<std::string> absent;
    };
    const std::vector<Case> cases = {
        {"classical keeps only the applied loads",
         {{"selected_method", "classical_equilibrium"}, {"steps", steps}},
         {"heading|Method: Classical Equilibrium\n", "subheading|Form the governing equations\n",
          "subheading|Applied loads\n", "subheading|Solve the reaction equations\n",
          "writer|insert_classical_reaction_algebra", "heading|Support reactions\n"},
         {"subheading|Compatibility\n"}},
        {"another method keeps every step",
         {{"selected_method", "force_method"}, {"steps", steps}},
         {"heading|Method: Force Method\n", "subheading|Applied loads\n", "subheading|Compatibility\n"},
         {}},
        {"slope-deflection work wins over the stiffness pages",
         {{"analysis_method", "direct_stiffness_frame"},
          {"method_work", Value::Map{{"type", "slope_deflection"}, {"equations", Value::List{"M_{AB} = 0"}}}}},
         {"heading|SLOPE-DEFLECTION CALCULATION\n", "equation|M_{AB} = 0", "writer|insert_method_deflection_work",
          "heading|Support reactions\n"},
         {"heading|Direct-stiffness equations\n"}},
        {"all degrees restrained: K, P, the paragraph, d, then portrait",
         {{"analysis_method", "direct_stiffness_member_diagrams"},
          {"intermediate_calculations", Value::Map{{"matrix_system", ms}}}},
         {"matrix_page|2", "heading|Direct-stiffness equations\n", "matrix|Global stiffness matrix, K",
          "matrix|Applied load vector, P",
          "paragraph|All nodal degrees of freedom are restrained; therefore d = 0 and the fixed-end reactions "
          "follow directly from R = −P.",
          "matrix|Solved displacement vector, d", "portrait_page", "heading|Support reactions\n"},
         {"matrix|Reduced stiffness matrix, Kff"}},
        {"reactions by path, axial forces then end actions",
         {{"analysis_method", "direct_stiffness_truss"},
          {"reactions", Value::List{Value::Map{{"node", 1}, {"component", "uy"}, {"value", 12500.0}},
                                    Value::Map{{"node", 1}, {"component", "RZ"}, {"value", 80000.0}}}},
          {"member_forces", Value::List{Value::Map{{"member", "1"}, {"value", 6.6667}, {"state", "Tension"}},
                                        Value::Map{{"member", 2}, {"value", -8.3333}, {"state", "Compression"}},
                                        Value::Map{{"member", 7}, {"value", 0.0}, {"state", "Zero"}}}},
          {"member_results", Value::List{Value::Map{{"id", 3}, {"axial", -8333.3}, {"classification", "C"}},
                                         Value::Map{{"id", 1},
                                                    {"local_end_forces", Value::Map{{"M_i", 1500.0}}}}}}},
         {"heading|Support reactions\n",
          "equation|A_y = [\\mathbf{K}\\mathbf{d}-\\mathbf{P}]_{A_y} = 12.500\\,\\mathrm{kN}",
          "equation|M_{A} = [\\mathbf{K}\\mathbf{d}-\\mathbf{P}]_{M_{A}} = 80.000\\,\\mathrm{kN\\,m}",
          "heading|\nMember axial forces (method of joints)\n",
          "equation|N_{AB} = 6.667\\,\\mathrm{kN}\\quad(\\mathrm{Tension})",
          "equation|N_{AC} = -8.333\\,\\mathrm{kN}\\quad(\\mathrm{Compression})",
          "equation|N_{7} = 0.000\\,\\mathrm{kN}\\quad(\\mathrm{Zero})", "heading|\nMember end actions\n",
          "equation|N_{BC} = -8333.300\\,\\mathrm{N}\\quad(\\mathrm{C})",
          "equation|AB:\\quad M_i = 1500.000,\\quad M_j = 0.000\\,\\mathrm{N\\,m}"},
         {}},
        {"moment distribution, then the stiffness pages",
         {{"analysis_method", "direct_stiffness_frame"},
          {"method_work", Value::Map{{"type", "moment_distribution"}}}},
         {"writer|insert_moment_distribution_work", "matrix_page|1", "heading|Direct-stiffness equations\n",
          "portrait_page", "heading|Support reactions\n"},
         {}},
        {"moment area: member work without the deflection heading",
         {{"deflection_method", "Moment_Area"},
          {"member_diagrams",
           Value::Map{{"1", Value::Map{{"length_m", 8.0}, {"shear_i_N", 0.0}, {"moment_i_Nm", 0.0},
                                       {"qy_Npm", 0.0}, {"x_m", Value::List{0.0, 4.0, 8.0}},
                                       {"shear_N", Value::List{0.0, 0.0, 0.0}},
                                       {"moment_Nm", Value::List{0.0, 1000.0, 0.0}},
                                       {"deflection_m", Value::List{0.0, -0.001, 0.0}},
                                       {"EI_kNm2", 10000.0}}}}}},
         {"heading|2. SHEAR — DETAILED CALCULATION\n", "plots|shear", "heading|3. MOMENT — DETAILED CALCULATION\n",
          "plots|moment", "writer|insert_moment_area_student_work", "evaluations|v_{AB}",
          "results_table|Deflection ordinates", "plots|deflection", "heading|\nStudent feedback\n"},
         {"heading|4. DEFLECTION — DETAILED CALCULATION\n"}},
        {"other path: unscaled, the record's unit or kN",
         {{"analysis_method", "classical_equilibrium"},
          {"reactions", Value::List{Value::Map{{"node", 2}, {"component", "R_y"}, {"value", 4.0}},
                                    Value::Map{{"node", 3}, {"component", "R_y"}}}}},
         {"heading|Support reactions\n", "equation|B_y = 4.000\\,\\mathrm{kN}",
          "equation|C_y = 0.000\\,\\mathrm{kN}"},
         {}},
    };
    for (const Case& c : cases) {
        Value::Map rec{{"ok", true}, {"scene_model", scene}};
        for (const auto& [k, v] : c.extra) rec[k] = v;
        Trace t;
        try {
            t = open_record(Value(rec));
        } catch (const std::exception& e) {
            ADD_FAILURE() << c.name << ": " << e.what();
            continue;
        }
        long previous = -1;
        for (const std::string& step : c.in_order) {
            const long at = index_of(t, step);
            EXPECT_GT(at, previous) << c.name << ": " << step;
            previous = std::max(previous, at);
        }
        for (const std::string& step : c.absent) EXPECT_EQ(index_of(t, step), -1) << c.name << ": " << step;
        EXPECT_EQ(t.back(), "finalize") << c.name;
    }
}

// A single-member beam without a stored narrative gets one, written back
// into the run's record with its diagrams; a scene the narrative cannot
// describe gives the general report and nothing is written; a live-load
// pattern is named above the buttons.
TEST_F(OlderSolutionWindowTest, NarrativeIsBuiltAndWrittenBackOnlyWhenComplete) {
    udl_span(6.0, "Hinge", "Roller");
    app().analysis.last_model_check = beam_report();
    older::run_analysis_method(app(), "classical_equilibrium", std::string("direct_integration"));
    ASSERT_TRUE(app().analysis.older_result);
    Value base = *app().analysis.older_result;
    base.as_map().erase("student_solution");
    base.as_map().erase("beam_diagrams");

    app().loads.active_live_pattern_id = "3";
    auto record = std::make_shared<Value>(base);
    app().analysis.older_result = record;
    app::open_results_view_legacy(app());
    auto o = ows::last_opening();
    ASSERT_TRUE(o);
    EXPECT_EQ(o->record, record);
    EXPECT_EQ(o->trace.at(3), "heading|PROBLEM\n");
    ASSERT_TRUE(record->contains("student_solution"));
    ASSERT_TRUE(record->contains("beam_diagrams"));
    const auto keys = [&] {
        std::vector<std::string> k;
        for (const auto& [key, v] : record->as_map()) k.push_back(key);
        return k;
    }();
    EXPECT_EQ(keys[keys.size() - 2], "student_solution");  // stored in that order
    EXPECT_EQ(keys.back(), "beam_diagrams");
    // Reactions table rows and the narrative order of the three steps.
    const Trace& t = o->trace;
    const long h = index_of(t, "heading|1. REACTIONS — DETAILED CALCULATION\n");
    const long table = index_of(t, "table|Support-reaction solution");
    EXPECT_LT(index_of(t, "table|Methods used in this worked solution"), h);
    EXPECT_LT(h, table);
    std::vector<std::string> formula;
    for (long i = h; i < table; ++i) {
        if (t[i].rfind("formula|", 0) == 0) formula.push_back(t[i]);
    }
    ASSERT_EQ(formula.size(), 3u);
    EXPECT_NE(formula[0].find("Horizontal equilibrium"), std::string::npos);
    EXPECT_NE(formula[1].find("Vertical equilibrium"), std::string::npos);
    EXPECT_NE(formula[2].find("moments about"), std::string::npos);
    EXPECT_EQ(t.back(), "finalize");
    // The live-load pattern note.
    bool note = false;
    std::vector<std::string> stack{o->win->path()};
    while (!stack.empty()) {
        const std::string w = stack.back();
        stack.pop_back();
        if (interp->call({"winfo", "class", w}).str() == "TLabel" &&
            interp->call({w, "cget", "-text"}).str() == "Active live-load pattern: 3") {
            note = true;
        }
        for (const std::string& c : interp->call({"winfo", "children", w}).as_strings()) stack.push_back(c);
    }
    EXPECT_TRUE(note);

    // A member the narrative cannot read: the general report, nothing stored.
    Value broken = base;
    broken["scene_model"]["members"] = Value::List{Value::List{1, 1, 99}};
    auto record2 = std::make_shared<Value>(broken);
    app().analysis.older_result = record2;
    app::open_results_view_legacy(app());
    o = ows::last_opening();
    ASSERT_TRUE(o);
    EXPECT_EQ(o->trace.at(3), "heading|Method: Classical Equilibrium\n");
    EXPECT_FALSE(record2->contains("student_solution"));
    EXPECT_FALSE(record2->contains("beam_diagrams"));
}

}  // namespace
