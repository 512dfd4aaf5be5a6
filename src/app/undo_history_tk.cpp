#include "app/undo_history.hpp"

#include <exception>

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
