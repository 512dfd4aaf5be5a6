#include "ui_tk/messages.hpp"

#include <algorithm>
#include <memory>

#include "core/numtext.hpp"
#include "style/controls_tk.hpp"
#include "ui_tk/technical_dialog.hpp"

namespace ui_tk::messages {

namespace tk = platform::tk;
using style::controls::tk_font;

namespace {

constexpr std::pair<std::string_view, std::string_view> LABELS[] = {
    {"ok", "OK"}, {"cancel", "Cancel"}, {"yes", "Yes"}, {"no", "No"}, {"retry", "Retry"}};

std::string label_of(std::string_view value) {
    for (const auto& [v, l] : LABELS) {
        if (v == value) return std::string(l);
    }
    return std::string(value);
}

// The application object of a message box: the owner's window and the
// upper placement over it.
class Shim : public DialogHost {
public:
    Shim(tk::Interp& interp, tk::Widget top) : interp_(interp), top_(std::move(top)) {}
    tk::Interp& interp() override { return interp_; }
    tk::Widget root_window() const override { return top_; }
    void center_dialog(const tk::Widget& window) override { centre_over(interp_, window, top_, true); }

private:
    tk::Interp& interp_;
    tk::Widget top_;
};

// The native box: answers "ok", "yes", "no", "cancel" or "retry".
std::string native(tk::Interp& interp, std::string_view type, std::string_view kind, const Text& title,
                   const Text& text, const Options& options) {
    std::vector<tk::Obj> words = {"tk_messageBox", "-type", type, "-icon", options.icon.value_or(std::string(kind))};
    if (title) words.insert(words.end(), {"-title", *title});
    if (text) words.insert(words.end(), {"-message", *text});
    if (!options.detail.empty()) words.insert(words.end(), {"-detail", options.detail});
    if (options.default_value) words.insert(words.end(), {"-default", *options.default_value});
    if (options.parent) {
        try {
            if (interp.exists(*options.parent)) words.insert(words.end(), {"-parent", *options.parent});
        } catch (const tk::TclError&) {
        }
    }
    return interp.call(words).str();
}

struct Row {
    std::string_view kind;
    std::string_view native_type;
    std::vector<std::string> values;
    std::string default_value;
    std::string cancel;
};

std::string show(tk::Interp& interp, const Row& row, const Text& title, const Text& text, const Options& options) {
    const std::optional<tk::Widget> owner = detail::owner(interp, options);
    if (!owner) return native(interp, row.native_type, row.kind, title, text, options);
    std::string kind(row.kind);
    if (options.icon && (*options.icon == "warning" || *options.icon == "error" || *options.icon == "question" ||
                         *options.icon == "info")) {
        kind = *options.icon;
    }
    MessageSpec spec;
    spec.kind = kind;
    spec.buttons.clear();
    for (const std::string& v : row.values) spec.buttons.emplace_back(label_of(v), v);
    const bool known = options.default_value &&
                       std::find(row.values.begin(), row.values.end(), *options.default_value) != row.values.end();
    spec.default_value = known ? *options.default_value : row.default_value;
    spec.cancel = row.cancel;
    spec.detail = options.detail;
    return message(interp, *owner, title && !title->empty() ? *title : std::string("Quorvane"),
                   text ? *text : std::string(), spec);
}

}  // namespace

namespace detail {

std::optional<tk::Widget> owner(tk::Interp& interp, const Options& options) {
    std::optional<tk::Widget> chosen;
    try {
        if (options.parent && interp.exists(*options.parent)) chosen = *options.parent;
    } catch (const tk::TclError&) {
    }
    if (!chosen) {
        try {
            if (!interp.exists(interp.root())) return std::nullopt;
            chosen = interp.root();
        } catch (const tk::TclError&) {
            return std::nullopt;
        }
    }
    try {
        const tk::Obj top = interp.call({"winfo", "toplevel", *chosen});
        if (!interp.call({"winfo", "viewable", top}).as_bool()) return std::nullopt;
        // A minimised (iconic) window is not viewable on X11; say so on any system.
        if (interp.call({"wm", "state", top}).str() == "iconic") return std::nullopt;
    } catch (const tk::TclError&) {
        return std::nullopt;
    }
    return chosen;
}

int icon_size(double scale) {
    return static_cast<int>(core::num::round_half_even(28.0 * std::max(1.0, scale)));
}

}  // namespace detail

KindLook kind_look(std::string_view kind) {
    if (kind == "question") return {HEADER_LINE, HEADER_LINE, "?"};
    if (kind == "warning") return {"#d97706", "#d97706", "!"};
    if (kind == "error") return {ERROR, ERROR, "\u00d7"};
    return {HEADER_LINE, HEADER_LINE, "i"};
}

std::string message(tk::Interp& interp, const tk::Widget& owner_widget, std::string_view title,
                    std::string_view text, const MessageSpec& spec) {
    const tk::Widget owner(interp.call({"winfo", "toplevel", owner_widget}).str());
    Shim shim(interp, owner);
    const KindLook look = kind_look(spec.kind);

    DialogOptions options;
    options.parent = owner;
    options.accent = std::string(look.edge);
    std::shared_ptr<TechnicalDialog> dlg = TechnicalDialog::make(shim, title, options);

    std::vector<std::string> values;
    for (const auto& b : spec.buttons) values.push_back(b.second);
    if (values.empty()) values.emplace_back("ok");  // no caller passes none
    auto in_values = [&](const std::optional<std::string>& v) {
        return v && std::find(values.begin(), values.end(), *v) != values.end();
    };
    const std::string default_value = in_values(spec.default_value) ? *spec.default_value : values.back();
    const std::string cancel = in_values(spec.cancel) ? *spec.cancel : values.front();
    auto result = std::make_shared<std::string>(cancel);

    double scale = 1.0;
    try {
        scale = interp.call({"tk", "scaling", "-displayof", owner}).as_double() / 1.3333333333333333;
    } catch (const tk::TclError&) {
        scale = 1.0;
    }
    const int size = detail::icon_size(scale);

    const tk::Widget row = dlg->body().child("row");
    interp.call({"frame", row, "-background", SURFACE});
    const tk::Widget icon = row.child("icon");
    interp.call({"canvas", icon, "-width", size, "-height", size, "-background", SURFACE, "-highlightthickness", 0,
                 "-borderwidth", 0});
    interp.call({icon, "create", "oval", 1, 1, size - 1, size - 1, "-fill", look.icon, "-outline", look.icon});
    interp.call({icon, "create", "text", size / 2.0, size / 2.0, "-text", look.glyph, "-fill", "#ffffff", "-font",
                 tk_font(FONT, 12, true)});
    interp.call({"pack", icon, "-side", "left", "-anchor", "n", "-padx", tk::Obj::list({0, 14})});
    const tk::Widget words = row.child("words");
    interp.call({"frame", words, "-background", SURFACE});
    interp.call({"pack", words, "-side", "left", "-fill", "x", "-expand", 1});
    const int wraplength = dlg->wrap(58);
    const tk::Widget label = words.child("message");
    interp.call({"label", label, "-text", text, "-background", SURFACE, "-foreground", INK, "-font",
                 tk_font(FONT, 10), "-justify", "left", "-anchor", "w", "-wraplength", wraplength});
    interp.call({"pack", label, "-anchor", "w"});
    if (!spec.detail.empty()) {
        const tk::Widget detail = words.child("detail");
        interp.call({"label", detail, "-text", spec.detail, "-background", SURFACE, "-foreground", MUTED, "-font",
                     tk_font(FONT, 9), "-justify", "left", "-anchor", "w", "-wraplength", wraplength});
        interp.call({"pack", detail, "-anchor", "w", "-pady", tk::Obj::list({6, 0})});
    }
    dlg->block(row, {2, 2});
    dlg->message_label = label;

    std::weak_ptr<TechnicalDialog> weak = dlg;
    auto choose = [weak, result](const std::string& value) {
        if (auto self = weak.lock()) {
            if (self->closed()) return;  // only the first choice counts
            *result = value;
            self->close();
        }
    };

    dlg->pack_footer();
    std::optional<tk::Widget> first;
    for (auto it = spec.buttons.rbegin(); it != spec.buttons.rend(); ++it) {
        const std::string value = it->second;
        const tk::Widget b = flat_button(interp, interp.unique_child(dlg->footer(), "button"), it->first,
                                         dlg->command([choose, value] { choose(value); }), value == default_value);
        interp.call({"pack", b, "-side", "right", "-padx", tk::Obj::list({0, value != values.back() ? 8 : 0})});
        dlg->buttons_by_value[value] = b;
        if (value == default_value) first = b;
    }
    dlg->set_close_handler([choose, cancel] { choose(cancel); });
    dlg->bind_key("<Escape>", [choose, cancel] { choose(cancel); });
    dlg->bind_key("<Return>", [choose, default_value] { choose(default_value); });

    dlg->show(first);
    try {
        interp.call({"raise", dlg->window()});
        interp.call({"focus", "-force", dlg->window()});
    } catch (const tk::TclError&) {
    }
    wait_window(interp, dlg->window());
    return *result;
}

std::string showinfo(tk::Interp& interp, Text title, Text message_text, const Options& options) {
    return show(interp, {"info", "ok", {"ok"}, "ok", "ok"}, title, message_text, options);
}

std::string showwarning(tk::Interp& interp, Text title, Text message_text, const Options& options) {
    return show(interp, {"warning", "ok", {"ok"}, "ok", "ok"}, title, message_text, options);
}

std::string showerror(tk::Interp& interp, Text title, Text message_text, const Options& options) {
    return show(interp, {"error", "ok", {"ok"}, "ok", "ok"}, title, message_text, options);
}

std::string askquestion(tk::Interp& interp, Text title, Text message_text, const Options& options) {
    return show(interp, {"question", "yesno", {"no", "yes"}, "yes", "no"}, title, message_text, options);
}

bool askokcancel(tk::Interp& interp, Text title, Text message_text, const Options& options) {
    return show(interp, {"question", "okcancel", {"cancel", "ok"}, "ok", "cancel"}, title, message_text, options) ==
           "ok";
}

bool askyesno(tk::Interp& interp, Text title, Text message_text, const Options& options) {
    return show(interp, {"question", "yesno", {"no", "yes"}, "yes", "no"}, title, message_text, options) == "yes";
}

std::optional<bool> askyesnocancel(tk::Interp& interp, Text title, Text message_text, const Options& options) {
    const std::string answer = show(interp, {"question", "yesnocancel", {"cancel", "no", "yes"}, "yes", "cancel"},
                                    title, message_text, options);
    if (answer == "cancel" || answer.empty()) return std::nullopt;
    return answer == "yes";
}

bool askretrycancel(tk::Interp& interp, Text title, Text message_text, const Options& options) {
    return show(interp, {"warning", "retrycancel", {"cancel", "retry"}, "retry", "cancel"}, title, message_text,
                options) == "retry";
}

}  // namespace ui_tk::messages
