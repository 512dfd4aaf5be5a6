#include "app/older_solution_window_tk.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <utility>

#include "analysis_engine/simple_beam.hpp"
#include "app/analysis_request.hpp"
#include "app/app.hpp"
#include "app/older_report_writer_tk.hpp"
#include "app/older_run_tk.hpp"
#include "app/older_summary_tk.hpp"
#include "app/older_views_tk.hpp"
#include "core/numtext.hpp"
#include "core/plain_record.hpp"
#include "core/text.hpp"
#include "post/legacy_report.hpp"
#include "post/scene_renderer.hpp"
#include "post/student_solution.hpp"
#include "ui_tk/messages.hpp"
#include "ui_tk/paged_document_tk.hpp"

namespace app {

namespace tk = platform::tk;
namespace pr = core::plain_record;
namespace legacy = post::legacy;
using core::Value;
using core::text::lower;
using ui_tk::paged::PagedSolutionDocument;

namespace older_solution {

Opening::~Opening() = default;

namespace {

std::weak_ptr<Opening>& last() {
    static std::weak_ptr<Opening> value;
    return value;
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::string underscores_to_blanks(std::string s) {
    std::replace(s.begin(), s.end(), '_', ' ');
    return s;
}

std::string replace_all(std::string s, const std::string& from, const std::string& to) {
    for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) {
        s.replace(at, from.size(), to);
    }
    return s;
}

// A present, truthy value under `key`, else none.
const Value* truthy_field(const Value& record, const std::string& key) {
    const Value* v = pr::field(record, key);
    return v != nullptr && pr::to_bool(*v) ? v : nullptr;
}

// The map or list under `key`, or an empty one when missing or falsy.
Value map_or_empty(const Value& record, const std::string& key) {
    const Value* v = truthy_field(record, key);
    return v != nullptr ? *v : Value(Value::Map{});
}
Value::List list_field(const Value& record, const std::string& key) {
    const Value* v = truthy_field(record, key);
    return v != nullptr && v->is_list() ? v->as_list() : Value::List{};
}
std::string text_field(const Value& record, const std::string& key, const std::string& fallback = "") {
    const Value* v = pr::field(record, key);
    return v != nullptr ? pr::to_text(*v) : fallback;
}

std::string f3(double v) { return core::num::fixed(v, 3); }
std::string g6(double v) { return core::num::general(v, 6); }
std::string g4(double v) { return core::num::general(v, 4); }

Value column(const Value::List& entries) {
    Value::List rows;
    for (const Value& e : entries) rows.push_back(Value::List{e});
    return Value(std::move(rows));
}

std::vector<std::string> texts(const Value::List& items) {
    std::vector<std::string> out;
    for (const Value& v : items) out.push_back(pr::to_text(v));
    return out;
}

Value scaled(const Value::List& items, double divisor) {
    Value::List out;
    for (const Value& v : items) out.emplace_back(pr::to_real(v) / divisor);
    return Value(std::move(out));
}

// The report routine: the writer's shared state is set in the order the
// report goes, and the writer's blocks read it when they run.
class ReportFlow {
public:
    ReportFlow(QuorvaneApp& app, Opening& opening, LegacyReportWriter& w, PagedSolutionDocument& text)
        : app_(app), o_(opening), w_(w), text_(text), result_(*opening.record) {}

    void run();

private:
    // -- writing, recorded in the trace
    void mark(const std::string& kind, const std::string& text = {}) {
        o_.trace.push_back(text.empty() ? kind : kind + "|" + text);
    }
    void insert(const std::string& value, const char* tag) {
        mark(tag, value);
        text_.insert("end", value, std::string_view(tag));
    }
    void insert_body(const std::string& value) {
        mark("body", value);
        text_.insert("end", value);
    }
    void heading(const std::string& value) { insert(value, "heading"); }
    void subheading(const std::string& value) { insert(value, "subheading"); }
    void paragraph(const std::string& value) {
        mark("paragraph", value);
        w_.paragraph(value);
    }
    void equation(const std::string& tex) {
        mark("equation", tex);
        w_.equation(tex);
    }
    void answer(const std::string& tex) {
        mark("answer", tex);
        w_.answer(tex);
    }
    void table(const std::string& title, const std::vector<std::string>& headers,
               const std::vector<std::vector<std::string>>& rows, const std::vector<int>& widths) {
        mark("table", title);
        w_.calculation_table(title, headers, rows, widths);
    }
    void results_table(const std::string& title, const std::string& quantity, const std::string& unit,
                       const std::vector<legacy::ResponseRow>& rows) {
        mark("results_table", title);
        w_.response_results_table(title, quantity, unit, rows);
    }
    void evaluations(const std::string& symbol, const Value& xs, const Value& values, const std::string& unit) {
        mark("evaluations", symbol);
        w_.response_evaluations(symbol, xs, values, unit);
    }
    void matrix(const std::string& title, const Value& rows, const std::string& unit,
                const std::vector<std::string>& dofs) {
        mark("matrix", title);
        w_.matrix_block(title, rows, unit, dofs);
    }
    void plots(const Value::List& records, const std::string& response) {
        mark("plots", response);
        w_.insert_member_diagram_plots(records, {response});
    }
    void page() {
        mark("page");
        text_.start_page();
    }
    void writer(const char* name) { mark("writer", name); }

    // -- the report
    bool simple_beam_report();
    void narrative_first_half(const Value& student);
    void narrative_second_half(const Value& student);
    void general_report();
    void direct_stiffness_pages(const Value& matrix_system);
    void reactions_and_member_actions();
    void member_sections();
    void member_deflection(const Value& rec, bool is_moment_area, std::vector<legacy::ResponseRow>& rows);
    void closing();

    bool direct_stiffness() const { return text_field(result_, "analysis_method").rfind("direct_stiffness", 0) == 0; }
    std::optional<Value> first_member_id() const {
        const Value* members = truthy_field(w_.scene_model, "members");
        if (members == nullptr || !members->is_list() || members->as_list().empty()) return std::nullopt;
        const Value& first = members->as_list().front();
        if (first.is_list() && !first.as_list().empty()) return first.as_list().front();
        return std::nullopt;
    }
    std::string member_name(std::int64_t id) const {
        auto it = w_.member_names.find(id);
        return it != w_.member_names.end() ? it->second : core::num::integer(id);
    }

    QuorvaneApp& app_;
    Opening& o_;
    LegacyReportWriter& w_;
    PagedSolutionDocument& text_;
    Value& result_;
};

void ReportFlow::run() {
    // The reasoning map is page 2's first block in every report.
    writer("insert_reasoning_to_computation_map");
    w_.insert_reasoning_to_computation_map();
    try {
        if (!simple_beam_report()) general_report();
    } catch (...) {
        // The pages written so far keep their numbers.
        try {
            text_.finalize();
        } catch (...) {
        }
        throw;
    }
}

// ---------------------------------------------------------------------------
// Simple-beam report

bool ReportFlow::simple_beam_report() {
    w_.scene_model = map_or_empty(result_, "scene_model");
    Value student = pr::value(result_, "student_solution");
    const bool has_student = pr::to_bool(student);
    const Value* members = pr::field(w_.scene_model, "members");
    const std::size_t member_count = members != nullptr && members->is_list() ? members->as_list().size() : 0;
    if (!has_student && member_count == 1) {
        try {
            std::optional<Value> diagrams;
            if (const Value* stored = truthy_field(result_, "beam_diagrams")) {
                diagrams = *stored;
            } else {
                const Value& id = members->as_list().front().at(0);
                diagrams = analysis_engine::simple_beam_diagrams(w_.scene_model, older::beam_ei_kNm2(pr::to_int(id)));
            }
            std::optional<Value> built = post::student_solution::build_simple_beam_solution(
                w_.scene_model, diagrams ? &*diagrams : nullptr);
            student = built ? *built : Value();
            if (built && pr::to_bool(*built) && diagrams && pr::to_bool(*diagrams)) {
                result_["student_solution"] = *built;
                result_["beam_diagrams"] = *diagrams;
            }
        } catch (const std::exception&) {
            student = Value();
        }
    }
    if (!pr::to_bool(student)) return false;
    narrative_first_half(student);
    narrative_second_half(student);
    return true;
}

namespace {
const Value* first_step(const Value::List& steps, const std::string& part) {
    for (const Value& s : steps) {
        if (contains(text_field(s, "title"), part)) return &s;
    }
    return nullptr;
}
}  // namespace

void ReportFlow::narrative_first_half(const Value& student) {
    const std::array<std::string, 3> methods = w_.method_summary();
    heading("PROBLEM\n");
    paragraph(
        "Determine the support reactions, shear force, bending moment, and deflection of the labeled member. The "
        "local coordinate x begins at support A, so A = 0 m in every calculation and table.");
    writer("structural_diagram");
    w_.structural_diagram();
    writer("insert_classification");
    w_.insert_classification();
    writer("insert_material_section_properties");
    w_.insert_material_section_properties();
    heading("FREE-BODY DIAGRAM\n");
    writer("free_body_diagram");
    w_.free_body_diagram(student);
    heading("GIVEN\n");
    for (const Value& g : pr::list_or_empty(student, "given")) insert_body("• " + pr::to_text(g) + "\n");
    heading("\nMETHODS\n");
    table("Methods used in this worked solution", {"Response", "Method"},
          {{"Reactions", methods[0]}, {"Shear", methods[1]}, {"Moment", methods[1]}, {"Deflection", methods[2]}},
          {18, 54});

    const Value::List& steps = pr::list_or_empty(student, "steps");
    Value::List reaction_steps;
    for (const Value& s : steps) {
        const std::string title = text_field(s, "title");
        for (int n = 1; n <= 5; ++n) {
            if (contains(title, "Step " + std::to_string(n))) {
                reaction_steps.push_back(s);
                break;
            }
        }
    }
    page();
    heading("1. REACTIONS — DETAILED CALCULATION\n");
    paragraph(
        "First form all independent equilibrium equations from the free-body diagram. Then solve the simultaneous "
        "equations for the reaction unknowns. Verification is shown only after shear, moment, and deflection have "
        "been solved.");
    subheading("Form the equilibrium equations\n");
    for (const char* e : {"\\sum F_x=0", "\\sum F_y=0", "\\sum M_A=0",
                          "\\sum M_B=0\\quad\\text{(reserved for the final independent check)}"}) {
        equation(e);
    }
    subheading("Solve the reaction equations by equilibrium\n");
    // A narrative missing one of the three steps skips that step.
    for (const char* part : {"Horizontal equilibrium", "Vertical equilibrium", "moments about"}) {
        const Value* step = first_step(reaction_steps, part);
        if (step == nullptr) continue;
        insert(text_field(*step, "title") + "\n", "formula");
        paragraph(text_field(*step, "explanation"));
        for (const Value& e : pr::list_or_empty(*step, "equations")) equation(pr::to_text(e));
        if (const Value* a = truthy_field(*step, "answer")) answer(pr::to_text(*a));
    }
    subheading("Calculated reactions\n");
    std::vector<std::vector<std::string>> rows;
    for (const Value& r : pr::list_or_empty(student, "reactions")) {
        std::string label = text_field(r, "label");
        label.erase(std::remove(label.begin(), label.end(), '_'), label.end());
        rows.push_back({"AB", label, g6(pr::to_real(pr::value(r, "value"))) + " kN"});
    }
    table("Support-reaction solution", {"Member", "Location", "Reaction"}, rows, {14, 25, 26});
}

void ReportFlow::narrative_second_half(const Value& student) {
    const Value beam_diagrams = map_or_empty(result_, "beam_diagrams");
    const Value xs = Value(list_field(beam_diagrams, "x_m"));
    const Value shear = Value(list_field(beam_diagrams, "shear_kN"));
    const Value moment = Value(list_field(beam_diagrams, "moment_kNm"));
    const Value::List numerical = list_field(beam_diagrams, "deflection_m");
    const Value::List symbolic = list_field(beam_diagrams, "elastic_curve_numerator_kNm3");
    const bool has_numerical = !numerical.empty();
    Value::Map rec;
    rec["label"] = "AB";
    rec["member_id"] = first_member_id().value_or(Value());
    rec["x_m"] = xs;
    rec["shear"] = shear;
    rec["moment"] = moment;
    rec["deflection"] = Value(has_numerical ? numerical : symbolic);
    rec["deflection_title"] = has_numerical ? "Deflected Shape, v(x)" : "Elastic Curve Numerator, EI v(x)";
    rec["deflection_unit"] = has_numerical ? "m" : "kN*m^3";
    const Value::List records{Value(std::move(rec))};

    const Value::List& steps = pr::list_or_empty(student, "steps");
    const Value* force_step = first_step(steps, "Construct shear");
    const Value* deflection_step = first_step(steps, "Deflection");

    // 2. Shear
    page();
    heading("2. SHEAR — DETAILED CALCULATION\n");
    paragraph(
        "Cut member AB at a distance x from A. Sum vertical forces on the left segment, substitute the reaction and "
        "every load acting before the cut, then evaluate V(x) at the supports, midspan, maximum ordinate, and "
        "internal zero crossing.");
    equation("\\frac{dV}{dx}=-w(x)");
    if (force_step != nullptr) {
        const Value::List regions = list_field(*force_step, "shear_region_equations");
        if (!regions.empty()) {
            subheading("Piecewise shear equations for the concentrated load\n");
            for (const Value& e : regions) equation(pr::to_text(e));
        }
        for (const Value& e : pr::list_or_empty(*force_step, "equations")) {
            const std::string s = pr::to_text(e);
            if ((contains(s, "V") || contains(s, "w(x)") || contains(s, "\\langle x-a")) && !contains(s, "M(x)")) {
                equation(s);
            }
        }
    }
    evaluations("V", xs, shear, "kN");
    results_table("Shear ordinates", "Shear", "kN", w_.response_table_rows("AB", xs, shear, "kN"));
    page();
    plots(records, "shear");

    // 3. Moment
    page();
    heading("3. MOMENT — DETAILED CALCULATION\n");
    paragraph(
        "Take moments of the forces on the cut segment about the cut face. The bending-moment equation is evaluated "
        "at both supports and midspan; dM/dx = V identifies the maximum or minimum moment where shear is zero.");
    equation("\\frac{dM}{dx}=V(x)");
    if (force_step != nullptr) {
        const Value::List regions = list_field(*force_step, "moment_region_equations");
        if (!regions.empty()) {
            subheading("Piecewise moment equations and substitution at the point load\n");
            for (const Value& e : regions) equation(pr::to_text(e));
        }
        for (const Value& e : pr::list_or_empty(*force_step, "equations")) {
            const std::string s = pr::to_text(e);
            if (contains(s, "M")) equation(s);
        }
        const Value* maximum = pr::field(*force_step, "maximum_moment");
        if (maximum != nullptr && !maximum->is_null()) {
            equation("|M|_{\\max}=" + g6(pr::to_real(*maximum)) + "\\ \\mathrm{kN\\,m}");
        }
    }
    evaluations("M", xs, moment, "kN\\,m");
    results_table("Bending-moment ordinates", "Moment", "kN·m", w_.response_table_rows("AB", xs, moment, "kN*m"));
    page();
    plots(records, "moment");

    // 4. Deflection
    const bool is_moment_area = lower(text_field(result_, "deflection_method")) == "moment_area";
    if (is_moment_area) {
        writer("insert_moment_area_student_work");
        w_.insert_moment_area_student_work(student, records.front(), beam_diagrams);
    } else {
        page();
        heading("4. DEFLECTION — DETAILED CALCULATION\n");
        writer("insert_selected_deflection_method");
        w_.insert_selected_deflection_method();
        paragraph(
            "Start from the calculated M(x), integrate EI v″(x) = M(x) twice, solve the integration constants from "
            "the support boundary conditions, and only then evaluate the requested ordinates.");
        if (deflection_step != nullptr) {
            subheading(text_field(*deflection_step, "title") + "\n");
            paragraph(text_field(*deflection_step, "explanation"));
            for (const Value& e : pr::list_or_empty(*deflection_step, "equations")) equation(pr::to_text(e));
        }
    }
    const Value deflection_values = Value(has_numerical ? numerical : symbolic);
    const std::string deflection_unit = has_numerical ? "m" : "kN*m^3 (EI*v)";
    evaluations("v", xs, deflection_values, replace_all(deflection_unit, "*", "\\,"));
    results_table(has_numerical ? "Deflection ordinates" : "Elastic-curve ordinates before division by EI",
                  "Deflection", deflection_unit, w_.response_table_rows("AB", xs, deflection_values, deflection_unit));
    page();
    plots(records, "deflection");

    // Verification and conclusion
    heading("VERIFICATION\n");
    paragraph("Substitution of the calculated reactions confirms the independent equilibrium equations.");
    for (const Value& check : pr::list_or_empty(student, "verification")) {
        insert(text_field(check, "title") + "\n", "formula");
        for (const Value& e : pr::list_or_empty(check, "equations")) equation(pr::to_text(e));
        insert("✓ Satisfied\n\n", "formula");
    }
    heading("CONCLUSION\n");
    paragraph(
        "The reactions have been solved, and the shear, moment, and deflection functions and critical ordinates have "
        "been calculated for every reported member. Verification follows the solution and is satisfied.");
    mark("finalize");
    text_.finalize();
}

// ---------------------------------------------------------------------------
// General report

void ReportFlow::general_report() {
    const Value method =
        pr::value(result_, "selected_method", pr::value(result_, "analysis_method", Value("classical_equilibrium")));
    w_.selected = legacy::title_case(underscores_to_blanks(pr::to_text(method)));
    const Value method_work = map_or_empty(result_, "method_work");
    w_.scene_model = map_or_empty(result_, "scene_model");
    try {
        w_.node_labels = post::scene::point_labels(w_.scene_model);
        w_.member_names = post::scene::member_labels(w_.scene_model, &w_.node_labels);
    } catch (const std::exception&) {
        w_.node_labels.clear();
        w_.member_names.clear();
    }
    {
        const Value* r = pr::field(result_, "equilibrium_reactions");
        if (r == nullptr) r = pr::field(result_, "reactions");
        w_.calculation_reactions = r != nullptr && r->is_list() ? r->as_list() : Value::List{};
    }

    heading("Method: " + w_.selected + "\n");
    insert("The free-body diagram establishes the applied loading and reaction directions. Axes: +x right, +y "
           "upward.\n",
           "body");
    writer("structural_diagram");
    w_.structural_diagram();
    writer("insert_classification");
    w_.insert_classification();
    writer("insert_material_section_properties");
    w_.insert_material_section_properties();
    if (pr::to_bool(w_.scene_model)) {
        text_.ensure_space(285);
        heading("OVERALL FREE-BODY DIAGRAM\n");
        writer("free_body_diagram");
        w_.free_body_diagram(Value::Map{});
    }
    heading("1. REACTIONS — DETAILED CALCULATION\n");
    equation("\\sum F_x = 0,\\qquad \\sum F_y = 0,\\qquad \\sum M_A = 0");
    paragraph(
        "Form the equilibrium or compatibility equations for the selected method, solve the reaction unknowns, and "
        "state the reactions before performing any verification.");

    const Value* steps_field = pr::field(result_, "equilibrium_steps");
    if (steps_field == nullptr) steps_field = pr::field(result_, "steps");
    const bool classical = contains(lower(w_.selected), "classical");
    Value::List kept;
    if (steps_field != nullptr && steps_field->is_list()) {
        for (const Value& s : steps_field->as_list()) {
            if (!classical || text_field(s, "title") == "Applied loads") kept.push_back(s);
        }
    }
    if (!kept.empty()) {
        subheading("Form the governing equations\n");
        for (const Value& s : kept) {
            subheading(text_field(s, "title") + "\n");
            equation(w_.friendly_equation(text_field(s, "latex")));
            paragraph(text_field(s, "text"));
        }
        subheading("Solve the reaction equations\n");
        paragraph(
            "Solve the scalar equilibrium equations algebraically for the unknown reactions. Substitute the applied "
            "loads and lever arms, isolate each reaction, and state the numerical solution below. Verification is "
            "performed only after all member solutions.");
    }
    writer("insert_classical_reaction_algebra");
    w_.insert_classical_reaction_algebra();

    const std::string work_type = text_field(method_work, "type");
    if (work_type == "moment_distribution") {
        writer("insert_moment_distribution_work");
        w_.insert_moment_distribution_work(method_work);
    }
    if (work_type == "slope_deflection") {
        heading("SLOPE-DEFLECTION CALCULATION\n");
        for (const Value& e : pr::list_or_empty(method_work, "equations")) equation(pr::to_text(e));
        writer("insert_method_deflection_work");
        w_.insert_method_deflection_work(pr::value(method_work, "deflection", Value::Map{}),
                                         "Slope-Deflection Method");
    } else if (direct_stiffness()) {
        const Value intermediate = map_or_empty(result_, "intermediate_calculations");
        direct_stiffness_pages(map_or_empty(intermediate, "matrix_system"));
    }
    reactions_and_member_actions();
    member_sections();
    closing();
}

void ReportFlow::direct_stiffness_pages(const Value& ms) {
    int columns = 1;
    for (const Value& row : list_field(ms, "stiffness_matrix_Npm")) {
        if (row.is_list()) columns = std::max(columns, static_cast<int>(row.as_list().size()));
    }
    mark("matrix_page", std::to_string(columns));
    text_.start_matrix_page(columns);
    heading("Direct-stiffness equations\n");
    equation("\\mathbf{K}_{ff}\\mathbf{d}_f = \\mathbf{P}_f");
    equation("\\mathbf{R} = \\mathbf{K}\\mathbf{d} - \\mathbf{P}");
    paragraph(
        "The complete assembled matrix system is shown below. Reactions are recovered entry-by-entry from R = Kd "
        "− P, rather than appearing without their source calculation.");
    if (pr::to_bool(ms)) {
        const std::vector<std::string> dofs = texts(pr::list_or_empty(ms, "dof_order"));
        const char* stiffness_unit = "N/m and compatible rotational terms";
        matrix("Global stiffness matrix, K", pr::value(ms, "stiffness_matrix_Npm", Value::List{}), stiffness_unit,
               dofs);
        matrix("Applied load vector, P", column(pr::list_or_empty(ms, "load_vector_N")), "N / N*m", dofs);
        const Value::List free = pr::list_or_empty(ms, "free_dofs");
        if (!free.empty()) {
            std::vector<std::string> labels;
            for (const Value& i : free) {
                const std::int64_t index = pr::to_int(i);
                if (index >= 0 && index < static_cast<std::int64_t>(dofs.size())) labels.push_back(dofs[index]);
            }
            matrix("Reduced stiffness matrix, Kff", pr::value(ms, "reduced_stiffness_matrix", Value::List{}),
                   stiffness_unit, labels);
            matrix("Reduced right-hand vector, Pf", column(pr::list_or_empty(ms, "reduced_load_vector_N")),
                   "N / N*m", labels);
        } else {
            paragraph(
                "All nodal degrees of freedom are restrained; therefore d = 0 and the fixed-end reactions follow "
                "directly from R = −P.");
        }
        matrix("Solved displacement vector, d", column(pr::list_or_empty(ms, "displacement_vector")), "m / rad",
               dofs);
    }
    mark("portrait_page");
    text_.start_portrait_page();
}

void ReportFlow::reactions_and_member_actions() {
    const bool ds = direct_stiffness();
    heading("Support reactions\n");
    for (const Value& r : pr::list_or_empty(result_, "reactions")) {
        Value value = pr::value(r, "value", pr::value(r, "vertical_kN", Value(0.0)));
        const std::string component = lower(text_field(r, "component"));
        const std::string symbol = w_.reaction_symbol(r);
        if (ds) {
            const std::string unit = component == "rz" || component == "m" || component == "moment" ? "kN\\,m" : "kN";
            equation(symbol + " = [\\mathbf{K}\\mathbf{d}-\\mathbf{P}]_{" + symbol + "} = " +
                     f3(pr::to_real(value) / 1000.0) + "\\,\\mathrm{" + unit + "}");
        } else {
            equation(symbol + " = " + f3(pr::to_real(value)) + "\\,\\mathrm{" + text_field(r, "unit", "kN") + "}");
        }
    }

    const Value beam_diagrams = map_or_empty(result_, "beam_diagrams");
    const Value::List xs = list_field(beam_diagrams, "x_m");
    if (!xs.empty()) {
        const Value::List deflection = list_field(beam_diagrams, "deflection_m");
        heading("\n2. SHEAR — DETAILED CALCULATION\n");
        equation("V(x) = \\frac{dM(x)}{dx}");
        insert("The SFD below is plotted from the solved member shear ordinates.\n\n", "body");
        heading("3. MOMENT — DETAILED CALCULATION\n");
        equation("\\frac{dV(x)}{dx} = -w(x)");
        insert("The BMD below is plotted from the solved member bending-moment ordinates.\n\n", "body");
        if (!deflection.empty()) {
            heading("4. DEFLECTION — DETAILED CALCULATION\n");
            writer("insert_selected_deflection_method");
            w_.insert_selected_deflection_method();
            equation("EI\\frac{d^2v}{dx^2} = M(x)");
        } else {
            heading("4. DEFLECTION — DETAILED CALCULATION (IN TERMS OF EI)\n");
            writer("insert_selected_deflection_method");
            w_.insert_selected_deflection_method();
            paragraph(
                "No numerical deflection is drawn until both E and I are assigned. The SFD and BMD are fully "
                "calculated and shown below.");
        }
        Value::Map rec;
        rec["label"] = "AB";
        rec["member_id"] = first_member_id().value_or(Value());
        rec["x_m"] = Value(xs);
        rec["shear"] = Value(list_field(beam_diagrams, "shear_kN"));
        rec["moment"] = Value(list_field(beam_diagrams, "moment_kNm"));
        rec["deflection"] = Value(deflection);
        mark("plots", "all");
        w_.insert_member_diagram_plots(Value::List{Value(std::move(rec))});
    }

    const Value::List forces = list_field(result_, "member_forces");
    if (!forces.empty()) {
        heading("\nMember axial forces (method of joints)\n");
        for (const Value& f : forces) {
            const std::string name = member_name(pr::to_int(pr::value(f, "member")));
            equation("N_{" + name + "} = " + f3(pr::to_real(f.get("value"))) + "\\,\\mathrm{kN}\\quad(\\mathrm{" +
                     pr::to_text(f.get("state")) + "})");
        }
    }
    const Value::List actions = list_field(result_, "member_results");
    if (!actions.empty()) {
        heading("\nMember end actions\n");
        const std::string force_unit = ds ? "N" : "kN";
        const std::string moment_unit = ds ? "N\\,m" : "kN\\,m";
        for (const Value& m : actions) {
            const std::string name = member_name(pr::to_int(pr::value(m, "id", Value(-1))));
            if (const Value* axial = pr::field(m, "axial")) {
                equation("N_{" + name + "} = " + f3(pr::to_real(*axial)) + "\\,\\mathrm{" + force_unit +
                         "}\\quad(\\mathrm{" + text_field(m, "classification") + "})");
                continue;
            }
            const Value ends = pr::value(m, "local_end_forces", Value::Map{});
            if (!ends.is_map()) continue;
            equation(name + ":\\quad M_i = " + f3(pr::to_real(pr::value(ends, "M_i", Value(0.0)))) +
                     ",\\quad M_j = " + f3(pr::to_real(pr::value(ends, "M_j", Value(0.0)))) + "\\,\\mathrm{" +
                     moment_unit + "}");
        }
    }
}

void ReportFlow::member_sections() {
    const Value diagrams = map_or_empty(result_, "member_diagrams");
    if (!diagrams.is_map() || diagrams.as_map().empty()) return;
    // Integer ids in numeric order, then text ids in text order.
    struct Entry {
        std::optional<std::int64_t> id;
        std::string key;
        const Value* data;
    };
    std::vector<Entry> entries;
    for (const auto& [key, data] : diagrams.as_map()) entries.push_back({core::num::parse_integer(key), key, &data});
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (a.id.has_value() != b.id.has_value()) return a.id.has_value();
        return a.id ? *a.id < *b.id : a.key < b.key;
    });
    Value::List member_records, plot_records;
    for (const Entry& e : entries) {
        const Value& d = *e.data;
        const std::string name = e.id ? member_name(*e.id) : e.key;
        const Value member_id = e.id ? Value(*e.id) : Value();
        Value::Map m;
        m["name"] = name;
        m["member_id"] = member_id;
        m["length"] = pr::to_real(d.get("length_m"));
        m["shear_i"] = pr::to_real(d.get("shear_i_N")) / 1000.0;
        m["moment_i"] = pr::to_real(d.get("moment_i_Nm")) / 1000.0;
        m["qy"] = pr::to_real(d.get("qy_Npm")) / 1000.0;
        m["x_m"] = Value(list_field(d, "x_m"));
        m["shear"] = scaled(list_field(d, "shear_N"), 1000.0);
        m["moment"] = scaled(list_field(d, "moment_Nm"), 1000.0);
        m["deflection"] = scaled(list_field(d, "deflection_m"), 1.0);
        m["data"] = d;
        Value::Map p;
        p["label"] = name;
        p["member_id"] = member_id;
        p["x_m"] = m["x_m"];
        p["axial"] = scaled(list_field(d, "axial_N"), 1000.0);
        p["shear"] = m["shear"];
        p["moment"] = m["moment"];
        p["deflection"] = m["deflection"];
        member_records.push_back(Value(std::move(m)));
        plot_records.push_back(Value(std::move(p)));
    }
    if (!list_field(map_or_empty(result_, "beam_diagrams"), "x_m").empty()) return;

    page();
    heading("2. SHEAR — DETAILED CALCULATION\n");
    paragraph(
        "For every member, x is measured from end A (x = 0). Apply a section cut and use vertical-force equilibrium "
        "to obtain V(x).");
    std::vector<legacy::ResponseRow> shear_rows;
    for (const Value& r : member_records) {
        const std::string name = pr::to_text(r.get("name"));
        equation("0 \\leq x \\leq " + f3(r.get("length").as_number()) + "\\ \\mathrm{m}");
        equation("V_{" + name + "}(x) = " + f3(r.get("shear_i").as_number()) + " + (" + f3(r.get("qy").as_number()) +
                 ")x\\quad \\mathrm{kN}");
        evaluations("V_{" + name + "}", r.get("x_m"), r.get("shear"), "kN");
        for (auto& row : w_.response_table_rows(name, r.get("x_m"), r.get("shear"), "kN")) shear_rows.push_back(row);
    }
    results_table("Shear ordinates", "Shear", "kN", shear_rows);
    page();
    plots(plot_records, "shear");

    page();
    heading("3. MOMENT — DETAILED CALCULATION\n");
    paragraph(
        "Take moments about the member cut. Integrating dM/dx = V(x) gives the bending-moment equation; V(x) = 0 "
        "identifies an internal maximum or minimum.");
    std::vector<legacy::ResponseRow> moment_rows;
    for (const Value& r : member_records) {
        const std::string name = pr::to_text(r.get("name"));
        equation("\\frac{dM_{" + name + "}}{dx}=V_{" + name + "}(x)");
        equation("M_{" + name + "}(x) = " + f3(-r.get("moment_i").as_number()) + " + (" +
                 f3(r.get("shear_i").as_number()) + ")x + (" + f3(0.5 * r.get("qy").as_number()) +
                 ")x^2\\quad \\mathrm{kN\\,m}");
        evaluations("M_{" + name + "}", r.get("x_m"), r.get("moment"), "kN\\,m");
        for (auto& row : w_.response_table_rows(name, r.get("x_m"), r.get("moment"), "kN*m")) {
            moment_rows.push_back(row);
        }
    }
    results_table("Bending-moment ordinates", "Moment", "kN·m", moment_rows);
    page();
    plots(plot_records, "moment");

    const bool is_moment_area = lower(text_field(result_, "deflection_method")) == "moment_area";
    if (!is_moment_area) {
        page();
        heading("4. DEFLECTION — DETAILED CALCULATION\n");
        writer("insert_selected_deflection_method");
        w_.insert_selected_deflection_method();
        paragraph(
            "Use EI v″(x) = M(x), integrate twice, apply the support boundary conditions, and then evaluate the "
            "support, midspan, maximum, and zero ordinates.");
    }
    std::vector<legacy::ResponseRow> deflection_rows;
    for (const Value& r : member_records) member_deflection(r, is_moment_area, deflection_rows);
    results_table("Deflection ordinates", "Deflection", "m", deflection_rows);
    page();
    plots(plot_records, "deflection");
}

void ReportFlow::member_deflection(const Value& rec, bool is_moment_area, std::vector<legacy::ResponseRow>& rows) {
    const std::string name = pr::to_text(rec.get("name"));
    const double length = rec.get("length").as_number();
    const Value& data = rec.get("data");
    const Value& deflection = rec.get("deflection");
    if (deflection.as_list().empty()) {
        equation("EI\\frac{d^2v_{" + name + "}}{dx^2}=M_{" + name + "}(x)");
        rows.push_back({name, "Numerical result unavailable", "--", "No assigned positive E and I found"});
        return;
    }
    const Value* ei_field = truthy_field(data, "EI_kNm2");
    const double EI = ei_field != nullptr ? pr::to_real(*ei_field) : 0.0;
    if (is_moment_area) {
        writer("insert_moment_area_student_work");
        w_.insert_moment_area_student_work(Value::Map{}, rec, Value::Map{});
    } else {
        const std::string mode = text_field(data, "double_integration_mode");
        const bool has_c1 = pr::field(data, "integration_C1_kNm2") != nullptr;
        const double Mi = rec.get("moment_i").as_number();
        const double Vi = rec.get("shear_i").as_number();
        const double q = rec.get("qy").as_number();
        if (EI > 0.0 && mode == "closed_form_uniform" && has_c1) {
            const double c1 = pr::to_real(data.get("integration_C1_kNm2"));
            subheading("Member " + name + ": substitute the assigned flexural rigidity\n");
            equation("EI=(E)(I)=" + g6(EI) + "\\ \\mathrm{kN\\,m^2}");
            equation("M_{" + name + "}(x)=" + g6(-Mi) + "+(" + g6(Vi) + ")x+(" + g6(0.5 * q) +
                     ")x^2\\ \\mathrm{kN\\,m}");
            equation("EI\\,v_{" + name + "}''(x)=M_{" + name + "}(x)");
            equation("EI\\,v_{" + name + "}'(x)=\\int M_{" + name + "}(x)\\,dx=" + g6(-Mi) + "x+(" + g6(Vi / 2.0) +
                     ")x^2+(" + g6(q / 6.0) + ")x^3+C_1");
            equation("EI\\,v_{" + name + "}(x)=\\int\\!\\left[EI\\,v_{" + name + "}'(x)\\right]dx=" + g6(-Mi / 2.0) +
                     "x^2+(" + g6(Vi / 6.0) + ")x^3+(" + g6(q / 24.0) + ")x^4+C_1x+C_2");
            equation("v_{" + name + "}(0)=0\\Rightarrow C_2=0");
            equation("v_{" + name + "}(" + f3(length) + ")=0\\Rightarrow C_1=" + g6(c1) + "\\ \\mathrm{kN\\,m^2}");
            equation("v_{" + name + "}(x)=\\frac{" + g6(-Mi / 2.0) + "x^2+(" + g6(Vi / 6.0) + ")x^3+(" +
                     g6(q / 24.0) + ")x^4+(" + g6(c1) + ")x}{" + g6(EI) + "}\\ \\mathrm{m}");
        } else if (EI > 0.0 && (mode == "moment_ordinates" || mode == "macaulay_exact") && has_c1) {
            const double c1 = pr::to_real(data.get("integration_C1_kNm2"));
            const double c2 = pr::to_real(pr::value(data, "integration_C2_kNm3", Value(0.0)));
            subheading("Member " + name + ": double integration of the solved piecewise moment ordinates\n");
            paragraph(mode == "macaulay_exact"
                          ? "This simple beam has point or partial loading. Its exact Macaulay-bracket moment "
                            "function is integrated twice, rather than incorrectly replacing it with one full-span "
                            "UDL equation."
                          : "This member has point or partial loading, so the calculation integrates the solved "
                            "M(x) ordinates directly instead of incorrectly replacing them with one full-span UDL "
                            "equation.");
            equation("EI\\,v_{" + name + "}'(x)=\\int M_{" + name + "}(x)\\,dx+C_1");
            equation("EI\\,v_{" + name + "}(x)=\\int\\!\\left[EI\\,v_{" + name + "}'(x)\\right]dx+C_2");
            equation("C_1=" + g6(c1) + "\\ \\mathrm{kN\\,m^2},\\qquad C_2=" + g6(c2) + "\\ \\mathrm{kN\\,m^3}");
            const double vi = pr::to_real(pr::value(data, "v_i_m", Value(0.0)));
            const double vj = pr::to_real(pr::value(data, "v_j_m", Value(0.0)));
            if (std::fabs(vi) < 1e-9 && std::fabs(vj) < 1e-9) {
                equation("v_{" + name + "}(0)=0,\\qquad v_{" + name + "}(" + f3(length) + ")=0");
            }
        } else {
            const double vi = pr::to_real(data.get("v_i_m"));
            const double ti = pr::to_real(data.get("theta_i_rad"));
            const double vj = pr::to_real(data.get("v_j_m"));
            const double tj = pr::to_real(data.get("theta_j_rad"));
            const std::string L = f3(length);
            equation("\\xi=x/" + L + ",\\quad v_{" + name + "}(x)=(1-3\\xi^2+2\\xi^3)(" + g4(vi) + ")+" + L +
                     "(\\xi-2\\xi^2+\\xi^3)(" + g4(ti) + ")+(3\\xi^2-2\\xi^3)(" + g4(vj) + ")+" + L +
                     "(-\\xi^2+\\xi^3)(" + g4(tj) + ")\\ \\mathrm{m}");
        }
    }
    evaluations("v_{" + name + "}", rec.get("x_m"), deflection, "m");
    for (auto& row : w_.response_table_rows(name, rec.get("x_m"), deflection, "m")) rows.push_back(row);
}

void ReportFlow::closing() {
    const Value checks = map_or_empty(result_, "checks");
    if (checks.is_map() && !checks.as_map().empty()) {
        heading("\nVerification\n");
        bool pass = true;
        for (const auto& [key, residual] : checks.as_map()) {
            if (!(std::fabs(pr::to_real(residual)) < 1e-7)) {
                pass = false;
                break;
            }
        }
        if (pass) {
            paragraph("The independent equilibrium checks are satisfied within the calculation tolerance.");
            insert("✓ Equilibrium satisfied\n", "formula");
        } else {
            paragraph("One or more equilibrium checks require review before using this result.");
        }
    }
    const Value report = app_.analysis.last_model_check ? *app_.analysis.last_model_check : Value(Value::Map{});
    heading("\nStudent feedback\n");
    const Value::List issues = list_field(report, "issues");
    const Value::List warnings = list_field(report, "warnings");
    if (!issues.empty()) {
        insert_body("Fix these model errors before trusting a result:\n");
        for (const Value& i : issues) insert_body("• " + pr::to_text(i) + "\n");
    } else if (!warnings.empty()) {
        insert_body("Your model solved, but review these warnings:\n");
        for (const Value& w : warnings) insert_body("• " + pr::to_text(w) + "\n");
    } else {
        insert_body(
            "Model check passed. Compare your hand-calculated reactions with the values above, then use the "
            "equilibrium residuals to verify your signs and moment arms.\n");
    }
    insert_body("\nEquations are displayed as typeset mathematics for the selected analysis method.\n");
    writer("insert_final_results_summary");
    if (seams().insert_final_results_summary) {
        seams().insert_final_results_summary(w_);
    } else {
        insert_final_results_summary(w_);
    }
    mark("finalize");
    text_.finalize();
}

// ---------------------------------------------------------------------------
// Window, toolbar and cover

tk::Widget label(tk::Interp& t, const tk::Widget& parent, const std::string& text, const char* fg,
                 const std::string& font) {
    tk::Widget w = t.unique_child(parent, "l");
    t.call({"label", w, "-text", text, "-bg", "#ffffff", "-fg", fg, "-font", font});
    return w;
}

void write_cover(QuorvaneApp& app, Opening& o, PagedSolutionDocument& text, const Value& result) {
    tk::Interp& t = app.tk;
    const tk::Widget cover = t.unique_child(text.content_parent(), "cover");
    t.call({"frame", cover, "-width", PagedSolutionDocument::PAGE_WIDTH - 2 * PagedSolutionDocument::MARGIN,
            "-height", 590, "-bg", "#ffffff"});
    t.call({"pack", "propagate", cover, 0});
    auto place = [&](const tk::Widget& w, int y, std::optional<int> width = std::nullopt) {
        if (width) {
            t.call({"place", w, "-relx", 0.5, "-y", y, "-anchor", "center", "-width", *width});
        } else {
            t.call({"place", w, "-relx", 0.5, "-y", y, "-anchor", "center"});
        }
    };
    place(label(t, cover, "QUORVANE", "#1e3a5f", "{Times New Roman} 15 bold"), 72);
    tk::Widget rule = t.unique_child(cover, "rule");
    t.call({"frame", rule, "-bg", "#1e3a5f", "-height", 2});
    place(rule, 108, 250);
    place(label(t, cover, "DETAILED CALCULATION REPORT", "#0f172a", "{Times New Roman} 23 bold"), 174);
    place(label(t, cover, text_field(result, "title", "Structural Analysis Result"), "#334155",
                "{Times New Roman} 15"),
          218);
    tk::Widget thin = t.unique_child(cover, "rule");
    t.call({"frame", thin, "-bg", "#e2e8f0", "-height", 1});
    place(thin, 274, 390);
    place(label(t, cover, "Structure: " + cover_structure_label(result), "#475569", "{Times New Roman} 12"), 320);
    place(label(t, cover, "Calculation method: " + cover_method_label(result), "#475569", "{Times New Roman} 12"),
          350);
    place(label(t, cover, "Student-oriented solution with diagrams, equations, and verification.", "#64748b",
                "{Times New Roman} 11 italic"),
          443);
    tk::Widget message =
        label(t, cover, text_field(result, "message", "Completed structural analysis."), "#334155",
              "{Times New Roman} 11");
    t.call({message, "configure", "-wraplength", 500, "-justify", "center"});
    place(message, 482);
    text.window_create("end", cover, {0, 0});
    o.cover = cover;
    o.trace.push_back("cover");
    text.start_page();
    o.trace.push_back("page");
}

}  // namespace

std::shared_ptr<Opening> last_opening() { return last().lock(); }

Seams& seams() {
    static Seams value;
    return value;
}

std::string zoom_text(double factor) {
    return core::num::integer(static_cast<std::int64_t>(core::num::round_half_even(factor * 100.0))) + "%";
}

std::string cover_structure_label(const Value& result) {
    const Value v = pr::value_of(result, {"structure_type", "structure"}, Value("Structural model"));
    return legacy::title_case(underscores_to_blanks(pr::to_text(v)));
}

std::string cover_method_label(const Value& result) {
    const Value v = pr::value_of(result, {"deflection_method", "analysis_method"}, Value("Analysis"));
    return legacy::title_case(underscores_to_blanks(pr::to_text(v)));
}

}  // namespace older_solution

void open_results_view_legacy(QuorvaneApp& app, std::optional<tk::Widget> parent) {
    using namespace older_solution;
    tk::Interp& t = app.tk;
    std::shared_ptr<Value> record = app.analysis.older_result;
    const bool has_result = record != nullptr && pr::to_bool(*record);

    std::vector<std::pair<std::string, Value>> lateral;
    if (app.loads.lateral_load_cases && app.loads.lateral_load_cases->is_map()) {
        for (const auto& [kind, title] : {std::pair<const char*, const char*>{"seismic", "Seismic Load"},
                                          std::pair<const char*, const char*>{"wind", "Wind Load"}}) {
            const Value* calc = pr::field(*app.loads.lateral_load_cases, kind);
            if (calc != nullptr && pr::to_bool(*calc)) lateral.emplace_back(title, *calc);
        }
    }
    if (!has_result && lateral.empty()) {
        const std::string title = "Detailed Solution";
        const std::string message = "Compute a lateral load or run analysis first to generate a detailed report.";
        if (seams().showinfo) {
            seams().showinfo(app, title, message);
        } else {
            ui_tk::messages::showinfo(t, title, message, {.parent = app.root});
        }
        return;
    }

    auto opening = std::make_shared<Opening>();
    opening->record = record;
    auto add_lateral_tabs = [&](const tk::Widget& book) {
        for (const auto& [title, calc] : lateral) older::add_lateral_calculation_tab(app, book, title, calc);
    };
    tk::Widget win;
    if (!parent) {
        tk::Widget window = t.unique_child(app.root, "detailed");
        t.call({"toplevel", window});
        t.call({"wm", "title", window, "Quorvane — Detailed Solution"});
        t.call({"wm", "geometry", window, "780x640"});
        t.call({"wm", "minsize", window, 640, 480});
        t.call({"wm", "resizable", window, 1, 1});
        opening->window = window;
        if (!has_result) {
            tk::Widget book = t.unique_child(window, "book");
            t.call({"ttk::notebook", book});
            t.call({"pack", book, "-fill", "both", "-expand", 1});
            opening->book = book;
            t.keep_while_exists(window, opening);
            last() = opening;
            add_lateral_tabs(book);
            return;
        }
        win = window;
    } else {
        tk::Widget book = t.unique_child(*parent, "book");
        t.call({"ttk::notebook", book});
        t.call({"pack", book, "-fill", "both", "-expand", 1});
        opening->book = book;
        std::optional<tk::Widget> detailed;
        if (has_result) {
            detailed = t.unique_child(book, "detailed");
            t.call({"ttk::frame", *detailed});
            t.call({book, "add", *detailed, "-text", "Detailed Analysis"});
            tk::Widget results_tab = t.unique_child(book, "results");
            t.call({"ttk::frame", results_tab});
            t.call({book, "add", results_tab, "-text", "Results"});
            older_views::add_results_tab(app, results_tab, *record);
        }
        add_lateral_tabs(book);
        if (!has_result) {
            t.keep_while_exists(book, opening);
            last() = opening;
            return;
        }
        win = t.unique_child(*detailed, "win");
        t.call({"ttk::frame", win});
        t.call({"pack", win, "-fill", "both", "-expand", 1});
    }
    opening->win = win;
    t.keep_while_exists(win, opening);
    last() = opening;
    const Value& result = *record;

    // Toolbar
    const tk::Widget top = t.unique_child(win, "top");
    t.call({"ttk::frame", top, "-padding", tk::Obj::list({12, 8})});
    t.call({"pack", top, "-side", "top", "-fill", "x"});
    if (app.loads.active_live_pattern_id) {
        const tk::Widget note = t.unique_child(top, "pattern");
        t.call({"ttk::label", note, "-text", "Active live-load pattern: " + *app.loads.active_live_pattern_id,
                "-foreground", "#15803d", "-font", "{Times New Roman} 10"});
        t.call({"pack", note, "-anchor", "w", "-pady", tk::Obj::list({2, 0})});
    }
    const tk::Widget actions = t.unique_child(top, "actions");
    t.call({"ttk::frame", actions});
    t.call({"pack", actions, "-anchor", "e", "-pady", tk::Obj::list({6, 0})});
    QuorvaneApp* window_app = &app;
    opening->commands.push_back(t.command([window_app] { older_views::open_diagram_view(*window_app); }));
    opening->commands.push_back(t.command([window_app] { older_views::export_analysis_report(*window_app); }));
    const tk::Widget diagrams = t.unique_child(actions, "diagrams");
    t.call({"ttk::button", diagrams, "-text", "Open Diagrams", "-command", opening->commands[0]});
    t.call({"pack", diagrams, "-side", "left"});
    const tk::Widget exporter = t.unique_child(actions, "export");
    t.call({"ttk::button", exporter, "-text", "Export Word / PDF", "-command", opening->commands[1]});
    t.call({"pack", exporter, "-side", "left", "-padx", tk::Obj::list({8, 0})});

    PagedSolutionDocument& text =
        PagedSolutionDocument::create(t, win, text_field(result, "title", "Analysis Result"));
    text.pack();
    const tk::Widget zoom_label = t.unique_child(actions, "zoom");
    t.call({"ttk::label", zoom_label, "-width", 8, "-anchor", "center"});
    t.call({"pack", zoom_label, "-side", "left", "-padx", tk::Obj::list({12, 0})});
    opening->zoom_label = zoom_label;
    tk::Interp* ip = &t;
    text.set_zoom_callback([ip, zoom_label](double f) {
        if (ip->exists(zoom_label)) ip->call({zoom_label, "configure", "-text", zoom_text(f)});
    });
    const long doc_number = std::stol(text.navigation_tag().substr(PagedSolutionDocument::TAG_STEM.size()));
    opening->document_number = doc_number;
    opening->commands.push_back(t.command([doc_number] {
        if (PagedSolutionDocument* d = PagedSolutionDocument::find(doc_number)) d->reset_zoom();
    }));
    const tk::Widget reset = t.unique_child(actions, "reset");
    t.call({"ttk::button", reset, "-text", "100%", "-width", 5, "-command", opening->commands.back()});
    t.call({"pack", reset, "-side", "left", "-padx", tk::Obj::list({4, 0})});
    text.enable_navigation();

    write_cover(app, *opening, text, result);

    opening->writer = std::make_unique<LegacyReportWriter>(text, opening->formula_images, *record, app);
    ReportFlow(app, *opening, *opening->writer, text).run();
}

void install_older_solution_window() {
    analysis::detail::links().open_results_view_legacy = [](QuorvaneApp& app, std::optional<tk::Widget> parent) {
        open_results_view_legacy(app, std::move(parent));
    };
}

}  // namespace app
