// The analysis request's links to its neighbours in the program: the
// analysis model of the drawing, the model bridge and the method and
// classification dialogs, and the worked-solution viewer.
#include "app/analysis_model.hpp"
#include "app/analysis_request.hpp"
#include "app/app.hpp"
#include "app/solution_view.hpp"
#include "ui_tk/bridge.hpp"
#include "ui_tk/method_dialog.hpp"
#include "ui_tk/solution_viewer_tk.hpp"

namespace app::analysis {

void install_analysis_request_hooks(Hooks& hooks) {
    detail::Links& links = detail::links();
    links.analysis_model = [](QuorvaneApp& app) { return app::analysis_model(app); };
    links.truss_scope_in_force = [](QuorvaneApp& app) { return app::truss_analysis_scope(app).is_scope; };
    links.member_types = [](QuorvaneApp& app, bool is_truss_scope) {
        return app::analysis_member_types(app.dg.get(), is_truss_scope);
    };
    links.build_structural_model = [](QuorvaneApp& app) { return ui_tk::bridge::build_structural_model(app); };
    links.open_method_dialog = [](QuorvaneApp& app) { ui_tk::method_dialog::open_method_dialog(app); };
    links.run_active = [](QuorvaneApp& app) { return ui_tk::method_dialog::run_active(app); };
    links.open_classification_dialog = [](QuorvaneApp& app, const std::vector<std::string>& notes) {
        ui_tk::method_dialog::open_classification_dialog(app, nullptr, nullptr, notes);
    };
    links.show_viewer = [](QuorvaneApp& app, std::optional<platform::tk::Widget> parent) {
        app::show_solution(app, std::move(parent));
    };
    links.viewer_frame = [](QuorvaneApp& app) -> std::optional<platform::tk::Widget> {
        if (!app.analysis.v1_viewer) return std::nullopt;
        return app.analysis.v1_viewer->frame;
    };
    links.remember_reading_place = [](QuorvaneApp& app) { app::remember_reading_place(app); };
    fill_analysis_request_hooks(hooks);
}

}  // namespace app::analysis
