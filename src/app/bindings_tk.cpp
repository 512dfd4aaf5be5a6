// The main window's mouse and keyboard bindings, the text-field guard and
// the Esc closing of dialogs.
#include <cstring>
#include <optional>
#include <exception>

#include "app/app.hpp"
#include "app/undo_history.hpp"

namespace app {

namespace tk = platform::tk;

namespace {

// Control bit of an event's modifier state.
constexpr int CONTROL_MASK = 4;

bool class_in(tk::Interp& interp, std::string_view widget, std::initializer_list<const char*> classes) {
    if (widget.empty()) return false;
    try {
        const tk::Widget w{std::string(widget)};
        if (!interp.exists(w)) return false;
        const std::string cls = interp.call({"winfo", "class", w}).str();
        for (const char* c : classes) {
            if (cls == c) return true;
        }
    } catch (const std::exception&) {
    }
    return false;
}

// Whether a window other than the main one holds the input (a grab): a
// modal dialog, a file chooser or a question is up.
bool modal_dialog_up(tk::Interp& interp, const tk::Widget& root) {
    try {
        const std::string holder = interp.call({"grab", "current"}).str();
        return !holder.empty() && holder != root.path();
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

bool QuorvaneApp::is_text_widget(std::string_view widget) {
    return class_in(tk, widget, {"Entry", "Text", "TEntry", "TCombobox", "Spinbox", "TSpinbox"});
}

bool QuorvaneApp::close_dialog_on_escape(std::string_view widget) {
    tk::Widget top;
    try {
        if (widget.empty()) return false;
        top = tk::Widget(tk.call({"winfo", "toplevel", tk::Widget(std::string(widget))}).str());
    } catch (const std::exception&) {
        return false;
    }
    try {
        // winfo toplevel names a top-level window; the main window is not closed here.
        if (top.path().empty() || top == root) return false;
        if (!tk.exists(top)) return true;
        if (tk.call({"wm", "overrideredirect", top}).as_bool()) return false;
        const std::string title = tk.call({"wm", "title", top}).str();
        if (title.rfind("Calculation", 0) == 0) return false;
        const std::string handler = tk.call({"wm", "protocol", top, "WM_DELETE_WINDOW"}).str();
        if (!handler.empty()) {
            tk.call({"uplevel", "#0", handler});
        } else {
            tk.call({"destroy", top});
        }
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool QuorvaneApp::on_toggle_snap_shortcut() {
    if (hooks.view.toggle_snap) {
        hooks.view.toggle_snap(*this, std::nullopt);
    } else {
        todo();
    }
    return true;
}

bool QuorvaneApp::on_offset_shortcut(const tk::Event& event) {
    if (class_in(tk, event.widget, {"Entry", "Text", "TEntry", "TCombobox"})) return false;
    if (hooks.editing.offset_selected_geometry) {
        hooks.editing.offset_selected_geometry(*this);
    } else {
        todo();
    }
    return true;
}

bool QuorvaneApp::on_create_section_shortcut(const tk::Event& event) {
    if (class_in(tk, event.widget, {"Entry", "Text", "TEntry", "TCombobox"})) return false;
    if ((event.state & CONTROL_MASK) != 0) return false;
    if (hooks.sections.open_section_dialog) {
        hooks.sections.open_section_dialog(*this, std::nullopt);
    } else {
        todo();
    }
    return true;
}

EventOverrides::Token EventOverrides::push(std::string target, std::string sequence, EventHandler handler) {
    const Token token = next_++;
    entries_.push_back(Entry{token, std::move(target), std::move(sequence), std::move(handler)});
    return token;
}

void EventOverrides::pop(Token token) {
    std::erase_if(entries_, [token](const Entry& e) { return e.token == token; });
}

std::optional<bool> EventOverrides::dispatch(QuorvaneApp& app, std::string_view target, std::string_view sequence,
                                             const tk::Event& event) const {
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
        if (it->target != target || it->sequence != sequence || !it->handler) continue;
        // A copy: the handler may pop itself.
        const EventHandler handler = it->handler;
        return handler(app, event);
    }
    return std::nullopt;
}

void QuorvaneApp::toggle_developer_mode() {
    const std::string mode = analysis.v1_mode_or_default() == "developer" ? "student" : "developer";
    analysis.v1_mode = mode;
    update_status("Solution mode: " + mode);
}

void QuorvaneApp::undo_shortcut() { undo_last(*this); }

void QuorvaneApp::redo_shortcut() { update_status(NO_REDO_STATUS); }

void QuorvaneApp::select_all_text(std::string_view widget) {
    try {
        const tk::Widget w{std::string(widget)};
        if (class_in(tk, widget, {"Text"})) {
            tk.call({w, "tag", "add", "sel", "1.0", "end-1c"});
            tk.call({w, "mark", "set", "insert", "end-1c"});
        } else {
            tk.call({w, "selection", "range", 0, "end"});
            tk.call({w, "icursor", "end"});
        }
    } catch (const std::exception&) {
        // A field that takes no selection keeps the key's own handling.
    }
}

void QuorvaneApp::bind_events() {
    if (!canvas) return;
    const tk::Widget c = *canvas;
    const tk::Obj all("all");

    auto on = [this](const tk::Obj& tag, std::string_view seq, tk::BreakFn fn) {
        bindings_.push_back(tk.bind_break(tag, seq, std::move(fn)));
    };
    // A handler of another subsystem; the event goes on while its slot is empty.
    auto handler = [this](EventHandler* slot) {
        return [this, slot](const tk::Event& e) { return *slot ? (*slot)(*this, e) : false; };
    };
    // A command that steps aside in text widgets and otherwise ends the key.
    auto not_text = [this](std::function<void()> fn) {
        return [this, fn = std::move(fn)](const tk::Event& e) {
            if (is_text_widget(e.widget)) return false;
            fn();
            return true;
        };
    };
    // A command that acts whatever has the focus.
    auto always = [](std::function<void()> fn) {
        return [fn = std::move(fn)](const tk::Event&) {
            fn();
            return true;
        };
    };
    // A command that opens a dialog of its own or replaces the project waits
    // while a modal dialog holds the input.  Run inside it, a file chooser
    // opened in another's place hands its answer to both: the export under it
    // wrote its PDF over the project file just opened.
    auto unless_modal = [this](std::function<void()> fn) {
        return [this, fn = std::move(fn)](const tk::Event&) {
            if (!modal_dialog_up(tk, root)) fn();
            return true;
        };
    };
    auto command = [this](AppFn* slot) {
        return [this, slot] {
            if (*slot) {
                (*slot)(*this);
            } else {
                todo();
            }
        };
    };
    auto quiet = [this](AppFn* slot) {
        return [this, slot] {
            if (*slot) (*slot)(*this);
        };
    };

    // 1-15: the canvas's mouse.
    on(c, "<Configure>", [this](const tk::Event&) {
        if (hooks.view.request_view_redraw) hooks.view.request_view_redraw(*this);
        return false;
    });
    on(c, "<Motion>", handler(&hooks.editing.on_mouse_move));
    on(c, "<Button-1>", [this](const tk::Event& e) {
        if (auto taken = overrides.dispatch(*this, "canvas", "<Button-1>", e)) return *taken;
        return hooks.editing.on_left_click ? hooks.editing.on_left_click(*this, e) : false;
    });
    on(c, "<B1-Motion>", handler(&hooks.editing.on_left_drag));
    on(c, "<ButtonRelease-1>", handler(&hooks.editing.on_left_release));
    on(c, "<MouseWheel>", handler(&hooks.view.on_mouse_wheel));
    try {
        on(c, "<Button-4>", [this](const tk::Event& e) {
            if (hooks.view.zoom_at) hooks.view.zoom_at(*this, e.x, e.y, 1);
            return false;
        });
        on(c, "<Button-5>", [this](const tk::Event& e) {
            if (hooks.view.zoom_at) hooks.view.zoom_at(*this, e.x, e.y, -1);
            return false;
        });
    } catch (const std::exception&) {
        // Wheel buttons are optional.
    }
    on(c, "<ButtonPress-2>", handler(&hooks.view.on_pan_start));
    on(c, "<B2-Motion>", handler(&hooks.view.on_pan_move));
    on(c, "<ButtonRelease-2>", handler(&hooks.view.on_pan_end));
    on(c, "<ButtonPress-3>", handler(&hooks.editing.on_right_button));
    on(c, "<B3-Motion>", handler(&hooks.view.on_pan_move));
    on(c, "<ButtonRelease-3>", handler(&hooks.view.on_pan_end));
    on(c, "<Double-Button-1>", handler(&hooks.editing.on_canvas_double_click));

    // 16-18: one Ctrl+Z undoes one entry wherever the focus is.
    for (const char* seq : {"<Control-z>", "<Control-Z>"}) on(all, seq, not_text([this] { undo_shortcut(); }));
    for (const char* seq : {"<Control-z>", "<Control-Z>"}) on(root, seq, not_text([this] { undo_shortcut(); }));
    for (const char* seq : {"<Control-z>", "<Control-Z>"}) on(c, seq, always([this] { undo_shortcut(); }));
    // The keys other programs use for redo only say that there is none: a
    // person who presses them to take back an undo must not lose one more
    // step.  Ctrl+Shift+Z is the more specific pattern, so it wins over
    // "<Control-Z>" (which stays Ctrl+Z with Caps Lock).
    for (const char* seq : {"<Control-Shift-Z>", "<Control-Shift-z>", "<Control-y>", "<Control-Y>"}) {
        on(all, seq, not_text([this] { redo_shortcut(); }));
        on(root, seq, not_text([this] { redo_shortcut(); }));
        on(c, seq, always([this] { redo_shortcut(); }));
    }
    // 19-21.
    for (const char* seq : {"<Control-c>", "<Control-C>"}) on(all, seq, not_text(command(&hooks.editing.copy)));
    for (const char* seq : {"<Control-v>", "<Control-V>"}) on(all, seq, not_text(command(&hooks.editing.paste)));
    // In a text field Ctrl+A selects the field's text, as on every desktop;
    // elsewhere it selects the whole drawing.
    for (const char* seq : {"<Control-a>", "<Control-A>"}) {
        on(all, seq, [this, select_drawing = quiet(&hooks.drawing.select_all)](const tk::Event& e) {
            if (is_text_widget(e.widget)) {
                select_all_text(e.widget);
            } else {
                select_drawing();
            }
            return true;
        });
    }
    // Enter and Esc of the main window: only while a handler takes them over.
    for (const char* seq : {"<Return>", "<Escape>"}) {
        bindings_.push_back(tk.bind_break(
            root, seq,
            [this, seq](const tk::Event& e) { return overrides.dispatch(*this, "root", seq, e).value_or(false); },
            true));
    }
    // 22-23: Esc and Delete decide for themselves.
    on(all, "<Escape>", [this](const tk::Event& e) {
        if (hooks.editing.on_escape) return hooks.editing.on_escape(*this, e);
        return close_dialog_on_escape(e.widget);
    });
    on(all, "<Delete>", handler(&hooks.editing.on_delete_key));
    // 24-29: file and analysis commands act whatever has the focus.
    // While a modal dialog is up they wait for it.
    on(all, "<Control-n>", unless_modal([this] { new_model(); }));
    on(all, "<Control-o>", unless_modal([this] { open_model(); }));
    on(all, "<Control-s>", unless_modal([this] { save_model(); }));
    on(all, "<Control-S>", unless_modal([this] { save_model_as(); }));
    on(all, "<Control-p>", unless_modal([this] { print_solution(); }));
    on(all, "<F5>", unless_modal(command(&hooks.analysis.open_analysis_dialog)));
    // 30-33.
    on(all, "<KeyPress-f>", not_text(command(&hooks.view.fit_view)));
    on(all, "<Control-D>", always([this] { toggle_developer_mode(); }));
    on(all, "<Control-Alt-n>", [this](const tk::Event&) {
        if (hooks.drawing.toggle_node_labels) hooks.drawing.toggle_node_labels(*this);
        return false;
    });
    on(all, "<Control-Alt-m>", [this](const tk::Event&) {
        if (hooks.drawing.toggle_member_labels) hooks.drawing.toggle_member_labels(*this);
        return false;
    });
    // 34-36; the two letters that open a dialog let the key through while a
    // modal dialog is up.
    for (const char* seq : {"<KeyPress-o>", "<KeyPress-O>"}) {
        on(all, seq, [this](const tk::Event& e) { return !modal_dialog_up(tk, root) && on_offset_shortcut(e); });
    }
    for (const char* seq : {"<KeyPress-c>", "<KeyPress-C>"}) {
        on(all, seq,
           [this](const tk::Event& e) { return !modal_dialog_up(tk, root) && on_create_section_shortcut(e); });
    }
    on(all, "<F8>", [this](const tk::Event&) { return on_toggle_snap_shortcut(); });
}

}  // namespace app
