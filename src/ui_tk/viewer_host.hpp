// What the solution viewer needs of the window that opens it: the main
// window implements it, tests implement it with a fixed document.
//
//     class Host : public ui_tk::ViewerHost { ... };
//     auto viewer = ui_tk::show(host);   // host.keep_viewer(viewer) is called
//
// The viewer keeps a reference to its host, so the host outlives every
// viewer it opened (the main window holds its viewer and closes it first).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/value.hpp"
#include "engine/types.hpp"
#include "model/structure.hpp"
#include "platform/tk/bridge.hpp"
#include "solution/schema.hpp"
#include "solver/result.hpp"

namespace ui_tk {

class SolutionViewer;

class ViewerHost {
public:
    virtual ~ViewerHost() = default;
    virtual platform::tk::Interp& interp() = 0;
    virtual platform::tk::Widget root_window() const = 0;
    // The worked solution on show (the main window's current document).
    virtual solution::schema::DocumentPtr document() = 0;
    // The document rebuilt in another audience mode, which becomes the
    // current one; throws on failure.
    virtual solution::schema::DocumentPtr rebuild_document(std::string_view mode) = 0;
    // The same split for a worker thread: called on the interface thread,
    // it gives a function that builds the document in `mode` from what the
    // host holds now (immutable), callable on any thread; the viewer hands
    // the built document back through adopt_document, on the interface
    // thread.  An empty function (the default) makes the viewer call
    // rebuild_document instead.  Throws when nothing can be built.
    virtual std::function<solution::schema::DocumentPtr()> document_maker(std::string_view /*mode*/) { return {}; }
    virtual void adopt_document(std::string_view /*mode*/, const solution::schema::DocumentPtr& /*doc*/) {}
    // The main window's status line.
    virtual void update_status(std::string_view text) = 0;
    // Why the solution no longer matches the drawing, or none.
    virtual std::optional<std::string> solution_stale_message() { return std::nullopt; }
    // The analysis method's notes shown over the tabs.
    virtual std::vector<std::string> method_notes() { return {}; }
    // What the worked solution was built from (each null when not held);
    // the Practice tab asks its questions of these.
    virtual model::structure::ModelPtr held_model() { return nullptr; }
    virtual engine::types::ClassificationPtr held_classification() { return nullptr; }
    virtual solver::result::AnalysisResultPtr held_result() { return nullptr; }
    // The main window's display units as the preferences spell them: "SI",
    // or "EN" for US customary.
    virtual std::string unit_code() { return "SI"; }
    // The save-file question of an export: `options` are those of the
    // toolkit's save dialog (a map: "parent", "defaultextension",
    // "filetypes" as a list of (name, pattern) pairs, "initialdir" ...).
    // Returns the chosen path, empty when cancelled.  By default the
    // toolkit's save dialog on interp().
    virtual std::string ask_save_path(const core::Value& options);
    // `show` hands every new viewer over here: the host keeps it as its
    // current viewer (replacing the one before).
    virtual void keep_viewer(const std::shared_ptr<SolutionViewer>& /*viewer*/) {}
    // The viewer's window has gone: a host that keeps `viewer` lets go of
    // it.  Called from the window's destruction, never from one of the
    // viewer's own callbacks, so the viewer may be freed here.
    virtual void viewer_closed(const SolutionViewer& /*viewer*/) {}

    // Expires when the host is destroyed: a viewer whose window outlives
    // its host (the program's end) then no longer calls it.
    std::weak_ptr<const void> lifetime() const { return life_; }

private:
    std::shared_ptr<const int> life_ = std::make_shared<const int>(0);
};

}  // namespace ui_tk
