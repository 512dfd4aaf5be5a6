// Model-change notification: parts of the window that show something
// derived from the model register a listener; every undo push, undo and
// full redraw notifies; a burst of notifications runs the listeners once,
// QuorvaneApp::MODEL_CHANGE_DEBOUNCE_MS after the last one.  A listener
// answering Remove is unregistered; one that throws is logged and kept.
// UI thread only.
#pragma once

#include <functional>

#include "draw/view_state.hpp"

namespace app {

class QuorvaneApp;

void add_model_change_listener(QuorvaneApp& app, draw::ModelChangeListener listener);
// A listener that always stays.
void add_model_change_listener(QuorvaneApp& app, std::function<void()> listener);
// (Re)starts the wait before the run.
void notify_model_changed(QuorvaneApp& app);
// The timer's callback: runs every listener registered when it starts.
void run_model_change_listeners(QuorvaneApp& app);

}  // namespace app
