#include "app/undo_history.hpp"

#include <exception>
#include <functional>

#include "app/app.hpp"
#include "app/model_change.hpp"

namespace app {

void push_undo(QuorvaneApp& app, std::string label, std::function<void()> undo) {
    auto& stack = app.edit.undo_stack;
    stack.push_back({std::move(label), std::move(undo)});
    if (stack.size() > draw::UNDO_CAPACITY) stack.pop_front();
    try {
        notify_model_changed(app);
    } catch (...) {
        // The entry stays; the listeners catch up with the next change.
    }
}

namespace {

// An undo may give back anything an edit took: geometry, placed loads,
// properties.  Every panel that shows them is filled again at once, so that
// none keeps showing the state before the undo (the load library would
// still call the loads of a deleted member "Not applied").
void refresh_after_undo(QuorvaneApp& app) {
    const auto& in = app.installed;
    for (const std::function<void()>* refresh :
         {&in.refresh_side_panels, &in.refresh_section_details_table, &in.refresh_material_details_table}) {
        try {
            if (*refresh) (*refresh)();
        } catch (const std::exception&) {
            // A panel that fails to fill keeps its rows; the others still refresh.
        }
    }
}

}  // namespace

void undo_last(QuorvaneApp& app) {
    auto& stack = app.edit.undo_stack;
    if (stack.empty()) {
        app.update_status("Nothing to undo");
        return;
    }
    // Removed before its action runs: a failing action is not put back.
    draw::UndoEntry entry = std::move(stack.back());
    stack.pop_back();
    try {
        if (entry.undo) entry.undo();
        refresh_after_undo(app);
        try {
            notify_model_changed(app);
        } catch (...) {
        }
        app.update_status("Undid: " + entry.label);
    } catch (const std::exception&) {
        app.update_status("Undo failed");
    }
}

void clear_undo(QuorvaneApp& app) { app.edit.undo_stack.clear(); }

}  // namespace app
