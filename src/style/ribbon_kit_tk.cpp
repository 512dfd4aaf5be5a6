#include "style/ribbon_kit_tk.hpp"

#include <optional>

#include "core/numtext.hpp"
#include "style/controls.hpp"
#include "style/controls_tk.hpp"

namespace style::ribbon_kit {

namespace tk = platform::tk;
namespace ctl = style::controls;

tk::Widget detail::command_group(tk::Interp& interp, const tk::Widget& path, std::string_view title, int padx) {
    interp.call({"labelframe", path, "-text", ctl::sentence(title), "-labelanchor", "s", "-bg", GROUP_BG, "-fg",
                 "#66737c", "-font", ctl::tk_font("Segoe UI", 8), "-bd", 0, "-relief", "flat",
                 "-highlightthickness", 1, "-highlightbackground", "#cbd2d7", "-padx", padx, "-pady", 2});
    interp.call({"pack", path, "-side", "left", "-padx", tk::Obj::list({0, 1}), "-pady", tk::Obj::list({2, 1}),
                 "-fill", "y", "-anchor", "n"});
    return path;
}

tk::Widget group(tk::Interp& interp, const tk::Widget& path, std::string_view title) {
    return detail::command_group(interp, path, title, 4);
}

tk::Widget button(tk::Interp& interp, const tk::Widget& path, std::string_view text, std::string_view icon_kind,
                  const tk::Obj& command, const ButtonOptions& options) {
    const int size = options.compact ? 28 : 32;
    std::shared_ptr<tk::Photo> icon;
    if (options.icon) icon = options.icon(icon_kind, size, path.parent());

    std::vector<tk::Obj> words = {"button", path, "-text", ctl::sentence(text), "-command", command,
                                  "-bg", ctl::SECONDARY_BG, "-fg", "#17212b", "-activebackground",
                                  ctl::SECONDARY_HOVER, "-activeforeground", "#17212b", "-relief", "raised",
                                  "-bd", 1, "-highlightthickness", 1, "-highlightbackground",
                                  ctl::SECONDARY_EDGE, "-highlightcolor", "#5b9bd5", "-font",
                                  ctl::tk_font("Segoe UI", 9), "-disabledforeground", "#94a3b8", "-cursor",
                                  "hand2", "-justify", "center", "-padx", options.compact ? 4 : 7, "-pady",
                                  options.compact ? 1 : 6};
    if (icon) {
        words.insert(words.end(), {"-image", tk::Obj(*icon), "-compound", options.compact ? "top" : "left"});
    } else {
        words.insert(words.end(), {"-compound", "none"});
    }
    interp.call(words);
    interp.call({"bind", path, "<Enter>", "+" + ctl::detail::hover_script(ctl::SECONDARY_HOVER)});
    interp.call({"bind", path, "<Leave>", "+%W configure -bg " + std::string(ctl::SECONDARY_BG)});
    if (options.primary) {
        interp.call({path, "configure", "-bg", ctl::PRIMARY, "-fg", "#ffffff", "-activebackground",
                     ctl::PRIMARY_HOVER, "-activeforeground", "#ffffff", "-highlightbackground", ctl::PRIMARY_EDGE,
                     "-font", ctl::tk_font("Segoe UI", 9, true)});
        interp.call({"bind", path, "<Enter>", "%W configure -bg " + std::string(ctl::PRIMARY_HOVER)});
        interp.call({"bind", path, "<Leave>", "%W configure -bg " + std::string(ctl::PRIMARY)});
    }
    // The button keeps its icon for its whole life.
    if (icon) interp.keep_while_exists(path, icon);
    interp.call({"pack", path, "-side", "left", "-padx", tk::Obj::list({0, 3}), "-fill", "y"});
    if (!options.tooltip.empty()) tip(interp, path, options.tooltip);
    return path;
}

std::shared_ptr<tk::Photo> icon(tk::Interp& interp, std::string_view kind, int size, const tk::Widget&) {
    try {
        std::optional<platform::gfx::Image> image = render_icon(kind, size);
        if (!image) return nullptr;
        auto photo = std::make_shared<tk::Photo>(interp.photo());
        photo->put_argb32_premultiplied(image->data(), image->width(), image->height(), image->stride());
        return photo;
    } catch (const std::exception&) {
        return nullptr;
    }
}

void tip(tk::Interp& interp, const tk::Widget& widget, std::string text) {
    struct State {
        std::optional<tk::Widget> win;
        tk::Binding show, hide, press;
    };
    auto state = std::make_shared<State>();
    std::weak_ptr<State> weak = state;
    auto hide = [&interp, weak](const tk::Event&) {
        auto s = weak.lock();
        if (!s || !s->win) return;
        const tk::Widget w = *s->win;
        s->win.reset();
        if (interp.exists(w)) interp.call({"destroy", w});
    };
    state->show = interp.bind(widget, "<Enter>", [&interp, weak, widget, text](const tk::Event&) {
        auto s = weak.lock();
        if (!s || s->win) return;
        const tk::Widget w = interp.unique_child(widget, "tip");
        interp.call({"toplevel", w});
        interp.call({"wm", "overrideredirect", w, 1});
        const long long x = interp.call({"winfo", "rootx", widget}).as_int() + 8;
        const long long y = interp.call({"winfo", "rooty", widget}).as_int() +
                            interp.call({"winfo", "height", widget}).as_int() + 4;
        interp.call({"wm", "geometry", w, "+" + core::num::integer(x) + "+" + core::num::integer(y)});
        const tk::Widget label = w.child("l");
        interp.call({"label", label, "-text", text, "-bg", "#fffbe6", "-fg", "#17212b", "-relief", "solid", "-bd", 1,
                     "-font", ctl::tk_font("Segoe UI", 8), "-padx", 6, "-pady", 2});
        interp.call({"pack", label});
        s->win = w;
    }, true);
    state->hide = interp.bind(widget, "<Leave>", hide, true);
    state->press = interp.bind(widget, "<ButtonPress>", hide, true);
    interp.keep_while_exists(widget, state);
}

}  // namespace style::ribbon_kit
