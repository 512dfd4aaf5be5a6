// The undo history of the main window: one linear list of edits, newest
// last, at most draw::UNDO_CAPACITY entries; Ctrl+Z takes back the newest.
// There is no redo.  UI thread only.
#pragma once

#include <functional>
#include <string>

namespace app {

class QuorvaneApp;

// Records an edit that has been made: `undo` puts back what it changed.
// Drops the oldest entry beyond the capacity, then notifies model-change
// listeners (an error there is ignored).  Writes no status.
void push_undo(QuorvaneApp& app, std::string label, std::function<void()> undo);

// Takes back the newest entry: "Nothing to undo", "Undid: <label>", or
// "Undo failed" when its action throws (the entry is gone either way).
void undo_last(QuorvaneApp& app);

// Forgets every entry (a project was replaced).  No status, no notification.
void clear_undo(QuorvaneApp& app);

}  // namespace app
