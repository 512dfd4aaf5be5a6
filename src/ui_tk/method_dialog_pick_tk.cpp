// Section-cut picking: the method dialog steps aside while the student
// clicks the members a cut crosses on the drafting canvas.
//
// The pick takes the canvas's left button and the main window's Enter and
// Escape through the window's event overrides (app.overrides): pushed when
// the pick starts, popped when it ends, so whatever handled those events
// before handles them again afterwards.  One pick runs per window; starting
// another, or opening a method dialog, abandons the running one first.
#include <climits>
#include <exception>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "app/app.hpp"
#include "draw/hit_test.hpp"
#include "draw/view_tk.hpp"
#include "ui_tk/method_dialog.hpp"
#include "ui_tk/method_dialog_detail.hpp"

namespace ui_tk::method_dialog {

namespace tk = platform::tk;

namespace {

struct Pick {
    app::QuorvaneApp* app = nullptr;
    std::function<void(const std::vector<int>&)> done;
    std::function<void()> cancel;
    std::vector<int> picked;  // click order, no repeats, at most three
    std::vector<app::EventOverrides::Token> tokens;
    bool active = true;
    // The analysis workspace covered the drawing when the pick began: the
    // drawing is shown for the pick and the analysis comes back after it.
    bool analysis_shown = false;
};
using PickPtr = std::shared_ptr<Pick>;

// The running pick of each window.  An entry goes when its pick ends; the
// returned `finish` holds its pick weakly, so a finished pick is freed.
std::map<const app::QuorvaneApp*, PickPtr>& running() {
    static std::map<const app::QuorvaneApp*, PickPtr> picks;
    return picks;
}

PickPtr running_pick(const app::QuorvaneApp& app) {
    auto it = running().find(&app);
    return it == running().end() ? nullptr : it->second;
}

bool finish(const PickPtr& pick, bool ok) {
    if (!pick->active) return true;
    pick->active = false;
    app::QuorvaneApp& app = *pick->app;
    for (const app::EventOverrides::Token token : pick->tokens) app.overrides.pop(token);
    auto it = running().find(&app);
    if (it != running().end() && it->second == pick) running().erase(it);
    // The window's Escape action with no event: clears the highlight of the
    // picked members (or cancels a pending load placement).
    try {
        if (app.hooks.editing.on_escape) app.hooks.editing.on_escape(app, tk::Event{});
    } catch (const std::exception&) {
        // The pick ends all the same.
    }
    if (pick->analysis_shown && app.installed.show_analysis_workspace) {
        try {
            app.installed.show_analysis_workspace();
        } catch (const std::exception&) {
            // The drawing stays in view.
        }
    }
    if (ok) {
        if (pick->done) pick->done(pick->picked);
    } else if (pick->cancel) {
        pick->cancel();
    }
    return true;
}

bool click(const PickPtr& pick, const tk::Event& e) {
    if (!pick->active) return true;
    app::QuorvaneApp& app = *pick->app;
    std::optional<int> id;
    try {
        const auto hit = draw::find_member_near_canvas(draw::store(app), app.view, e.x, e.y);
        if (hit && hit->id >= INT_MIN && hit->id <= INT_MAX) id = static_cast<int>(hit->id);
    } catch (const std::exception&) {
        return true;
    }
    if (!id || !add_cut_member(pick->picked, *id)) return true;
    try {
        draw::store(app).sel_members = std::set<draw::Id>(pick->picked.begin(), pick->picked.end());
        if (app.hooks.view.redraw) app.hooks.view.redraw(app);
    } catch (const std::exception&) {
        // Picked without the highlight.
    }
    return true;
}

}  // namespace

bool cut_pick_active(app::QuorvaneApp& app) {
    const PickPtr pick = running_pick(app);
    return pick && pick->active;
}

bool finish_cut_pick(app::QuorvaneApp& app, bool ok) {
    const PickPtr pick = running_pick(app);
    return pick ? finish(pick, ok) : true;
}

std::function<bool(bool)> start_cut_pick(app::QuorvaneApp& app, std::function<void(const std::vector<int>&)> done,
                                         std::function<void()> cancel) {
    finish_cut_pick(app, false);
    auto pick = std::make_shared<Pick>();
    pick->app = &app;
    pick->done = std::move(done);
    pick->cancel = std::move(cancel);
    // The members are clicked on the drawing: where the analysis workspace
    // covers it, the drawing is shown for the pick.
    if (app.analysis.analysis_workspace_active && app.installed.show_drafting_workspace) {
        try {
            app.installed.show_drafting_workspace();
            pick->analysis_shown = true;
        } catch (const std::exception&) {
            // Picked on what is shown.
        }
    }
    try {
        app.update_status(CUT_PICK_PROMPT);
    } catch (const std::exception&) {
        // No status line.
    }
    std::weak_ptr<Pick> weak = pick;
    pick->tokens.push_back(app.overrides.push("canvas", "<Button-1>", [weak](app::QuorvaneApp&, const tk::Event& e) {
        const PickPtr p = weak.lock();
        return p ? click(p, e) : false;
    }));
    pick->tokens.push_back(app.overrides.push("root", "<Return>", [weak](app::QuorvaneApp&, const tk::Event&) {
        const PickPtr p = weak.lock();
        return p ? finish(p, true) : false;
    }));
    pick->tokens.push_back(app.overrides.push("root", "<Escape>", [weak](app::QuorvaneApp&, const tk::Event&) {
        const PickPtr p = weak.lock();
        return p ? finish(p, false) : false;
    }));
    running()[&app] = pick;
    try {
        if (app.canvas) app.tk.call({"focus", "-force", *app.canvas});
    } catch (const std::exception&) {
        // Enter and Escape still reach the main window once it has the focus.
    }
    return [weak](bool ok) {
        const PickPtr p = weak.lock();
        return p ? finish(p, ok) : true;
    };
}

// ---------------------------------------------------------------------------
// The dialog's side

void return_to_dialog(const StatePtr& state) {
    if (!state->live_dialog()) return;
    tk::Interp& tk = state->app->tk;
    const tk::Widget win = state->win;
    try {
        tk.call({"wm", "deiconify", win});
        tk.call({"focus", win});
    } catch (const tk::TclError&) {
        // Shown by the window manager's own time.
    }
    try {
        tk.call({"grab", "set", win});
    } catch (const tk::TclError&) {
        // Not mapped yet (X11): take the grab once it is.
        std::weak_ptr<MethodDialogState> weak = state;
        state->map_grab = tk.bind(
            win, "<Map>",
            [weak](const tk::Event& e) {
                const StatePtr s = weak.lock();
                if (!s || e.widget != s->win.path()) return;
                if (s->live_dialog()) {
                    try {
                        s->app->tk.call({"grab", "set", s->win});
                    } catch (const tk::TclError&) {
                        // Another application holds a global grab.
                    }
                }
                s->map_grab.reset();  // one shot; nothing runs after this
            },
            true);
    }
}

void pick_cut(const StatePtr& state) {
    if (!state->live_dialog()) return;
    app::QuorvaneApp& app = *state->app;
    try {
        app.tk.call({"grab", "release", state->win});
    } catch (const tk::TclError&) {
        // No grab to give up.
    }
    try {
        app.tk.call({"wm", "withdraw", state->win});
    } catch (const tk::TclError&) {
        // Stays on screen.
    }
    start_cut_pick(
        app,
        [state](const std::vector<int>& picked) {
            // A dialog closed or replaced meanwhile takes no cut.
            if (!state->live_dialog()) return;
            state->cut_members.assign(picked.begin(), picked.end());
            return_to_dialog(state);
            refresh(state);
        },
        [state] { return_to_dialog(state); });
}

}  // namespace ui_tk::method_dialog
