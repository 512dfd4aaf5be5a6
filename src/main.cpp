// Program entry: the root window, the splash while the main window is
// built, the error reporting, the main window with its resize and close
// handlers, the project and update timers, the project named on the
// command line, then the event loop until the window is closed.  Exit
// status 0 after the window is closed, 1 when an error ends start-up.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/analysis_request.hpp"
#include "app/app.hpp"
#include "app/combination_commands_tk.hpp"
#include "app/entry.hpp"
#include "app/lateral_dialogs.hpp"
#include "app/older_solution_window_tk.hpp"
#include "app/load_commands_tk.hpp"
#include "app/predefined_commands_tk.hpp"
#include "app/property_assignment_tk.hpp"
#include "app/solution_view.hpp"
#include "draw/editing_tk.hpp"
#include "draw/tools_tk.hpp"
#include "draw/view_tk.hpp"
#include "platform/os/os.hpp"
#include "platform/tk/bridge.hpp"
#include "mathtex/fonts.hpp"
#include "results/exporters/export_dxf_tk.hpp"
#include "style/ribbons_tk.hpp"
#include "style/update_check_tk.hpp"
#include "style/window_chrome_tk.hpp"
#include "ui_tk/solution_viewer_tk.hpp"
#include "ui_tk/splash.hpp"
#include "utils/applog.hpp"
#include "utils/applog_tk.hpp"
#include "ui_tk/project_actions.hpp"
#include "ui_tk/method_dialog.hpp"
#include "results/solution_export_hooks.hpp"
#include "results/analysis_workbook.hpp"
#include "app/commands.hpp"

namespace tk = platform::tk;

int main(int argc, char** argv) {
    // 1-2. Windows identity and DPI (nothing elsewhere).
    platform::os::set_app_user_model_id(L"Talvenor.Quorvane");
    platform::os::declare_system_dpi_aware();
    try {
        // 3.
        tk::Interp interp("quorvane");
        const tk::Widget root = interp.root();

        // 4. Icon, hidden root, splash: one guarded block.
        std::optional<ui_tk::Splash> splash;
        try {
            ui_tk::set_app_icon(interp);
            interp.call({"wm", "withdraw", root});
            splash.emplace(interp);
        } catch (const std::exception&) {
            splash.reset();
        }

        // 5. Log and error reporting; a fallback report if that fails.
        std::shared_ptr<utils::applog::TkErrorBoxHost> error_host;
        try {
            error_host = utils::applog::install(interp);
        } catch (const std::exception&) {
            try {
                interp.set_callback_error_handler([](std::exception_ptr exc) {
                    std::cout << "\n--- Tk callback error ---" << std::endl;
                    std::cerr << utils::applog::format_exception(exc) << std::flush;
                });
            } catch (const std::exception&) {
                // The bridge's default report stays.
            }
        }

        // The typesetter's shipped fonts, before anything is drawn; a missing
        // regular DejaVu file stops the start with a message naming it.
        mathtex::register_bundled_fonts();

        // The older results' workbook export.
        app::commands::set_workbook_exporter([](const core::Value& results, const std::string& destination) {
            results::analysis_workbook::export_workbook(results, destination);
        });

        // 6. The main window; the splash closes and the root shows either way.
        std::unique_ptr<app::QuorvaneApp> window;
        std::exception_ptr failed;
        try {
            app::Hooks hooks = app::standard_hooks();
            style::style::install_chrome_hooks(hooks);
            style::style::install_ribbon_hooks(hooks);
            app::lateral::install_lateral_hooks(hooks);
            draw::install_draw_hooks(hooks);
            draw::install_tool_hooks(hooks);
            draw::install_editing_hooks(hooks);
            // After the tools: the load commands fill the tools' load slots.
            app::install_load_hooks(hooks);
            app::install_property_hooks(hooks);
            // After the chrome's side panels: the section and material buttons.
            app::install_property_panel_slots(hooks);
            ui_tk::project_actions::install_project_hooks(hooks);
            results::exporters::install_export_hooks(hooks);
            app::install_viewer_hooks(hooks);
            results::solution_export::install_solution_export_hooks(hooks);
            ui_tk::method_dialog::install_method_dialog_hooks(hooks);
            // After the method dialog's install: replaces its provisional analysis command.
            app::analysis::install_analysis_request_hooks(hooks);
            // After the analysis request: wraps F5 with the check that the
            // shown combination or live-load case is not out of date.
            app::install_combination_hooks(hooks);
            // The manual and the quiet update check.
            style::update_check::install_update_hooks(hooks);
            // The predefined structures' commands, their click placement and the wizard.
            app::predefined::install_predefined_hooks(hooks);
            // The older result path's "Detailed Solution" window.
            app::install_older_solution_window();
            window = std::make_unique<app::QuorvaneApp>(interp, std::move(hooks));
        } catch (...) {
            failed = std::current_exception();
        }
        if (splash) splash->finish();
        splash.reset();
        interp.call({"wm", "deiconify", root});
        if (failed) std::rethrow_exception(failed);
        app::QuorvaneApp& app = *window;

        // 7. Every size change of the canvas redraws at once.
        const tk::Binding on_resize = draw::bind_canvas_resize(app);
        // 8. The close box asks the main window.
        tk::Command close = interp.command([&app] { app.request_exit(); });
        interp.call({"wm", "protocol", root, "WM_DELETE_WINDOW", close});
        // 9-10.
        try {
            if (app.hooks.project.start_timers) app.hooks.project.start_timers(app);
        } catch (const std::exception&) {
        }
        try {
            if (app.hooks.update.schedule_auto_check) app.hooks.update.schedule_auto_check(app);
        } catch (const std::exception&) {
        }
        // 11.
        app::open_argv_project(app, std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
        // 12.
        interp.mainloop();
        // Page layouts still running end before fonts and Cairo go away.
        const bool workers_ended = ui_tk::shutdown_layout_workers();
        window.reset();
        if (!workers_ended) {
            // A worker still paints: the process ends without destroying the
            // static objects (fonts, palette, caches) it may be using.
            utils::applog::warning("Page layouts were still running at exit");
            std::cout.flush();
            std::cerr.flush();
            std::fflush(nullptr);
            std::quick_exit(0);
        }
        return 0;
    } catch (const std::exception&) {
        // Logged and printed on the standard error stream.
        utils::applog::report_uncaught(std::current_exception());
        return 1;
    }
}
