#include "app/model_change.hpp"

#include <algorithm>
#include <exception>
#include <memory>

#include "app/app.hpp"

namespace app {

void add_model_change_listener(QuorvaneApp& app, draw::ModelChangeListener listener) {
    auto& list = app.model_change.listeners;
    if (!list) list.emplace();
    list->push_back(std::make_shared<draw::ModelChangeListener>(std::move(listener)));
}

void add_model_change_listener(QuorvaneApp& app, std::function<void()> listener) {
    add_model_change_listener(app, draw::ModelChangeListener([listener = std::move(listener)] {
                                  listener();
                                  return draw::ListenerAnswer::Keep;
                              }));
}

void notify_model_changed(QuorvaneApp& app) {
    ++app.model_change.generation;
    app.model_change_job.cancel();
    try {
        app.model_change_job = app.tk.after(QuorvaneApp::MODEL_CHANGE_DEBOUNCE_MS,
                                            [&app] { run_model_change_listeners(app); });
    } catch (const std::exception&) {
        app.model_change_job = platform::tk::Timer();
    }
}

void run_model_change_listeners(QuorvaneApp& app) {
    auto& list = app.model_change.listeners;
    if (!list || list->empty()) return;
    // A copy: listeners added during the run are first called next time.
    const std::vector<std::shared_ptr<draw::ModelChangeListener>> snapshot = *list;
    for (const auto& listener : snapshot) {
        draw::ListenerAnswer answer = draw::ListenerAnswer::Keep;
        try {
            answer = (*listener)();
        } catch (const std::exception&) {
            log_swallowed("Model-change listener failed", true);
        }
        if (answer != draw::ListenerAnswer::Remove || !list) continue;
        auto it = std::find(list->begin(), list->end(), listener);
        if (it != list->end()) list->erase(it);
    }
}

}  // namespace app
