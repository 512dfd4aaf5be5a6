// The main window as the solution viewer's host: what the viewer reads of
// the held analysis, and the viewer slots of the hooks table.
#include <algorithm>
#include <cstddef>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "app/app.hpp"
#include "app/commands.hpp"
#include "app/solution_view.hpp"
#include "core/errors.hpp"
#include "ui_tk/solution_viewer_tk.hpp"

namespace app {

namespace tk = platform::tk;

namespace {

// How often a new viewer is looked at while its pages are laid out: its
// first pages are shown at the width-fitting zoom for no longer than this.
constexpr int PLACE_CHECK_MS = 20;

bool pages_placed(const ui_tk::SolutionViewer& v) {
    return v.pages && !v.pages->empty() && v.page_offsets.size() == v.pages->size();
}

// The reader's place in `v`, none while it shows no pages.
std::optional<ReadingPlace> reading_place(const ui_tk::SolutionViewer& v) {
    if (!v.alive() || !pages_placed(v) || !(v.zoom > 0.0)) return std::nullopt;
    try {
        if (!v.tk.exists(v.canvas)) return std::nullopt;
        const double top = v.tk.call({v.canvas, "canvasy", 0}).as_double();
        const std::vector<double> x = v.tk.call({v.canvas, "xview"}).as_doubles();
        std::size_t page = 0;
        for (std::size_t k = 0; k < v.page_offsets.size(); ++k)
            if (v.page_offsets[k].y <= top) page = k;
        return ReadingPlace{v.zoom, page, std::max(0.0, (top - v.page_offsets[page].y) / v.zoom),
                            x.empty() ? 0.0 : x.front(), v.doc};
    } catch (const tk::TclError&) {
        return std::nullopt;
    }
}

void scroll_to(ui_tk::SolutionViewer& v, const ReadingPlace& place) {
    const std::size_t k = std::min(place.page, v.page_offsets.size() - 1);
    const std::vector<double> region = v.tk.call({v.canvas, "cget", "-scrollregion"}).as_doubles();
    if (region.size() != 4 || !(region[3] > region[1])) return;
    const double y = v.page_offsets[k].y + place.below * v.zoom;
    v.tk.call({v.canvas, "yview", "moveto", (y - region[1]) / (region[3] - region[1])});
    v.tk.call({v.canvas, "xview", "moveto", place.x_fraction});
}

// Takes a new viewer to the reader's place: the zoom once its first pages
// are shown, and, where it shows the document the place was read in, the
// page as soon as it is placed (the last page when the layout ends with
// fewer); a new document opens at its start.  A reader who scrolls first,
// or a layout that ends with no pages, leaves the view as it is.  Lives as
// long as the viewer's frame.
struct PlaceFollower {
    std::weak_ptr<ui_tk::SolutionViewer> viewer;
    ReadingPlace place;
    bool same_document = false;
    bool zoomed = false;
    tk::Timer check;

    // Whether to look again.
    bool step(ui_tk::SolutionViewer& v) {
        if (!pages_placed(v)) return v.busy;
        if (!zoomed) {
            zoomed = true;
            v.set_zoom(place.zoom);
            v.flush_zoom();
        }
        if (!same_document) return false;
        if (v.tk.call({v.canvas, "canvasy", 0}).as_double() > 0.5) return false;  // the reader's own
        if (v.page_offsets.size() <= place.page && v.busy) return true;
        scroll_to(v, place);
        return false;
    }
    void next(tk::Interp& t) {
        check = t.after(PLACE_CHECK_MS, [this, &t] {
            const std::shared_ptr<ui_tk::SolutionViewer> v = viewer.lock();
            if (!v || !v->alive()) return;
            try {
                if (step(*v)) next(t);
            } catch (const tk::TclError&) {
                // The viewer keeps the view it has.
            }
        });
    }
};

}  // namespace

void remember_reading_place(QuorvaneApp& app) {
    if (app.analysis.v1_viewer) {
        if (auto place = reading_place(*app.analysis.v1_viewer)) app.workspace.reading_place = place;
    }
}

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

// A viewer that replaces another opens at the reader's zoom in it, and
// where the reader was when it shows the same document.
void QuorvaneApp::keep_viewer(const std::shared_ptr<ui_tk::SolutionViewer>& viewer) {
    std::optional<ReadingPlace> place = std::exchange(workspace.reading_place, std::nullopt);
    if (!place && analysis.v1_viewer && analysis.v1_viewer != viewer) place = reading_place(*analysis.v1_viewer);
    analysis.v1_viewer = viewer;
    if (!place || !viewer) return;
    try {
        auto follower = std::make_shared<PlaceFollower>();
        follower->viewer = viewer;
        follower->place = *place;
        const solution::schema::DocumentPtr read = place->document.lock();
        follower->same_document = read && read == viewer->doc;
        tk.keep_while_exists(viewer->frame, follower);
        follower->next(tk);
    } catch (const std::exception&) {
        // The viewer keeps the view it has.
    }
}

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
