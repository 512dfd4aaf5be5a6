#include "style/text_tips_tk.hpp"

#include <algorithm>
#include <memory>
#include <vector>

#include "core/numtext.hpp"

namespace style::text_tips {

namespace tk = platform::tk;

namespace {

long long text_width(tk::Interp& t, const tk::Obj& font, const std::string& text) {
    return t.call({"font", "measure", font, text}).as_int();
}

// The room a cell's padding takes from its column.
constexpr long long CELL_PAD = 8;

}  // namespace

void tips(tk::Interp& t, const tk::Widget& widget, CutText cut_text, tk::Obj font) {
    struct Tip {
        std::optional<tk::Widget> win;
        std::string text;
        std::vector<tk::Binding> bindings;
    };
    auto state = std::make_shared<Tip>();
    std::weak_ptr<Tip> weak = state;
    auto hide = [&t](Tip& s) {
        if (s.win && t.exists(*s.win)) t.call({"destroy", *s.win});
        s.win.reset();
        s.text.clear();
    };
    state->bindings.push_back(t.bind(
        widget, "<Motion>",
        [&t, weak, widget, hide, cut_text = std::move(cut_text), font](const tk::Event& e) {
            const auto s = weak.lock();
            if (!s) return;
            std::optional<std::string> text;
            try {
                text = cut_text(e.x, e.y);
            } catch (const tk::TclError&) {
            }
            if (!text || text->empty()) {
                hide(*s);
                return;
            }
            const std::string where =
                "+" + core::num::integer(e.x_root + 14) + "+" + core::num::integer(e.y_root + 18);
            if (s->win && s->text == *text) {
                t.call({"wm", "geometry", *s->win, where});
                return;
            }
            hide(*s);
            const tk::Widget w = t.unique_child(widget, "tip");
            t.call({"toplevel", w, "-bg", "#111111"});
            t.call({"wm", "overrideredirect", w, 1});
            t.call({"wm", "geometry", w, where});
            t.call({"label", w.child("text"), "-text", *text, "-bg", "#111111", "-fg", "#ffffff", "-font", font,
                    "-padx", 6, "-pady", 2});
            t.call({"pack", w.child("text")});
            s->win = w;
            s->text = *text;
        },
        true));
    for (const char* sequence : {"<Leave>", "<ButtonPress>"})
        state->bindings.push_back(t.bind(
            widget, sequence,
            [weak, hide](const tk::Event&) {
                if (const auto s = weak.lock()) hide(*s);
            },
            true));
    t.keep_while_exists(widget, state);
}

std::string tree_font(tk::Interp& t, const tk::Widget& tree, bool heading) {
    std::string style = t.call({tree, "cget", "-style"}).str();
    if (style.empty()) style = "Treeview";
    const std::string font = t.call({"ttk::style", "lookup", heading ? style + ".Heading" : style, "-font"}).str();
    if (!font.empty()) return font;
    return heading ? "TkHeadingFont" : "TkDefaultFont";
}

void tree_tips(tk::Interp& t, const tk::Widget& tree) {
    auto cut = [&t, tree](int x, int y) -> std::optional<std::string> {
        const std::string region = t.call({tree, "identify", "region", x, y}).str();
        const std::string column = t.call({tree, "identify", "column", x, y}).str();
        if (column.empty()) return std::nullopt;
        const long long visible = t.call({"winfo", "width", tree}).as_int();
        if (region == "heading") {
            const std::string text = t.call({tree, "heading", column, "-text"}).str();
            const long long room = t.call({tree, "column", column, "-width"}).as_int();
            if (text_width(t, tk::Obj(tree_font(t, tree, true)), text) + CELL_PAD > room) return text;
            return std::nullopt;
        }
        const std::string item = t.call({tree, "identify", "item", x, y}).str();
        if (item.empty()) return std::nullopt;
        // The item's own font: the first of its tags that sets one.
        tk::Obj font(tree_font(t, tree, false));
        for (const std::string& tag : t.call({tree, "item", item, "-tags"}).as_strings()) {
            const std::string f = t.call({tree, "tag", "configure", tag, "-font"}).str();
            if (!f.empty()) {
                font = tk::Obj(f);
                break;
            }
        }
        if (region == "cell") {
            const std::string text = t.call({tree, "set", item, column}).str();
            const long long room = t.call({tree, "column", column, "-width"}).as_int();
            if (text_width(t, font, text) + CELL_PAD > room) return text;
            return std::nullopt;
        }
        if (region != "tree" || column != "#0") return std::nullopt;
        // A tree item's text starts one indent in per level, after the
        // indicator's indent, and ends at the column's or the widget's edge.
        const std::string text = t.call({tree, "item", item, "-text"}).str();
        std::string style = t.call({tree, "cget", "-style"}).str();
        if (style.empty()) style = "Treeview";
        const std::string indent_text = t.call({"ttk::style", "lookup", style, "-indent"}).str();
        long long indent = 20;
        if (!indent_text.empty()) indent = t.call({"winfo", "pixels", tree, indent_text}).as_int();
        long long depth = 0;
        for (std::string p = t.call({tree, "parent", item}).str(); !p.empty(); p = t.call({tree, "parent", p}).str())
            ++depth;
        const long long room = std::min(t.call({tree, "column", "#0", "-width"}).as_int(), visible);
        if ((depth + 1) * indent + text_width(t, font, text) + CELL_PAD > room) return text;
        return std::nullopt;
    };
    tips(t, tree, cut, tk::Obj(tree_font(t, tree, false)));
}

void listbox_tips(tk::Interp& t, const tk::Widget& listbox) {
    const tk::Obj font = t.call({listbox, "cget", "-font"});
    auto cut = [&t, listbox, font](int x, int y) -> std::optional<std::string> {
        (void)x;
        if (t.call({listbox, "size"}).as_int() == 0) return std::nullopt;
        const long long index = t.call({listbox, "nearest", y}).as_int();
        const auto box = t.call({listbox, "bbox", index}).as_ints();
        if (box.size() != 4 || y < box[1] || y >= box[1] + box[3]) return std::nullopt;
        const std::string text = t.call({listbox, "get", index}).str();
        const long long inset =
            t.call({listbox, "cget", "-borderwidth"}).as_int() + t.call({listbox, "cget", "-highlightthickness"}).as_int();
        const long long right = t.call({"winfo", "width", listbox}).as_int() - inset;
        if (box[0] + text_width(t, font, text) + 2 > right) return text;
        return std::nullopt;
    };
    tips(t, listbox, cut, font);
}

}  // namespace style::text_tips
