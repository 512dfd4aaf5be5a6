#include "app/older_views_tk.hpp"

#include <algorithm>
#include <array>
#include <exception>
#include <span>
#include <string_view>
#include <utility>

#include "app/app.hpp"
#include "app/older_diagram_view_tk.hpp"
#include "core/errors.hpp"
#include "core/plain_record.hpp"
#include "post/older_tables.hpp"
#include "results/analysis_report.hpp"
#include "ui_tk/messages.hpp"
#include "ui_tk/solution_viewer_tk.hpp"
#include "utils/preferences.hpp"

namespace app::older_views {

namespace tk = platform::tk;
using core::Value;
namespace pr = core::plain_record;

namespace {

constexpr const char* kBand = "#1e3a5f";

struct Column {
    const char* heading;
    int width;
};

bool right_aligned(std::string_view heading) {
    for (std::string_view prefix : {"Value", "x ", "Shear", "Moment", "Deflection", "Max", "Min"}) {
        if (heading.rfind(prefix, 0) == 0) return true;
    }
    return false;
}

// A cell shown as the field's text.
std::string text_cell(const Value& row, const std::string& key) { return pr::to_text(row.get(key)); }
// A cell in the tables' number format.
std::string number_cell(const Value& row, const std::string& key) {
    return post::older_tables::formatted(row.get(key));
}

// One table block: title, tree view with both scroll bars, one row per
// record or the empty message.
void add_table(tk::Interp& tk, const tk::Widget& parent, const std::string& title, const std::vector<Column>& columns,
               const std::vector<std::vector<std::string>>& rows, const std::string& empty_message) {
    const tk::Widget outer = tk.unique_child(parent, "block");
    tk.call({"ttk::frame", outer, "-padding", 10});
    tk.call({"pack", outer, "-fill", "both", "-expand", 1});
    const tk::Widget caption = outer.child("title");
    tk.call({"ttk::label", caption, "-text", title, "-font", tk::Obj::list({"Segoe UI", 11, "bold"})});
    tk.call({"pack", caption, "-anchor", "w", "-pady", tk::Obj::list({0, 5})});
    const tk::Widget holder = outer.child("holder");
    tk.call({"ttk::frame", holder});
    tk.call({"pack", holder, "-fill", "both", "-expand", 1});

    tk.call(
        {"ttk::style", "configure", "ResultsTable.Treeview", "-borderwidth", 1, "-relief", "solid", "-rowheight", 24});
    tk.call({"ttk::style", "configure", "ResultsTable.Treeview.Heading", "-borderwidth", 1, "-relief", "solid"});
    std::vector<tk::Obj> ids;
    for (const Column& c : columns) ids.emplace_back(c.heading);
    const tk::Widget tree = holder.child("tree");
    const tk::Widget vsb = holder.child("vsb");
    const tk::Widget hsb = holder.child("hsb");
    tk.call({"ttk::treeview", tree, "-columns", tk::Obj(ids), "-show", "headings", "-style", "ResultsTable.Treeview"});
    tk.call({"ttk::scrollbar", vsb, "-orient", "vertical", "-command", tk::Obj::list({tree, "yview"})});
    tk.call({"ttk::scrollbar", hsb, "-orient", "horizontal", "-command", tk::Obj::list({tree, "xview"})});
    tk.call({tree, "configure", "-yscrollcommand", tk::Obj::list({vsb, "set"}), "-xscrollcommand",
             tk::Obj::list({hsb, "set"})});
    for (const Column& c : columns) {
        tk.call({tree, "heading", c.heading, "-text", c.heading});
        tk.call({tree, "column", c.heading, "-width", c.width, "-minwidth", 85, "-stretch", 1, "-anchor",
                 right_aligned(c.heading) ? "e" : "w"});
    }
    tk.call({"grid", tree, "-row", 0, "-column", 0, "-sticky", "nsew"});
    tk.call({"grid", vsb, "-row", 0, "-column", 1, "-sticky", "ns"});
    tk.call({"grid", hsb, "-row", 1, "-column", 0, "-sticky", "ew"});
    tk.call({"grid", "rowconfigure", holder, 0, "-weight", 1});
    tk.call({"grid", "columnconfigure", holder, 0, "-weight", 1});

    const auto insert = [&](const std::vector<std::string>& cells) {
        std::vector<tk::Obj> values(cells.begin(), cells.end());
        tk.call({tree, "insert", "", "end", "-values", tk::Obj(values)});
    };
    if (rows.empty()) {
        std::vector<std::string> cells(columns.size());
        cells[0] = empty_message;
        insert(cells);
    }
    for (const auto& r : rows) insert(r);
}

tk::Widget add_page(tk::Interp& tk, const tk::Widget& book, const std::string& title) {
    const tk::Widget page = tk.unique_child(book, "page");
    tk.call({"ttk::frame", page, "-padding", 0});
    tk.call({book, "add", page, "-text", title});
    return page;
}

std::shared_ptr<Value> older_result(QuorvaneApp& app) {
    const auto& r = app.analysis.older_result;
    if (!r || r->is_null() || (r->is_map() && r->size() == 0)) return nullptr;
    return r;
}

}  // namespace

Seams& seams() {
    static Seams s{
        .open_diagram_view_legacy = [](QuorvaneApp& app) { app::open_diagram_view_legacy(app); },
        .export_report = [](const Value& result,
                            const std::string& path) { results::analysis_report::export_report(result, path); },
        .showinfo =
            [](QuorvaneApp& app, const std::string& title, const std::string& message) {
                ui_tk::messages::showinfo(app.tk, title, message, {.parent = app.root});
            },
        .showerror =
            [](QuorvaneApp& app, const std::string& title, const std::string& message) {
                ui_tk::messages::showerror(app.tk, title, message, {.parent = app.root});
            },
    };
    return s;
}

// ---------------------------------------------------------------------------
// Response tables

void add_results_tab(QuorvaneApp& app, const tk::Widget& tab, const Value& result) {
    tk::Interp& tk = app.tk;
    // 1. The record, before any widget.
    const Value::List combinations(app.loads.generated_load_combinations.begin(),
                                   app.loads.generated_load_combinations.end());
    const Value data = post::older_tables::build_results_table_data(result, combinations);

    // 2. Header band.
    const tk::Widget band = tk.unique_child(tab, "band");
    tk.call({"frame", band, "-background", kBand, "-height", 58});
    tk.call({"pack", band, "-fill", "x"});
    tk.call({"pack", "propagate", band, 0});
    const tk::Widget heading = band.child("title");
    tk.call({"label", heading, "-text", "RESULTS", "-foreground", "#ffffff", "-background", kBand, "-font",
             tk::Obj::list({"Segoe UI", 13, "bold"})});
    tk.call({"pack", heading, "-anchor", "w", "-padx", 16, "-pady", tk::Obj::list({9, 0})});
    const tk::Widget case_line = band.child("case");
    tk.call({"label", case_line, "-text",
             text_cell(data, "load_case_type") + ": " + text_cell(data, "load_case") +
                 "  |  Governing combination: " + text_cell(data, "governing_combination"),
             "-foreground", "#dbeafe", "-background", kBand, "-font", tk::Obj::list({"Segoe UI", 9})});
    tk.call({"pack", case_line, "-anchor", "w", "-padx", 16});

    // 3. The notebook.
    const tk::Widget book = tk.unique_child(tab, "book");
    tk.call({"ttk::notebook", book});
    tk.call({"pack", book, "-fill", "both", "-expand", 1, "-padx", 10, "-pady", 10});

    // 4. Cases & Loads.
    const tk::Widget cases_page = add_page(tk, book, "Cases & Loads");
    std::vector<std::vector<std::string>> rows;
    for (const Value& r : data.get("available_cases").as_list()) {
        rows.push_back({text_cell(r, "load_case"), text_cell(r, "combination"), text_cell(r, "status")});
    }
    add_table(tk, cases_page, "Available load cases and generated combinations",
              {{"Load Case", 155}, {"Formula / Basis", 330}, {"Result status", 125}}, rows,
              "No load cases are available.");
    rows.clear();
    for (const Value& r : data.get("applied_loads").as_list()) {
        rows.push_back({text_cell(r, "id"), text_cell(r, "type"), text_cell(r, "category"), text_cell(r, "target"),
                        text_cell(r, "direction"), text_cell(r, "magnitude"), text_cell(r, "unit")});
    }
    add_table(tk, cases_page, "Applied loads in the analysed case",
              {{"Load", 70},
               {"Type", 120},
               {"Category", 120},
               {"Target", 85},
               {"Direction", 90},
               {"Magnitude", 110},
               {"Unit", 70}},
              rows, "No applied loads were retained with this result.");

    // 5. Reactions.
    const tk::Widget reactions_page = add_page(tk, book, "Reactions");
    rows.clear();
    for (const Value& r : data.get("reactions").as_list()) {
        rows.push_back({text_cell(r, "node"), text_cell(r, "component"), number_cell(r, "value"), text_cell(r, "unit"),
                        text_cell(r, "governing_combination")});
    }
    add_table(tk, reactions_page, "Support reactions",
              {{"Node", 90}, {"Component", 120}, {"Value", 130}, {"Unit", 90}, {"Load Combination", 240}}, rows,
              "No reactions are available for this result.");

    // 6. The response pages.
    struct ResponsePage {
        const char* tab;
        const char* title;
        const char* list;
        const char* key;
        const char* heading;
        const char* empty;
    };
    static constexpr std::array<ResponsePage, 4> kResponses{{
        {"Shear", "Shear-force ordinates", "shear", "shear_kN", "Shear (kN)",
         "No sampled shear ordinates are available."},
        {"Moment", "Bending-moment ordinates", "moments", "moment_kNm", "Moment (kN*m)",
         "No sampled moment ordinates are available."},
        {"Axial", "Axial-force ordinates", "axial", "axial_kN", "Axial (kN)",
         "No sampled axial ordinates are available."},
        {"Deflection", "Deflection ordinates", "deflections", "deflection_m", "Deflection (m)",
         "No sampled deflection ordinates are available."},
    }};
    for (const ResponsePage& p : kResponses) {
        const tk::Widget page = add_page(tk, book, p.tab);
        const Value::List& records = data.get(p.list).as_list();
        const bool with_location = !records.empty() && std::all_of(records.begin(), records.end(), [](const Value& r) {
            return r.contains("location");
        });
        rows.clear();
        for (const Value& r : records) {
            if (with_location) {
                rows.push_back({text_cell(r, "member"), text_cell(r, "location"), number_cell(r, "x_m"),
                                number_cell(r, p.key), text_cell(r, "governing_combination")});
            } else {
                rows.push_back({text_cell(r, "member"), number_cell(r, "x_m"), number_cell(r, p.key),
                                text_cell(r, "governing_combination")});
            }
        }
        std::vector<Column> columns{{"Member", 110}};
        if (with_location) columns.push_back({"Location", 115});
        columns.push_back({"x (m)", 125});
        columns.push_back({p.heading, 170});
        columns.push_back({"Load Combination", 260});
        add_table(tk, page, p.title, columns, rows, p.empty);
    }

    // 7. Extremes.
    const tk::Widget extremes_page = add_page(tk, book, "Extremes");
    const tk::Widget note = extremes_page.child("note");
    tk.call({"ttk::label", note, "-text",
             "Each row shows the signed maximum and minimum and exactly where each occurs.", "-font",
             tk::Obj::list({"Segoe UI", 9}), "-foreground", "#475569"});
    tk.call({"pack", note, "-anchor", "w", "-padx", 12, "-pady", tk::Obj::list({12, 0})});
    rows.clear();
    for (const Value& r : data.get("extremes").as_list()) {
        rows.push_back({text_cell(r, "quantity"), number_cell(r, "maximum"), text_cell(r, "maximum_location"),
                        number_cell(r, "maximum_x_m"), number_cell(r, "minimum"), text_cell(r, "minimum_location"),
                        number_cell(r, "minimum_x_m"), text_cell(r, "unit"), text_cell(r, "governing_combination")});
    }
    add_table(tk, extremes_page, "Maximum and minimum response summary",
              {{"Quantity", 150},
               {"Maximum", 120},
               {"At maximum", 145},
               {"x at max (m)", 115},
               {"Minimum", 120},
               {"At minimum", 145},
               {"x at min (m)", 115},
               {"Unit", 85},
               {"Load Combination", 230}},
              rows, "No result values are available.");
}

// ---------------------------------------------------------------------------
// Routing

bool show_v1_tab(QuorvaneApp& app, int index) {
    if (!app.analysis.v1_document) return false;
    try {
        if (!app.select_ribbon_page("Analysis and Design")) return false;
        if (!app.installed.show_analysis_workspace) return false;
        app.installed.show_analysis_workspace();
        const std::shared_ptr<ui_tk::SolutionViewer> viewer = app.analysis.v1_viewer;
        if (!viewer || index < 0 || index > 3) return false;
        const std::array<tk::Widget, 4> pages{viewer->detail, viewer->diagrams, viewer->tables, viewer->practice};
        const tk::Widget& page = pages[static_cast<std::size_t>(index)];
        app.tk.call({viewer->book, "select", page});
        if (viewer->practice_first_locked && app.tk.call({viewer->book, "select"}).str() != page.path()) {
            app.update_status(PRACTICE_LOCKED_STATUS);
        }
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void open_detailed_view(QuorvaneApp& app) {
    if (show_v1_tab(app, 0)) return;
    if (app.installed.show_analysis_workspace && app.installed.show_analysis_workspace()) return;
    if (app.hooks.analysis.open_results_view) return app.hooks.analysis.open_results_view(app, std::nullopt);
    app.todo();
}

void open_diagram_view(QuorvaneApp& app) {
    if (show_v1_tab(app, 1)) return;
    if (seams().open_diagram_view_legacy) return seams().open_diagram_view_legacy(app);
    app.todo();
}

void open_results_table(QuorvaneApp& app) {
    if (show_v1_tab(app, 2)) return;
    open_results_table_legacy(app);
}

void open_practice_view(QuorvaneApp& app) {
    if (show_v1_tab(app, 3)) return;
    seams().showinfo(app, "Practice", RUN_ANALYSIS_FIRST);
}

std::optional<tk::Widget> open_results_table_legacy(QuorvaneApp& app) {
    const std::shared_ptr<Value> result = older_result(app);
    if (!result) {
        seams().showinfo(app, "Result Tables", RUN_ANALYSIS_FIRST);
        return std::nullopt;
    }
    tk::Interp& tk = app.tk;
    const tk::Widget window = tk.unique_child(app.root, "analysistables");
    tk.call({"toplevel", window});
    tk.call({"wm", "title", window, "Analysis Tables"});
    tk.call({"wm", "transient", window, app.root});
    tk.call({"wm", "geometry", window, "1080x680"});
    tk.call({"wm", "minsize", window, 780, 500});
    add_results_tab(app, window, *result);
    return window;
}

void export_analysis_report(QuorvaneApp& app) {
    if (app.analysis.v1_viewer && app.analysis.v1_document) {
        const std::shared_ptr<ui_tk::SolutionViewer> viewer = app.analysis.v1_viewer;
        viewer->export_("docx");
        return;
    }
    export_analysis_report_legacy(app);
}

void export_analysis_report_legacy(QuorvaneApp& app) {
    const std::shared_ptr<Value> result = older_result(app);
    if (!result) {
        seams().showinfo(app, "Export Report", RUN_ANALYSIS_FIRST);
        return;
    }
    Value::Map o;
    o.insert_or_assign("parent", Value(app.root.path()));
    o.insert_or_assign("title", Value("Export Quorvane report"));
    o.insert_or_assign("defaultextension", Value(".docx"));
    o.insert_or_assign("filetypes", Value(Value::List{Value(Value::List{Value("Word report"), Value("*.docx")}),
                                                      Value(Value::List{Value("PDF report"), Value("*.pdf")})}));
    const std::string path = app.ask_save_filename(utils::preferences::save_dialog_options(Value(std::move(o))));
    if (path.empty()) return;
    if (!seams().export_report) return app.todo();
    try {
        seams().export_report(*result, path);
    } catch (const std::exception& e) {
        seams().showerror(app, "Export Report", std::string("Could not export the report:\n") + e.what());
        return;
    }
    app.update_status("Report exported: " + path);
    seams().showinfo(app, "Export Report", REPORT_EXPORTED);
}

std::vector<std::string> diagram_tab_plan(const Value& /*result*/, const std::optional<Value>& /*report*/) {
    return {"Structural Model", "Diagrams", "Download Excel"};
}

}  // namespace app::older_views
