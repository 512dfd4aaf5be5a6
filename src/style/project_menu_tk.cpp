#include "style/project_menu_tk.hpp"

#include <memory>
#include <utility>
#include <vector>

#include "app/project_io.hpp"
#include "core/errors.hpp"
#include "core/numtext.hpp"
#include "style/controls_tk.hpp"
#include "style/ribbon_state_tk.hpp"

namespace style::project_menu {

namespace tk = platform::tk;
using app::QuorvaneApp;
using ribbon_pages::guarded;
using ribbon_pages::keep_command;

namespace {

struct MenuState {
    ProjectMenuView view;
    std::vector<tk::Command> recent_commands;  // the entries of the last fill
    tk::Command fill;
    // A change of the recent list fills the submenu again once the event
    // loop is idle: the submenu may be on screen (a posted menu stays up
    // when the pointer clicks elsewhere), and the change may come from one
    // of its own entries, whose command must not go while it runs.
    std::shared_ptr<void> recent_listener;
    tk::Timer refill;
};

MenuState* menu_state(QuorvaneApp& app) {
    return static_cast<MenuState*>(ribbon_pages::ribbon_state(app).project_menu.get());
}

std::string_view colour(const ::style::theme::ChromePalette& colors, std::string_view key) {
    for (const auto& e : colors)
        if (e.key == key) return e.value;
    throw core::KeyError(std::string(key));
}

void menu_look(tk::Interp& t, const tk::Widget& menu) {
    t.call({"menu", menu, "-tearoff", 0, "-bg", "#f8f2f2", "-fg", "#111", "-activebackground", "#e7d1d1",
            "-activeforeground", "#000"});
}

}  // namespace

std::string recent_label(std::size_t number, std::string_view path) {
    const std::size_t cut = path.find_last_of("/\\");
    const std::string_view name = cut == std::string_view::npos ? path : path.substr(cut + 1);
    return core::num::integer(static_cast<long long>(number)) + "  " + std::string(name) + "   (" + std::string(path) +
           ")";
}

void fill_recent(QuorvaneApp& app) {
    MenuState* s = menu_state(app);
    if (s == nullptr) return;
    tk::Interp& t = app.tk;
    const tk::Widget menu = s->view.recent;
    t.call({menu, "delete", 0, "end"});
    s->recent_commands.clear();
    const std::vector<std::string> paths = app::project_io::recent_files();
    if (paths.empty()) {
        t.call({menu, "add", "command", "-label", NO_RECENT, "-state", "disabled"});
    }
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const std::string path = paths[i];
        s->recent_commands.push_back(t.command([&app, path] { app.open_recent_model(path); }));
        t.call({menu, "add", "command", "-label", recent_label(i + 1, path), "-command", s->recent_commands.back()});
    }
    t.call({menu, "add", "separator"});
    s->recent_commands.push_back(t.command([] { app::project_io::clear_recent(); }));
    t.call({menu, "add", "command", "-label", "Clear Recent", "-command", s->recent_commands.back()});
}

void export_solution(QuorvaneApp& app, const std::string& kind) {
    if (!app.analysis.v1_viewer || !app.analysis.v1_document) {
        app.update_status(EXPORT_NEEDS_ANALYSIS);
        return;
    }
    if (app.hooks.ribbon_commands.export_solution) {
        app.hooks.ribbon_commands.export_solution(app, kind);
    } else {
        app.todo();
    }
}

tk::Widget build_project_menu(QuorvaneApp& app, const tk::Widget& parent, const ::style::theme::ChromePalette& colors) {
    tk::Interp& t = app.tk;
    auto state = std::make_shared<MenuState>();
    ribbon_pages::ribbon_state(app).project_menu = state;
    const tk::Widget button = parent.child("project");
    t.call({"menubutton", button, "-text", "Project", "-bg", colour(colors, "MAROON_BG"), "-fg",
            colour(colors, "FG_LIGHT"), "-activebackground", colour(colors, "MAROON_BG_2"), "-activeforeground",
            colour(colors, "FG_LIGHT"), "-padx", 16, "-pady", 7, "-relief", "flat", "-bd", 0, "-highlightthickness", 0,
            "-font", controls::tk_font("Segoe UI", 10, true)});
    const tk::Widget menu = button.child("menu");
    menu_look(t, menu);
    guarded([&] { t.call({menu, "configure", "-cursor", "hand2"}); });
    const tk::Widget recent = menu.child("recent");
    menu_look(t, recent);
    state->fill = t.command([&app] { fill_recent(app); });
    t.call({recent, "configure", "-postcommand", state->fill});
    std::weak_ptr<MenuState> weak_state = state;
    state->recent_listener = app::project_io::on_recent_change([&app, weak_state] {
        if (auto s = weak_state.lock()) s->refill = app.tk.after_idle([&app] { fill_recent(app); });
    });
    const tk::Widget exports = menu.child("export");
    menu_look(t, exports);

    auto add = [&](const tk::Widget& m, const char* label, std::function<void()> fn, const char* accel = nullptr) {
        std::vector<tk::Obj> words = {m, "add", "command", "-label", label, "-command", keep_command(t, m, std::move(fn))};
        if (accel != nullptr) {
            words.emplace_back("-accelerator");
            words.emplace_back(accel);
        }
        t.call(words);
    };
    add(menu, "New", [&app] { app.new_model(); }, "Ctrl+N");
    add(menu, "Open\u2026", [&app] { app.open_model(); }, "Ctrl+O");
    t.call({menu, "add", "cascade", "-label", "Open Recent", "-menu", recent});
    t.call({menu, "add", "separator"});
    add(menu, "Save", [&app] { app.save_model(); }, "Ctrl+S");
    add(menu, "Save As\u2026", [&app] { app.save_model_as(); }, "Ctrl+Shift+S");
    add(menu, "Project Properties\u2026", [&app] { app.project_properties(); });
    t.call({menu, "add", "separator"});
    t.call({menu, "add", "cascade", "-label", "Export", "-menu", exports});
    add(menu, "Print Solution\u2026", [&app] { app.print_solution(); }, "Ctrl+P");
    t.call({menu, "add", "separator"});
    add(menu, "Exit", [&app] {
        if (app.hooks.project.request_exit) {
            app.request_exit();
        } else {
            app::standin::request_exit(app);
        }
    });

    add(exports, "Solution Report (Word)\u2026", [&app] { export_solution(app, "docx"); });
    add(exports, "Solution Report (PDF)\u2026", [&app] { export_solution(app, "pdf"); });
    add(exports, "Results Workbook (Excel)\u2026", [&app] { export_solution(app, "xlsx"); });
    t.call({exports, "add", "separator"});
    add(exports, "CAD Drawing (DXF)\u2026", [&app] { app.export_results(); });

    t.call({button, "configure", "-menu", menu});
    state->view = ProjectMenuView{button, menu, recent, exports};
    return menu;
}

std::optional<ProjectMenuView> project_menu_view(QuorvaneApp& app) {
    MenuState* s = menu_state(app);
    if (s == nullptr) return std::nullopt;
    return s->view;
}

}  // namespace style::project_menu
