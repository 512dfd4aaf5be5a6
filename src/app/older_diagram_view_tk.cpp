#include "app/older_diagram_view_tk.hpp"

#include <algorithm>
#include <exception>
#include <utility>
#include <variant>

#include "analysis_engine/scene_model.hpp"
#include "app/analysis_model.hpp"
#include "app/app.hpp"
#include "app/older_methods.hpp"
#include "app/older_report_writer_tk.hpp"
#include "core/plain_record.hpp"
#include "draw/canvas_tk.hpp"
#include "platform/tk/fonts.hpp"
#include "post/scene_renderer.hpp"
#include "results/analysis_workbook.hpp"
#include "ui_tk/messages.hpp"
#include "utils/preferences.hpp"
#include "app/older_views_tk.hpp"

namespace app {

namespace tk = platform::tk;
namespace pr = core::plain_record;
namespace legacy = post::legacy;
using core::Value;
using tk::Obj;
using tk::Widget;

namespace {

Obj font(std::string_view family, int size, std::string_view style = {}) { return tk::font_spec(family, size, style); }
Obj pad(int a, int b) { return Obj::list({a, b}); }

using legacy::floats;

bool non_empty(const Value* v) { return v != nullptr && core::truthy(*v); }

// A wrapped note (Times New Roman 11) packed west.
void note(tk::Interp& tk, const Widget& parent, const std::string& text) {
    const Widget label = tk.unique_child(parent, "note");
    tk.call({"ttk::label", label, "-text", text, "-font", font("Times New Roman", 11), "-wraplength", 880,
             "-justify", "left"});
    tk.call({"pack", label, "-anchor", "w", "-padx", 16, "-pady", pad(8, 8)});
}

// A scene canvas redrawn by `render` now and at every size change.
void scene_canvas(tk::Interp& tk, DiagramView& view, const Widget& canvas,
                  std::function<void(draw::CanvasOps&)> render) {
    auto redraw = [&tk, canvas, render] {
        draw::TkCanvas ops(tk, canvas);
        render(ops);
    };
    redraw();
    view.bindings.push_back(tk.bind(canvas, "<Configure>", [redraw](const tk::Event&) { redraw(); }));
}

std::vector<std::pair<std::int64_t, const Value*>> sorted_members(const Value& member_diagrams) {
    std::vector<std::pair<std::int64_t, const Value*>> out;
    if (!member_diagrams.is_map()) return out;
    for (const auto& [key, entry] : member_diagrams.as_map()) out.emplace_back(pr::to_int(Value(key)), &entry);
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return out;
}

std::string method_explanation(const std::string& code) {
    if (code == "moment_area") {
        return "Moment-Area Theorem 1: the area under M/EI equals the change in slope. Moment-Area Theorem 2: the first "
               "moment of that area equals the tangential deviation.";
    }
    if (code == "direct_stiffness") {
        return "[K]{d} = {P};  member displacement ordinates are recovered from the solved joint displacements.";
    }
    if (code == "unit_load") return "\u03b4 = \u03a3(NnL/AE);  numerical values are obtained after A and E are assigned.";
    if (code == "direct_integration") {
        return "EI v\u2033(x) = M(x);  integrate M(x) once for slope and a second time for deflection, then apply the "
               "selected support/joint compatibility conditions.";
    }
    return "EI v\u2033(x) = M(x).";
}

}  // namespace

// --- response graph panel ------------------------------------------------------------------

void ResponseGraphPanel::draw() {
    draw::TkCanvas ops(tk, canvas);
    // The previous drawing's photos go with its items.
    ops.remove("all");
    images.clear();
    const auto size = ops.size();
    legacy::CurveImage raster = [this, &ops](const std::vector<double>& points, double left, double top, double right,
                                             double bottom, double base, const std::string& shade,
                                             const std::string& line) {
        const int image_left = static_cast<int>(left), image_top = static_cast<int>(top);
        const int width = static_cast<int>(right - left + 2), height = static_cast<int>(bottom - top + 2);
        auto photo = antialiased_curve_photo(tk, points, shade, line, 155, image_left, image_top, width, height, base);
        images.push_back(photo);
        draw::ItemOptions item;
        item.image = photo->name();
        item.anchor = "nw";
        ops.create(draw::ItemKind::Image, {static_cast<double>(image_left), static_cast<double>(image_top)}, item);
    };
    legacy::draw_response_graph(ops, size[0], size[1], xs, values, colour, unit, unavailable, raster, state);
}

void ResponseGraphPanel::evaluate() {
    const auto outcome = legacy::evaluate_distance(distance.get(), xs, [](const std::string& text) {
        return finite_float(std::string_view(text));
    });
    if (const auto* message = std::get_if<std::string>(&outcome)) {
        tk.call({readout, "configure", "-text", *message, "-foreground", "#b91c1c"});
        return;
    }
    tk.call({readout, "configure", "-foreground", "#166534"});
    draw::TkCanvas ops(tk, canvas);
    if (const auto text = legacy::mark_distance(ops, state, xs, values, std::get<double>(outcome),
                                                "distance_evaluation", symbol, unit, colour)) {
        tk.call({readout, "configure", "-text", *text, "-foreground", "#166534"});
    }
}

void ResponseGraphPanel::show_crosshair(int px) {
    draw::TkCanvas ops(tk, canvas);
    const auto x = legacy::pointer_abscissa(state, px);
    if (!x) {
        ops.remove("graph_crosshair");
        return;
    }
    if (const auto text = legacy::mark_distance(ops, state, xs, values, *x, "graph_crosshair", symbol, unit, colour)) {
        tk.call({readout, "configure", "-text", *text, "-foreground", "#166534"});
    }
}

void ResponseGraphPanel::leave() { tk.call({canvas, "delete", "graph_crosshair"}); }

std::shared_ptr<ResponseGraphPanel> response_graph(tk::Interp& tk, const Widget& parent, const std::string& title,
                                                   const std::vector<double>& xs, const std::vector<double>& values,
                                                   const std::string& colour, const std::string& unit,
                                                   const std::string& unavailable) {
    auto panel = std::make_shared<ResponseGraphPanel>(tk);
    panel->title = title;
    panel->xs = xs;
    panel->values = values;
    panel->colour = colour;
    panel->unit = unit;
    panel->unavailable = unavailable;
    panel->symbol = legacy::graph_symbol(title);
    panel->box = tk.unique_child(parent, "graph");
    tk.call({"ttk::labelframe", panel->box, "-text", title, "-style", "Analysis.TLabelframe"});
    tk.call({"pack", panel->box, "-fill", "x", "-padx", 16, "-pady", 7});
    const Widget controls = panel->box.child("controls");
    tk.call({"ttk::frame", controls});
    tk.call({"pack", controls, "-fill", "x", "-padx", 8, "-pady", pad(6, 2)});
    const Widget caption = controls.child("caption");
    tk.call({"ttk::label", caption, "-text", "Distance x (m):"});
    tk.call({"pack", caption, "-side", "left"});
    panel->distance = tk.var(legacy::initial_distance_text(xs));
    panel->entry = controls.child("entry");
    tk.call({"ttk::entry", panel->entry, "-width", 12, "-textvariable", panel->distance});
    tk.call({"pack", panel->entry, "-side", "left", "-padx", pad(6, 6)});
    panel->readout = controls.child("readout");
    tk.call({"ttk::label", panel->readout, "-text", "Enter a distance to evaluate this diagram.", "-foreground",
             "#475569"});
    tk.call({"pack", panel->readout, "-side", "left", "-padx", pad(4, 8)});
    std::weak_ptr<ResponseGraphPanel> weak = panel;
    panel->evaluate_command = tk.command([weak] {
        if (auto p = weak.lock()) p->evaluate();
    });
    panel->button = controls.child("evaluate");
    tk.call({"ttk::button", panel->button, "-text", "Evaluate", "-command", panel->evaluate_command});
    tk.call({"pack", panel->button, "-side", "left"});
    panel->canvas = panel->box.child("canvas");
    tk.call({"canvas", panel->canvas, "-height", 235, "-background", "#ffffff", "-highlightbackground", "#cbd5e1",
             "-highlightthickness", 1});
    tk.call({"pack", panel->canvas, "-fill", "x", "-padx", 8, "-pady", pad(2, 8)});
    tk.call({panel->canvas, "configure", "-cursor", "crosshair"});
    panel->bindings.push_back(tk.bind(panel->entry, "<Return>", [weak](const tk::Event&) {
        if (auto p = weak.lock()) p->evaluate();
    }));
    panel->bindings.push_back(tk.bind(panel->canvas, "<Configure>", [weak](const tk::Event&) {
        if (auto p = weak.lock()) p->draw();
    }));
    panel->bindings.push_back(tk.bind(panel->canvas, "<Motion>", [weak](const tk::Event& e) {
        if (auto p = weak.lock()) p->show_crosshair(e.x);
    }));
    panel->bindings.push_back(tk.bind(panel->canvas, "<Leave>", [weak](const tk::Event&) {
        if (auto p = weak.lock()) p->leave();
    }));
    // The photos go with the canvas, whoever still holds the panel.
    panel->bindings.push_back(tk.bind(panel->canvas, "<Destroy>", [weak](const tk::Event&) {
        if (auto p = weak.lock()) p->images.clear();
    }));
    // Handlers go with the panel's frame.
    tk.keep_while_exists(panel->box, panel);
    panel->draw();
    return panel;
}

// --- download -------------------------------------------------------------------------------

DiagramViewSeams& diagram_view_seams() {
    static DiagramViewSeams s{
        .export_workbook = [](const Value& result,
                              const std::string& path) { results::analysis_workbook::export_workbook(result, path); },
        .showinfo =
            [](QuorvaneApp& app, const Widget& parent, const std::string& title, const std::string& message) {
                ui_tk::messages::showinfo(app.tk, title, message, {.parent = parent});
            },
        .showerror =
            [](QuorvaneApp& app, const Widget& parent, const std::string& title, const std::string& message) {
                ui_tk::messages::showerror(app.tk, title, message, {.parent = parent});
            },
    };
    return s;
}

void download_excel(QuorvaneApp& app, const Value& result, const Widget& window) {
    Value::Map o;
    o.insert_or_assign("parent", Value(window.path()));
    o.insert_or_assign("title", Value("Download Quorvane Excel workbook"));
    o.insert_or_assign("defaultextension", Value(".xlsx"));
    o.insert_or_assign("filetypes", Value(Value::List{Value(Value::List{Value("Excel workbook"), Value("*.xlsx")})}));
    o.insert_or_assign("initialfile", Value("quorvane_calculation.xlsx"));
    const std::string destination = app.ask_save_filename(utils::preferences::save_dialog_options(Value(std::move(o))));
    if (destination.empty()) return;
    DiagramViewSeams& s = diagram_view_seams();
    try {
        if (!s.export_workbook) throw core::ValueError(EXCEL_LIBRARY_MISSING);
        s.export_workbook(result, destination);
    } catch (const std::exception& e) {
        const std::string message = e.what();
        s.showerror(app, window, "Download Excel",
                    message == EXCEL_LIBRARY_MISSING ? message : "Could not create the workbook:\n" + message);
        return;
    }
    app.update_status("Excel calculation workbook saved: " + destination);
    s.showinfo(app, window, "Download Excel", "Formatted Quorvane workbook created successfully.");
}

// --- the window ---------------------------------------------------------------------------------

std::shared_ptr<DiagramView> open_diagram_view_legacy(QuorvaneApp& app) {
    tk::Interp& tk = app.tk;
    const std::shared_ptr<Value> live = app.analysis.older_result;
    if (!live || live->is_null() || !core::truthy(*live)) {
        diagram_view_seams().showinfo(app, app.root, "Diagrams", older_views::RUN_ANALYSIS_FIRST);
        return nullptr;
    }
    auto view = std::make_shared<DiagramView>();
    view->result = std::make_shared<const Value>(*live);  // the record as it stands now
    const Value& result = *view->result;
    const Value diagrams = core::truthy(pr::value(result, "beam_diagrams")) ? pr::value(result, "beam_diagrams")
                                                                               : Value(Value::Map{});
    const Value member_diagrams = core::truthy(pr::value(result, "member_diagrams"))
                                      ? pr::value(result, "member_diagrams")
                                      : Value(Value::Map{});
    const Value report = app.analysis.last_model_check.value_or(Value::Map{});
    const std::vector<std::string> tab_names = older_views::diagram_tab_plan(result, report);
    Value scene_model = pr::value(result, "scene_model");
    if (!core::truthy(scene_model)) {
        try {
            scene_model = analysis_engine::scene_model(analysis_model(app));
        } catch (const std::exception&) {
            scene_model = Value();
        }
    }
    const bool has_scene = core::truthy(scene_model);

    const Widget win = tk.unique_child(app.root, "diagramview");
    view->window = win;
    tk.call({"toplevel", win});
    tk.call({"wm", "title", win, DIAGRAM_VIEW_TITLE});
    tk.call({"wm", "transient", win, app.root});
    tk.call({"wm", "geometry", win, "960x780"});
    tk.call({"ttk::style", "configure", "Analysis.TNotebook.Tab", "-font", font("Times New Roman", 11), "-padding",
             pad(11, 6)});
    tk.call({"ttk::style", "configure", "Analysis.TLabelframe.Label", "-font", font("Times New Roman", 11, "bold")});
    const Widget heading = win.child("heading");
    tk.call({"ttk::label", heading, "-text", "STRUCTURAL AND ANALYSIS DIAGRAMS", "-font",
             font("Times New Roman", 16, "bold")});
    tk.call({"pack", heading, "-anchor", "w", "-padx", 16, "-pady", pad(16, 3)});
    const Widget intro = win.child("intro");
    tk.call({"ttk::label", intro, "-text",
             "Structural Model shows the geometry. Diagrams combines the free-body diagram with interactive shear, "
             "moment, and deflection results.",
             "-font", font("Times New Roman", 11), "-wraplength", 900});
    tk.call({"pack", intro, "-anchor", "w", "-padx", 16, "-pady", pad(0, 10)});
    view->tabs = win.child("tabs");
    tk.call({"ttk::notebook", view->tabs, "-style", "Analysis.TNotebook"});
    tk.call({"pack", view->tabs, "-fill", "both", "-expand", 1, "-padx", 16, "-pady", pad(0, 14)});
    for (std::size_t k = 0; k < tab_names.size(); ++k) {
        const Widget page = view->tabs.child("page" + std::to_string(k));
        tk.call({"ttk::frame", page});
        view->pages.push_back(page);
    }
    for (std::size_t k = 0; k < tab_names.size(); ++k) tk.call({view->tabs, "add", view->pages[k], "-text", tab_names[k]});
    const Widget& model_page = view->pages.at(0);
    const Widget& diagram_page = view->pages.at(1);
    const Widget& export_page = view->pages.at(2);

    // Download page.
    {
        const Widget title = export_page.child("title");
        tk.call({"ttk::label", title, "-text", "DOWNLOAD CALCULATION WORKBOOK", "-font",
                 font("Times New Roman", 15, "bold")});
        tk.call({"pack", title, "-anchor", "w", "-padx", 18, "-pady", pad(18, 8)});
        const Widget text = export_page.child("description");
        tk.call({"ttk::label", text, "-text",
                 "Create a formatted Excel workbook from this analysis.\n\nBeam and frame workbooks: Data, Shear, "
                 "Bending, and Deflection.\nTruss workbooks: Data, Stresses, and Deflection.",
                 "-font", font("Times New Roman", 11), "-wraplength", 760, "-justify", "left"});
        tk.call({"pack", text, "-anchor", "w", "-padx", 18, "-pady", pad(0, 14)});
        std::weak_ptr<DiagramView> weak = view;
        view->download_command = tk.command([&app, weak] {
            if (auto v = weak.lock()) download_excel(app, *v->result, v->window);
        });
        const Widget button = export_page.child("download");
        tk.call({"ttk::button", button, "-text", "Download Excel Workbook", "-command", view->download_command});
        tk.call({"pack", button, "-anchor", "w", "-padx", 18});
    }

    // Scrolling Diagrams page.
    const Widget scroll = diagram_page.child("scroll");
    const Widget canvas = diagram_page.child("canvas");
    const Widget content = canvas.child("content");
    tk.call({"ttk::scrollbar", scroll, "-orient", "vertical", "-command", Obj(std::vector<Obj>{Obj(canvas), "yview"})});
    tk.call({"canvas", canvas, "-highlightthickness", 0, "-yscrollcommand",
             Obj(std::vector<Obj>{Obj(scroll), "set"})});
    tk.call({"pack", scroll, "-side", "right", "-fill", "y"});
    tk.call({"pack", canvas, "-side", "left", "-fill", "both", "-expand", 1});
    tk.call({"ttk::frame", content});
    const std::string window_item = tk.call({canvas, "create", "window", 0, 0, "-window", content, "-anchor", "nw"}).str();
    view->bindings.push_back(tk.bind(content, "<Configure>", [&tk, canvas](const tk::Event&) {
        tk.call({canvas, "configure", "-scrollregion", tk.call({canvas, "bbox", "all"})});
    }));
    view->bindings.push_back(tk.bind(canvas, "<Configure>", [&tk, canvas, window_item](const tk::Event& e) {
        tk.call({canvas, "itemconfigure", window_item, "-width", e.width});
    }));

    const Value* result_ptr = view->result.get();
    if (has_scene) {
        const Widget structure = model_page.child("structure");
        tk.call({"canvas", structure, "-background", "#f8fafc", "-highlightthickness", 0});
        tk.call({"pack", structure, "-fill", "both", "-expand", 1});
        scene_canvas(tk, *view, structure, [scene_model, result_ptr](draw::CanvasOps& ops) {
            post::scene::render_structure_scene(ops, scene_model, result_ptr, "Original structural model", false);
        });
        const Widget fbd_heading = content.child("fbdheading");
        tk.call({"ttk::label", fbd_heading, "-text", "FREE-BODY DIAGRAM", "-font", font("Times New Roman", 13, "bold")});
        tk.call({"pack", fbd_heading, "-anchor", "w", "-padx", 16, "-pady", pad(14, 3)});
        const Widget fbd = content.child("fbd");
        tk.call({"canvas", fbd, "-height", 245, "-background", "#f8fafc", "-highlightbackground", "#cbd5e1",
                 "-highlightthickness", 1});
        tk.call({"pack", fbd, "-fill", "x", "-padx", 16, "-pady", pad(0, 8)});
        scene_canvas(tk, *view, fbd, [scene_model, result_ptr](draw::CanvasOps& ops) {
            post::scene::render_structure_scene(ops, scene_model, result_ptr, "Overall free-body diagram", true);
        });
    } else {
        note(tk, model_page, "Structural geometry is not available for this saved result.");
        note(tk, content, "Re-run the analysis to generate the free-body diagram from the current model.");
    }

    post::scene::MemberLabels names;
    try {
        const Value model = has_scene ? scene_model : Value(Value::Map{});
        const post::scene::PointLabels points = post::scene::point_labels(model);
        names = post::scene::member_labels(model, &points);
    } catch (const std::exception&) {
        names.clear();
    }
    const auto heading_of = [&](std::int64_t id) {
        const auto it = names.find(id);
        return "Member " + (it != names.end() ? it->second : std::to_string(id));
    };
    const auto member_heading = [&](const Widget& panel, std::int64_t id) {
        const Widget label = tk.unique_child(panel, "heading");
        tk.call({"ttk::label", label, "-text", heading_of(id), "-font", font("Times New Roman", 12, "bold")});
        tk.call({"pack", label, "-anchor", "w", "-padx", 16, "-pady", pad(8, 0)});
    };
    const auto members = sorted_members(member_diagrams);
    const auto add = [&](const Widget& parent, const std::string& title, std::vector<double> xs,
                         std::vector<double> values, const char* colour, const char* unit) {
        view->panels.push_back(response_graph(tk, parent, title, xs, values, colour, unit));
    };
    const auto member_frame = [&] {
        const Widget frame = tk.unique_child(content, "members");
        tk.call({"ttk::frame", frame});
        tk.call({"pack", frame, "-fill", "x", "-padx", 10, "-pady", pad(0, 10)});
        return frame;
    };

    // Force diagrams.
    if (!members.empty() || core::truthy(diagrams)) {
        note(tk, content,
             "Shear, bending moment, and deflection are shown below in one Diagrams tab. Values use each member\u2019s "
             "local x-axis.");
        if (!members.empty()) {
            const Widget frame = member_frame();
            for (const auto& [id, data] : members) {
                const Widget panel = tk.unique_child(frame, "member");
                tk.call({"ttk::frame", panel});
                tk.call({"pack", panel, "-fill", "x"});
                member_heading(panel, id);
                const auto xs = floats(*data, "x_m");
                add(panel, "Shear Force Diagram, V(x)", xs, floats(*data, "shear_N", 1000.0), "#2563eb", "kN");
                add(panel, "Bending Moment Diagram, M(x)", xs, floats(*data, "moment_Nm", 1000.0), "#dc2626",
                    "kN\u00b7m");
            }
        } else {
            const auto xs = floats(diagrams, "x_m");
            add(content, "Shear Force Diagram, V(x)", xs, floats(diagrams, "shear_kN"), "#2563eb", "kN");
            add(content, "Bending Moment Diagram, M(x)", xs, floats(diagrams, "moment_kNm"), "#dc2626", "kN\u00b7m");
        }
    }

    // Deflection method.
    const Value code_value = pr::value(result, "deflection_method", Value("direct_integration"));
    const std::string method_code = code_value.is_null() ? "None" : pr::to_text(code_value);
    {
        const Widget title = content.child("methodtitle");
        tk.call({"ttk::label", title, "-text",
                 "Method in Computing the Deflection: " + older::selected_deflection_method_title(result), "-font",
                 font("Times New Roman", 13, "bold")});
        tk.call({"pack", title, "-anchor", "w", "-padx", 16, "-pady", pad(14, 4)});
        const Widget text = content.child("methodtext");
        tk.call({"ttk::label", text, "-text", method_explanation(method_code), "-font", font("Times New Roman", 11),
                 "-wraplength", 880, "-justify", "left"});
        tk.call({"pack", text, "-anchor", "w", "-padx", 28, "-pady", pad(0, 10)});
        for (const std::string& line : older::deflection_property_lines(result, names)) {
            const Widget l = tk.unique_child(content, "property");
            tk.call({"ttk::label", l, "-text", line, "-font", font("Times New Roman", 11), "-wraplength", 880,
                     "-justify", "left"});
            tk.call({"pack", l, "-anchor", "w", "-padx", 28, "-pady", pad(0, 3)});
        }
    }

    // Deflection display.
    const bool has_displacements = non_empty(pr::field(result, "nodal_displacements"));
    const auto deformed_canvas = [&](bool fill_both) {
        const Widget deformed = tk.unique_child(content, "deformed");
        if (fill_both) {
            tk.call({"canvas", deformed, "-background", "#f8fafc", "-highlightthickness", 0});
            tk.call({"pack", deformed, "-fill", "both", "-expand", 1, "-padx", 16, "-pady", pad(0, 14)});
        } else {
            tk.call({"canvas", deformed, "-height", 220, "-background", "#f8fafc", "-highlightbackground", "#cbd5e1",
                     "-highlightthickness", 1});
            tk.call({"pack", deformed, "-fill", "x", "-padx", 16, "-pady", pad(0, 6)});
        }
        scene_canvas(tk, *view, deformed, [scene_model, result_ptr](draw::CanvasOps& ops) {
            post::scene::render_deformed_shape(ops, scene_model, *result_ptr);
        });
    };
    bool has_member_deflection = false;
    for (const auto& [id, data] : members) has_member_deflection |= non_empty(pr::field(*data, "deflection_m"));
    if (!members.empty() && has_member_deflection) {
        if (has_scene && has_displacements) deformed_canvas(false);
        const Widget frame = member_frame();
        for (const auto& [id, data] : members) {
            const Widget panel = tk.unique_child(frame, "member");
            tk.call({"ttk::frame", panel});
            tk.call({"pack", panel, "-fill", "x"});
            member_heading(panel, id);
            add(panel, "Deflection, v(x)", floats(*data, "x_m"), floats(*data, "deflection_m"), "#059669", "m");
        }
    } else if (core::truthy(diagrams) && non_empty(pr::field(diagrams, "deflection_m"))) {
        add(content, "Deflection, v(x)", floats(diagrams, "x_m"), floats(diagrams, "deflection_m"), "#059669", "m");
    } else if (core::truthy(diagrams) && non_empty(pr::field(diagrams, "elastic_curve_numerator_kNm3"))) {
        add(content, "Elastic curve numerator, EI v(x)", floats(diagrams, "x_m"),
            floats(diagrams, "elastic_curve_numerator_kNm3"), "#059669", "kN*m^3");
    } else if (has_scene && has_displacements) {
        deformed_canvas(true);
    } else {
        note(tk, content,
             "The selected method is retained symbolically in EI for this model. Assign the required material/section "
             "stiffness data, then choose Matrix Stiffness Deflection when numerical ordinates and a deformed shape "
             "are required.");
    }
    tk.keep_while_exists(win, view);
    return view;
}

}  // namespace app
