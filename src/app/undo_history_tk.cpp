#include "app/undo_history.hpp"

#include <algorithm>
#include <exception>
#include <functional>

#include "app/app.hpp"
#include "app/model_change.hpp"
#include "draw/store.hpp"

namespace app {

namespace {

// Notes the drawing's counters as the next edit starts from them.
void note_counters(QuorvaneApp& app) {
    if (!app.dg) return;
    app.edit.undo_next_node_seen = app.dg->next_node_id;
    app.edit.undo_next_member_seen = app.dg->next_member_id;
}

// Puts the counters back to where an undone edit found them: an edit that
// took an id and was taken back leaves the counter, and so the saved
// drawing, as before it.  Never at or below an id still in the drawing.
void restore_counters(QuorvaneApp& app, const draw::UndoEntry& entry) {
    if (!app.dg) return;
    draw::DrawingStore& dg = *app.dg;
    draw::Id max_node = 0, max_member = 0;
    for (const auto& n : dg.nodes) max_node = std::max(max_node, n.id);
    for (const auto& m : dg.members) max_member = std::max(max_member, m.id);
    if (entry.next_node_before > 0 && entry.next_node_before < dg.next_node_id)
        dg.next_node_id = std::max(entry.next_node_before, max_node + 1);
    if (entry.next_member_before > 0 && entry.next_member_before < dg.next_member_id)
        dg.next_member_id = std::max(entry.next_member_before, max_member + 1);
}

}  // namespace

void push_undo(QuorvaneApp& app, std::string label, std::function<void()> undo) {
    auto& stack = app.edit.undo_stack;
    stack.push_back({std::move(label), std::move(undo), app.edit.undo_next_node_seen,
                     app.edit.undo_next_member_seen});
    note_counters(app);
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
        restore_counters(app, entry);
        note_counters(app);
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

void clear_undo(QuorvaneApp& app) {
    app.edit.undo_stack.clear();
    note_counters(app);
}

}  // namespace app
