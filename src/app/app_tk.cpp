// The main window object: construction, tools and status line, the unit
// switch, the file, print and export commands, the shortcut library and the
// dialog helpers.
#include "app/app.hpp"

#include <exception>
#include <filesystem>
#include <iostream>
#include <system_error>

#include "app/apply_preferences.hpp"
#include "app/commands.hpp"
#include "core/errors.hpp"
#include "core/guarded.hpp"
#include "core/numtext.hpp"
#include "style/controls_tk.hpp"
#include "ui_tk/messages.hpp"
#include "units.hpp"
#include "utils/applog.hpp"
#include "utils/preferences.hpp"

namespace app {

namespace tk = platform::tk;
using style::controls::tk_font;

namespace {

std::string default_ask_save(tk::Interp& interp, const core::Value& options) {
    std::vector<tk::Obj> words = {"tk_getSaveFile"};
    for (const auto& [key, value] : options.as_map()) {
        words.emplace_back("-" + key);
        if (value.is_list()) {
            std::vector<tk::Obj> items;
            for (const core::Value& row : value.as_list()) {
                std::vector<tk::Obj> pair;
                for (const core::Value& cell : row.as_list()) pair.emplace_back(cell.as_text());
                items.emplace_back(pair);
            }
            words.emplace_back(items);
        } else {
            words.emplace_back(value.as_text());
        }
    }
    return interp.call(words).str();
}

}  // namespace

std::string_view tool_name(Tool tool) {
    switch (tool) {
        case Tool::SELECT: return "SELECT";
        case Tool::POINT: return "POINT";
        case Tool::MEMBER: return "MEMBER";
        case Tool::SUPPORT: return "SUPPORT";
        case Tool::LOAD_POINT: return "LOAD_POINT";
        case Tool::PAN: return "PAN";
        case Tool::ZOOM_IN: return "ZOOM_IN";
        case Tool::ZOOM_OUT: return "ZOOM_OUT";
    }
    return "";
}

const std::vector<ui_schema::ShortcutPair>& QuorvaneApp::SHORTCUTS() {
    static const std::vector<ui_schema::ShortcutPair> rows = ui_schema::shortcuts();
    return rows;
}

// ---------------------------------------------------------------------------
// Hooks: the table the program starts with

Hooks standard_hooks() {
    Hooks h;
    h.chrome.build_chrome = standin::build_chrome;
    h.workspace.build_workspace = standin::build_workspace;
    h.project.request_exit = standin::request_exit;
    return h;
}

namespace standin {

void build_chrome(QuorvaneApp& app) {
    app.tk.call({"wm", "geometry", app.root, "1280x760"});
    app.tk.call({"wm", "minsize", app.root, 1024, 640});
}

void build_workspace(QuorvaneApp& app) {
    const tk::Widget frame = app.root.child("workspace");
    app.tk.call({"frame", frame, "-background", "#0f1115"});
    app.tk.call({"pack", frame, "-fill", "both", "-expand", 1});
    const tk::Widget status = frame.child("status");
    app.tk.call({"frame", status, "-background", "#e2e8f0", "-height", 24});
    app.tk.call({"pack", status, "-side", "bottom", "-fill", "x"});
    app.status_var = app.tk.var("");
    const tk::Widget line = status.child("text");
    app.tk.call({"label", line, "-textvariable", *app.status_var, "-background", "#e2e8f0", "-foreground",
                 "#1e293b", "-font", tk_font("Segoe UI", 9), "-anchor", "e", "-padx", 10, "-pady", 3});
    app.tk.call({"pack", line, "-side", "right"});
    const tk::Widget canvas = frame.child("canvas");
    app.tk.call({"canvas", canvas, "-background", "#0f1115", "-highlightthickness", 0, "-borderwidth", 0});
    app.tk.call({"pack", canvas, "-fill", "both", "-expand", 1});
    app.canvas = canvas;
}

void request_exit(QuorvaneApp& app) {
    if (app.tk.exists(app.root)) app.tk.call({"destroy", app.root});
}

}  // namespace standin

// ---------------------------------------------------------------------------
// Construction

QuorvaneApp::QuorvaneApp(tk::Interp& interp, Hooks table) : tk(interp), root(interp.root()), hooks(std::move(table)) {
    ask_save_filename = [this](const core::Value& options) { return default_ask_save(tk, options); };
    // 1. The title; the chrome gives the size.
    tk.call({"wm", "title", root, "Quorvane"});
    // 2-4. Tool, status line, canvas, units and the load sets start as
    //      declared in the members above.
    // 5. The tool button styles, before the ribbons build their buttons.
    core::guarded([&] {
        tk.call({"ttk::style", "configure", "Tool.TButton"});
        tk.call({"ttk::style", "configure", "ToolActive.TButton", "-background", "#b23b3b"});
    });
    // 6-7. Chrome and workspace: not guarded.
    if (hooks.chrome.build_chrome) hooks.chrome.build_chrome(*this);
    if (hooks.workspace.build_workspace) hooks.workspace.build_workspace(*this);
    // 8. The drawing store.
    core::guarded([&] {
        if (hooks.drawing.init) hooks.drawing.init(*this);
    });
    // 9. The view's start values are those of ViewState.
    // 10. Saved preferences; whatever fails keeps the start values.
    core::guarded([&] { apply_to_app(*this, std::nullopt, true); });
    // 11. The editing state starts as declared in EditState.
    // 12. Mouse and keyboard.
    bind_events();
    // 13. Seismic and wind buttons for the (empty) drawing.
    if (hooks.lateral.refresh_lateral_load_tool_buttons) hooks.lateral.refresh_lateral_load_tool_buttons(*this);
    // 14.
    update_status(STATUS_READY);
}

QuorvaneApp::~QuorvaneApp() = default;

// ---------------------------------------------------------------------------
// Tools and status line

void QuorvaneApp::set_tool(Tool tool) {
    if (tool == Tool::ZOOM_IN || tool == Tool::ZOOM_OUT) {
        if (!hooks.view.zoom_at) {
            todo();
            return;
        }
        core::guarded([&] {
            if (!canvas) throw core::ValueError("no canvas");
            const long long w = tk.call({"winfo", "width", *canvas}).as_int();
            const long long h = tk.call({"winfo", "height", *canvas}).as_int();
            hooks.view.zoom_at(*this, static_cast<int>(w / 2), static_cast<int>(h / 2), tool == Tool::ZOOM_IN ? 1 : -1);
            update_status(tool == Tool::ZOOM_IN ? "Zoomed in" : "Zoomed out");
        });
        return;
    }
    tools.active_tool = tool;
    core::guarded([&] {
        if (hooks.drawing.set_tool) hooks.drawing.set_tool(*this, tool);
    });
    const std::string name(tool_name(tool));
    highlight_tool(name);
    update_status("Tool: " + name);

    std::string label = name;
    if (tool == Tool::POINT) label = "DRAW NODE";
    if (tool == Tool::MEMBER) label = "DRAW MEMBER";
    if (tool == Tool::LOAD_POINT) label = "PLACE LOAD";  // words, never the tool's key
    if (tool == Tool::SELECT) {
        label = "SELECT";
        if (tools.select_mode && !tools.select_mode->empty()) {
            std::string filter = *tools.select_mode;
            for (char& c : filter) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            label = "SELECT " + filter;
        }
    }
    if (hooks.view.show_mode_label) {
        hooks.view.show_mode_label(*this, label);
    } else {
        view.mode_label_text = label;
    }
    core::guarded([&] {
        if (canvas) tk.call({*canvas, "configure", "-cursor", tool == Tool::PAN ? "fleur" : "crosshair"});
    });
}

void QuorvaneApp::set_select_mode(const std::string& mode) {
    tools.select_mode = mode;
    core::guarded([&] { set_tool(Tool::SELECT); });
    std::string upper = mode;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    highlight_tool("SELECT_" + upper);
    const std::string label = "SELECT " + mode;
    if (hooks.view.show_mode_label) {
        hooks.view.show_mode_label(*this, label);
    } else {
        std::string shown = label;
        for (char& c : shown) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        view.mode_label_text = shown;
    }
}

void QuorvaneApp::register_tool_button(const std::string& key, const tk::Widget& button) {
    core::guarded([&] { tk.call({button, "configure", "-style", "Tool.TButton"}); });
    tools.tool_btns.insert_or_assign(key, button);
}

void QuorvaneApp::highlight_tool(const std::optional<std::string>& active_key) {
    for (const auto& tool : tools.tool_btns) {
        const auto& key = tool.first;
        const auto& button = tool.second;
        const bool active = active_key && !active_key->empty() && *active_key == key;
        core::guarded([&] {
            tk.call({button, "configure", "-style", active ? "ToolActive.TButton" : "Tool.TButton"});
        });
    }
}

void QuorvaneApp::update_status(std::string_view message) {
    core::guarded([&] {
        if (!status_var) throw core::ValueError("no status line");
        status_var->set(message);
    });
    std::cout << "[UI] " << message << std::endl;
}

void QuorvaneApp::todo() { update_status(NOT_IMPLEMENTED); }

bool QuorvaneApp::select_ribbon_page(std::string_view page) {
    if (!chrome.ribbon) return false;
    const auto index = chrome.ribbon_workspace_indices.find(std::string(page));
    if (index == chrome.ribbon_workspace_indices.end()) return false;
    tk.call({*chrome.ribbon, "select", index->second});
    return true;
}

// ---------------------------------------------------------------------------
// Display units

std::string units_button_text(std::string_view units) {
    return units == "EN" ? "Units:\nUS (kip, ft)" : "Units:\nSI (kN, m)";
}

std::string units_switch_status(std::string_view units) {
    if (units != "EN") return "Units: " + std::string(UNITS_LABEL_SI);
    return "Units: " + std::string(UNITS_LABEL_EN) + std::string(US_ENTRY_NOTE);
}

std::string QuorvaneApp::length_unit_label() const { return units == "EN" ? "ft" : "m"; }

void QuorvaneApp::toggle_units() {
    const std::string code = units == "SI" ? "EN" : "SI";
    units = code;
    ::units::set_system(code == "EN" ? "US" : "SI");
    core::guarded([&] {
        core::Value::Map values;
        values.insert_or_assign("units", core::Value(code));
        utils::preferences::update("general", core::Value(std::move(values)));
    });
    core::guarded([&] {
        if (installed.units_button) tk.call({*installed.units_button, "configure", "-text", units_button_text(code)});
    });
    core::guarded([&] {
        if (hooks.view.redraw) hooks.view.redraw(*this);
    });
    core::guarded([&] {
        if (installed.refresh_side_panels) installed.refresh_side_panels();
    });
    if (analysis.v1_result) {
        analysis.v1_document = commands::build_solution(*analysis.v1_model, *analysis.v1_result,
                                                        analysis.v1_mode_or_default(), analysis.v1_cls);
        analysis.last_run = results::next_run_number();
        analysis.analysis_result = results::AnalysisRecord{true, true, analysis.last_run, "Analysis complete"};
        if (analysis.analysis_workspace_active && installed.show_analysis_workspace) {
            installed.show_analysis_workspace();
        }
    }
    update_status(units_switch_status(code));
}

// ---------------------------------------------------------------------------
// File, print and export commands

void QuorvaneApp::new_model() {
    if (hooks.project.new_project) return hooks.project.new_project(*this);
    todo();
}

void QuorvaneApp::open_model() {
    if (hooks.project.open_dialog) return hooks.project.open_dialog(*this);
    todo();
}

void QuorvaneApp::open_recent_model(const std::string& path) {
    if (hooks.project.open_recent) return hooks.project.open_recent(*this, path);
    todo();
}

bool QuorvaneApp::save_model() {
    if (hooks.project.save) return hooks.project.save(*this);
    todo();
    return false;
}

bool QuorvaneApp::save_model_as() {
    if (hooks.project.save_as) return hooks.project.save_as(*this);
    todo();
    return false;
}

void QuorvaneApp::project_properties() {
    if (hooks.project.properties) return hooks.project.properties(*this);
    todo();
}

void QuorvaneApp::request_exit() {
    if (hooks.project.request_exit) return hooks.project.request_exit(*this);
    todo();
}

void QuorvaneApp::print_solution() {
    if (!analysis.v1_viewer || !analysis.v1_document) {
        update_status(PRINT_NEEDS_ANALYSIS);
        return;
    }
    if (hooks.viewer.print_doc) return hooks.viewer.print_doc(*this);
    todo();
}

void QuorvaneApp::export_results() {
    ui_tk::DialogOptions options;
    options.subtitle = "Choose an export format for the current drawing";
    options.modal = false;
    ui_tk::TechnicalDialog& chooser = ui_tk::TechnicalDialog::open(*this, "Export Project", options);
    const tk::Widget window = chooser.window();
    std::weak_ptr<ui_tk::TechnicalDialog> weak = chooser.weak_from_this();
    auto export_cad_file = [this, weak, window] {
        if (!hooks.exports.export_dxf) {
            todo();
            return;
        }
        core::Value::Map o;
        o.insert_or_assign("parent", core::Value(window.path()));
        o.insert_or_assign("title", core::Value("Export Quorvane CAD drawing"));
        o.insert_or_assign("defaultextension", core::Value(".dxf"));
        o.insert_or_assign("initialfile", core::Value("quorvane_drawing.dxf"));
        o.insert_or_assign("filetypes",
                           core::Value(core::Value::List{core::Value(core::Value::List{
                               core::Value("AutoCAD DXF drawing"), core::Value("*.dxf")})}));
        const std::string destination =
            ask_save_filename(utils::preferences::save_dialog_options(core::Value(std::move(o))));
        if (destination.empty()) return;
        try {
            hooks.exports.export_dxf(*this, destination);
        } catch (const std::system_error& e) {
            ui_tk::messages::showerror(tk, "CAD Export", std::string(e.what()), {.parent = window});
            return;
        } catch (const core::ValueError& e) {
            ui_tk::messages::showerror(tk, "CAD Export", std::string(e.what()), {.parent = window});
            return;
        }
        update_status("CAD drawing exported: " + destination);
        // The chooser's work is done: it goes first, and the answer box
        // stands alone over the main window (owned by a chooser left open,
        // it could end up behind the next window).
        if (auto self = weak.lock()) self->close();
        ui_tk::messages::showinfo(
            tk, "CAD Export",
            std::string("DXF drawing created with dimensions, section/material schedule, and Quorvane title block."),
            {.parent = root});
    };
    chooser.option("CAD File (.dxf)",
                   "Long-bond landscape layout with dimensions, section sketches and material annotations",
                   export_cad_file, true);
    chooser.actions(std::nullopt, {}, "Close");
    chooser.show();
}

// ---------------------------------------------------------------------------
// Help page command

void QuorvaneApp::open_shortcut_library() {
    if (installed.show_help_workspace) {
        installed.show_help_workspace();
        return;
    }
    const tk::Widget win = tk.unique_child(root, "shortcuts");
    tk.call({"toplevel", win});
    tk.call({"wm", "title", win, "Shortcut Library"});
    tk.call({"wm", "transient", win, root});
    const tk::Widget frame = win.child("frame");
    tk.call({"ttk::frame", frame, "-padding", 16});
    tk.call({"pack", frame, "-fill", "both", "-expand", 1});
    const tk::Widget heading = frame.child("heading");
    tk.call({"ttk::label", heading, "-text", "SHORTCUT LIBRARY", "-font", tk_font("Segoe UI", 14, true), "-anchor",
             "w"});
    tk.call({"pack", heading, "-anchor", "w"});
    const tk::Widget sub = frame.child("sub");
    tk.call({"ttk::label", sub, "-text", "Drawing and view shortcuts", "-foreground", "#475569", "-anchor", "w"});
    tk.call({"pack", sub, "-anchor", "w", "-pady", tk::Obj::list({0, 10})});
    const tk::Widget table = frame.child("table");
    tk.call({"ttk::treeview", table, "-show", "headings", "-height", 10, "-columns",
             tk::Obj::list({"shortcut", "action"})});
    tk.call({table, "heading", "shortcut", "-text", "Shortcut"});
    tk.call({table, "heading", "action", "-text", "Action"});
    tk.call({table, "column", "shortcut", "-width", 130, "-anchor", "center", "-stretch", 0});
    tk.call({table, "column", "action", "-width", 410, "-anchor", "w"});
    for (const auto& [keys, description] : SHORTCUTS()) {
        tk.call({table, "insert", "", "end", "-values", tk::Obj::list({keys, description})});
    }
    tk.call({"pack", table, "-fill", "both", "-expand", 1});
    const tk::Widget row = frame.child("row");
    tk.call({"ttk::frame", row});
    tk.call({"pack", row, "-fill", "x", "-pady", tk::Obj::list({12, 0})});
    auto destroy = std::make_shared<tk::Command>(tk.command([this, win] {
        if (tk.exists(win)) tk.call({"destroy", win});
    }));
    tk.keep_while_exists(win, destroy);
    const tk::Widget close = row.child("close");
    tk.call({"ttk::button", close, "-text", "Close", "-command", *destroy});
    tk.call({"pack", close, "-side", "right"});
    center_dialog(win);
}

// ---------------------------------------------------------------------------
// Dialog helpers

void QuorvaneApp::center_dialog(const tk::Widget& window) {
    core::guarded([&] { ui_tk::centre_over(tk, window, root, false); });
}

bool QuorvaneApp::focus_existing_window(const std::optional<tk::Widget>& window) {
    if (!window) return false;
    try {
        if (!tk.exists(*window)) return false;
        tk.call({"wm", "deiconify", *window});
        tk.call({"raise", *window});
        tk.call({"focus", "-force", *window});
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace app
