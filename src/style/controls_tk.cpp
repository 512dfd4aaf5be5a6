#include "style/controls_tk.hpp"

#include <algorithm>
#include <array>
#include <memory>

#include "core/errors.hpp"
#include "core/numtext.hpp"
#include "platform/tk/fonts.hpp"

namespace style::controls {

namespace tk = platform::tk;

namespace {

// Options a caller may not set: the kind fixes them.
constexpr std::array<std::string_view, 13> FORBIDDEN = {
    "-bg", "-fg", "-hover", "-edge", "-activebackground", "-activeforeground", "-relief", "-bd",
    "-highlightthickness", "-highlightbackground", "-highlightcolor", "-disabledforeground", "-cursor"};

std::string option_name(std::string_view name) {
    std::string n(name);
    if (n.empty() || n.front() != '-') n.insert(n.begin(), '-');
    if (n == "-background") n = "-bg";
    if (n == "-foreground") n = "-fg";
    if (n == "-borderwidth") n = "-bd";
    return n;
}

}  // namespace

tk::Obj tk_font(std::string_view family, int size, bool bold) {
    if (bold) return tk::Obj::list({platform::tk::font_family(family), size, "bold"});
    return tk::Obj::list({platform::tk::font_family(family), size});
}

tk::Obj tk_font(const FontSpec& font) { return tk_font(font.family, font.size, font.bold); }

namespace detail {

std::string hover_script(std::string_view colour) {
    return "if {[%W cget -state] ne {disabled}} {%W configure -bg " + std::string(colour) + "}";
}

tk::Widget make(tk::Interp& interp, const tk::Widget& path, std::string_view text, const tk::Obj& command,
                const Kind& kind, const ButtonOptions& options) {
    for (const auto& [name, value] : options.extra) {
        const std::string n = option_name(name);
        if (std::find(FORBIDDEN.begin(), FORBIDDEN.end(), n) != FORBIDDEN.end()) {
            throw core::TypeError("button option " + n + " is given twice: the kind sets it");
        }
    }
    std::vector<tk::Obj> words = {
        "button", path, "-text", text, "-command", command, "-bg", kind.bg, "-fg", kind.fg,
        "-font", tk_font(options.font.value_or(kind.font)), "-activebackground", kind.hover,
        "-activeforeground", kind.fg, "-relief", "raised", "-bd", 1, "-highlightthickness", 1,
        "-highlightbackground", kind.edge, "-highlightcolor", kind.edge, "-disabledforeground",
        DISABLED_TEXT, "-cursor", "hand2", "-padx", options.padx.value_or(10), "-pady", options.pady.value_or(4)};
    for (const auto& [name, value] : options.extra) {
        words.emplace_back(option_name(name));
        words.push_back(value);
    }
    interp.call(words);
    interp.call({"bind", path, "<Enter>", "+" + hover_script(kind.hover)});
    interp.call({"bind", path, "<Leave>", "+" + hover_script(kind.bg)});
    return path;
}

}  // namespace detail

tk::Widget primary(tk::Interp& interp, const tk::Widget& path, std::string_view text, const tk::Obj& command,
                   const ButtonOptions& options) {
    return detail::make(interp, path, text, command, {PRIMARY, "#ffffff", PRIMARY_HOVER, PRIMARY_EDGE, FONT_BOLD},
                        options);
}

tk::Widget secondary(tk::Interp& interp, const tk::Widget& path, std::string_view text, const tk::Obj& command,
                     const ButtonOptions& options) {
    return detail::make(interp, path, text, command, {SECONDARY_BG, INK, SECONDARY_HOVER, SECONDARY_EDGE, FONT},
                        options);
}

tk::Widget danger(tk::Interp& interp, const tk::Widget& path, std::string_view text, const tk::Obj& command,
                  const ButtonOptions& options) {
    return detail::make(interp, path, text, command, {SECONDARY_BG, DANGER, SECONDARY_HOVER, SECONDARY_EDGE, FONT},
                        options);
}

tk::Widget hint(tk::Interp& interp, const tk::Widget& path, std::string_view text, std::string_view bg, int wrap) {
    interp.call({"label", path, "-text", text, "-bg", bg, "-fg", MUTED, "-font", tk_font("Segoe UI", 9), "-justify",
                 "left", "-anchor", "w", "-wraplength", wrap});
    return path;
}

tk::Obj autohide(tk::Interp& interp, const tk::Widget& bar) {
    struct Saved {
        std::string kind;
        std::vector<tk::Obj> options;
        std::optional<std::string> before;
    };
    auto saved = std::make_shared<Saved>();
    auto holder = std::make_shared<tk::Command>(interp.command([&interp, bar, saved](const std::vector<tk::Obj>& a) {
        if (a.size() < 2) return;
        interp.call({bar, "set", a[0], a[1]});
        const double first = core::num::parse_real(a[0].str()).value_or(0.0);
        const double last = core::num::parse_real(a[1].str()).value_or(1.0);
        const bool needed = first > 0.0 || last < 1.0;
        const std::string manager = interp.call({"winfo", "manager", bar}).str();
        if (needed && manager.empty()) {
            if (saved->kind == "grid") {
                interp.call({"grid", bar});
            } else if (saved->kind == "pack") {
                std::vector<tk::Obj> words = {"pack", bar};
                words.insert(words.end(), saved->options.begin(), saved->options.end());
                if (saved->before) {
                    const tk::Widget after(*saved->before);
                    if (interp.exists(after) && interp.call({"winfo", "manager", after}).str() == "pack") {
                        words.emplace_back("-before");
                        words.emplace_back(after);
                    }
                }
                interp.call(words);
            }
        } else if (!needed && manager == "grid") {
            saved->kind = "grid";
            interp.call({"grid", "remove", bar});
        } else if (!needed && manager == "pack") {
            const std::vector<tk::Obj> info = interp.call({"pack", "info", bar}).as_list();
            std::vector<tk::Obj> options;
            for (std::size_t i = 0; i + 1 < info.size(); i += 2) {
                if (info[i].str() == "-in") continue;
                options.push_back(info[i]);
                options.push_back(info[i + 1]);
            }
            const tk::Obj master = interp.call({"winfo", "parent", bar});
            std::string in_master = master.str();
            for (std::size_t i = 0; i + 1 < info.size(); i += 2) {
                if (info[i].str() == "-in") in_master = info[i + 1].str();
            }
            const std::vector<std::string> siblings = interp.call({"pack", "slaves", in_master}).as_strings();
            std::optional<std::string> successor;
            for (std::size_t i = 0; i + 1 < siblings.size(); ++i) {
                if (siblings[i] == bar.path()) successor = siblings[i + 1];
            }
            saved->kind = "pack";
            saved->options = std::move(options);
            saved->before = successor;
            interp.call({"pack", "forget", bar});
        }
    }));
    const tk::Obj name(*holder);
    interp.keep_while_exists(bar, holder);
    return name;
}

std::function<void()> enable_on_selection(tk::Interp& interp, const tk::Widget& tree,
                                          std::vector<tk::Widget> buttons) {
    auto sync = [&interp, tree, buttons = std::move(buttons)]() {
        bool selected = false;
        try {
            selected = !interp.call({tree, "selection"}).as_list().empty();
        } catch (const tk::TclError&) {
            return;  // the tree is gone
        }
        for (const tk::Widget& b : buttons) {
            try {
                if (selected) {
                    interp.call({b, "configure", "-state", "normal", "-cursor", "hand2"});
                } else {
                    interp.call({b, "configure", "-state", "disabled", "-cursor", "arrow"});
                }
            } catch (const tk::TclError&) {
                // A destroyed button is passed over.
            }
        }
    };
    auto binding = std::make_shared<tk::Binding>(
        interp.bind(tree, "<<TreeviewSelect>>", [sync](const tk::Event&) { sync(); }, true));
    interp.keep_while_exists(tree, binding);
    sync();
    return sync;
}

}  // namespace style::controls
