// The main window as the solution viewer's host: what the viewer reads of
// the held analysis, and the viewer slots of the hooks table.
#include "app/app.hpp"
#include "app/commands.hpp"
#include "app/solution_view.hpp"
#include "core/errors.hpp"
#include "ui_tk/solution_viewer_tk.hpp"

namespace app {

solution::schema::DocumentPtr QuorvaneApp::document() { return analysis.v1_document; }

// The new mode is kept first, so later runs build in it even when this
// build fails; the held document changes only on success.
solution::schema::DocumentPtr QuorvaneApp::rebuild_document(std::string_view mode) {
    analysis.v1_mode = std::string(mode);
    if (!analysis.v1_model || !analysis.v1_result) throw core::ValueError("No analysis result is held.");
    auto doc = commands::build_solution(*analysis.v1_model, *analysis.v1_result, mode, analysis.v1_cls);
    analysis.v1_document = doc;
    return doc;
}

// As rebuild_document, the build itself on the caller's worker: the new
// mode is kept now, the document when it comes back in that mode.
std::function<solution::schema::DocumentPtr()> QuorvaneApp::document_maker(std::string_view mode) {
    analysis.v1_mode = std::string(mode);
    if (!analysis.v1_model || !analysis.v1_result) throw core::ValueError("No analysis result is held.");
    return [model = analysis.v1_model, result = analysis.v1_result, cls = analysis.v1_cls, m = std::string(mode)] {
        return commands::build_solution(*model, *result, m, cls);
    };
}

void QuorvaneApp::adopt_document(std::string_view mode, const solution::schema::DocumentPtr& doc) {
    if (doc && analysis.v1_mode == mode) analysis.v1_document = doc;
}

std::optional<std::string> QuorvaneApp::solution_stale_message() {
    if (!hooks.analysis.solution_stale_message) return std::nullopt;
    return hooks.analysis.solution_stale_message(*this);
}

std::vector<std::string> QuorvaneApp::method_notes() {
    if (!analysis.v1_result) return {};
    return ui_tk::solution_viewer::method_notes(analysis.v1_result->record);
}

void QuorvaneApp::keep_viewer(const std::shared_ptr<ui_tk::SolutionViewer>& viewer) { analysis.v1_viewer = viewer; }

void QuorvaneApp::viewer_closed(const ui_tk::SolutionViewer& viewer) {
    if (analysis.v1_viewer.get() == &viewer) analysis.v1_viewer.reset();
}

std::shared_ptr<ui_tk::SolutionViewer> show_solution(QuorvaneApp& app, std::optional<platform::tk::Widget> parent) {
    if (!app.analysis.v1_document) throw core::ValueError("No worked solution is held.");
    return ui_tk::show(app, std::move(parent));
}

void install_viewer_hooks(Hooks& hooks) {
    // After a Settings change: the practice-first lock and the look follow
    // the saved preferences.
    hooks.viewer.refresh_appearance = [](QuorvaneApp& app) {
        const std::shared_ptr<ui_tk::SolutionViewer> viewer = app.analysis.v1_viewer;
        if (!viewer || !viewer->alive()) return;
        viewer->apply_practice_first();
        viewer->refresh_appearance();
    };
}

}  // namespace app
