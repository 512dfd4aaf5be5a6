#include "ui_tk/code_load_dialog.hpp"

#include <algorithm>
#include <memory>
#include <utility>

#include "core/errors.hpp"
#include "style/controls_tk.hpp"

namespace ui_tk {

namespace tk = platform::tk;
using style::controls::tk_font;

namespace {
tk::Obj pad(int a, int b) { return tk::Obj::list({a, b}); }
}  // namespace

CodeLoadDialog::CodeLoadDialog(DialogHost& host, std::string_view title, DialogOptions options)
    : TechnicalDialog(host, title, std::move(options)) {}

CodeLoadDialog& CodeLoadDialog::open(DialogHost& host, std::string_view title, std::string_view subtitle,
                                     const std::vector<std::string>& tab_names) {
    DialogOptions options;
    options.subtitle = std::string(subtitle);
    std::shared_ptr<CodeLoadDialog> form(new CodeLoadDialog(host, title, options));
    form->build(title, options);
    form->build_book(tab_names);
    CodeLoadDialog& ref = *form;
    keep_open(host, std::move(form));
    return ref;
}

void CodeLoadDialog::build_book(const std::vector<std::string>& tab_names) {
    tk::Interp& tk = interp();
    book_ = body().child("book");
    tk.call({"ttk::notebook", book_, "-width", PAGE_WIDTH, "-height", PAGE_HEIGHT});
    tk.call({"grid", book_, "-row", 0, "-column", 0, "-columnspan", 3, "-sticky", "nsew"});
    set_body_row(1);  // the error line stands right under the notebook
    int k = 0;
    for (const std::string& name : tab_names) {
        const tk::Widget page = book_.child("page" + std::to_string(k++));
        tk.call({"frame", page, "-background", SURFACE, "-padx", 14, "-pady", 12});
        tk.call({"grid", "columnconfigure", page, 1, "-weight", 1});
        tk.call({book_, "add", page, "-text", name});
        tabs_.insert_or_assign(name, page);
        rows_[name] = 0;
    }
}

const tk::Widget& CodeLoadDialog::tab(const std::string& name) const {
    if (!tabs_.contains(name)) throw core::KeyError("No page \"" + name + "\" in this form.");
    return tabs_.at(name);
}

int CodeLoadDialog::rows(const std::string& tab_name) const {
    auto it = rows_.find(tab_name);
    if (it == rows_.end()) throw core::KeyError("No page \"" + tab_name + "\" in this form.");
    return it->second;
}

std::pair<tk::Widget, int> CodeLoadDialog::take_row(const std::string& tab_name) {
    const tk::Widget page = tab(tab_name);
    const int row = rows_[tab_name]++;
    return {page, row};
}

tk::Widget CodeLoadDialog::field(const std::string& tab_name, std::string_view label, tk::Var& variable,
                                 int width) {
    tk::Interp& tk = interp();
    const auto [page, row] = take_row(tab_name);
    const tk::Widget cap = tk.unique_child(page, "label");
    tk.call({"label", cap, "-text", label, "-background", SURFACE, "-foreground", INK, "-font", tk_font(FONT, 9),
             "-anchor", "w"});
    tk.call({"grid", cap, "-row", row, "-column", 0, "-sticky", "w", "-padx", pad(0, 16), "-pady", 5});
    const tk::Widget entry = tk.unique_child(page, "entry");
    tk.call({"entry", entry, "-textvariable", variable, "-width", width, "-background", "#ffffff", "-foreground",
             INK, "-insertbackground", INK, "-relief", "flat", "-borderwidth", 0, "-font", tk_font("Consolas", 10),
             "-highlightthickness", 1, "-highlightbackground", BORDER, "-highlightcolor", FOCUS});
    tk.call({"grid", entry, "-row", row, "-column", 1, "-sticky", "ew", "-ipady", 4, "-pady", 5});
    clear_error_on_key_release(entry);
    register_entry(entry);
    return entry;
}

tk::Widget CodeLoadDialog::choice(const std::string& tab_name, std::string_view label, tk::Var& variable,
                                  const std::vector<std::string>& values) {
    tk::Interp& tk = interp();
    const auto [page, row] = take_row(tab_name);
    const tk::Widget cap = tk.unique_child(page, "label");
    tk.call({"label", cap, "-text", label, "-background", SURFACE, "-foreground", INK, "-font", tk_font(FONT, 9),
             "-anchor", "w"});
    tk.call({"grid", cap, "-row", row, "-column", 0, "-sticky", "w", "-padx", pad(0, 16), "-pady", 5});
    const tk::Widget box = tk.unique_child(page, "choice");
    tk.call({"ttk::combobox", box, "-textvariable", variable, "-values", tk::Obj(values), "-state", "readonly"});
    tk.call({"grid", box, "-row", row, "-column", 1, "-sticky", "ew", "-ipady", 2, "-pady", 5});
    return box;
}

tk::Widget CodeLoadDialog::checkbox(const std::string& tab_name, std::string_view text, tk::Var& variable) {
    tk::Interp& tk = interp();
    const auto [page, row] = take_row(tab_name);
    const tk::Widget b = tk.unique_child(page, "check");
    tk.call({"checkbutton", b, "-text", text, "-variable", variable, "-background", SURFACE, "-foreground", INK,
             "-activebackground", SURFACE, "-selectcolor", "#ffffff", "-font", tk_font(FONT, 9), "-relief", "flat",
             "-borderwidth", 0, "-highlightthickness", 0});
    tk.call({"grid", b, "-row", row, "-column", 0, "-columnspan", 2, "-sticky", "w", "-pady", 5});
    return b;
}

std::vector<tk::Widget> CodeLoadDialog::level_table(const std::string& tab_name, std::string_view heading,
                                                    const std::array<std::string, 3>& columns,
                                                    const std::vector<LevelRow>& rows) {
    tk::Interp& tk = interp();
    const tk::Widget parent = tab(tab_name);

    const tk::Widget caption = parent.child("heading");
    tk.call({"label", caption, "-text", heading, "-background", SURFACE, "-foreground", INK, "-font",
             tk_font(FONT, 9, true), "-anchor", "w"});
    tk.call({"pack", caption, "-side", "top", "-fill", "x", "-pady", pad(0, 8)});
    const tk::Widget holder = parent.child("holder");
    tk.call({"frame", holder, "-background", SURFACE});
    tk.call({"pack", holder, "-side", "top", "-fill", "both", "-expand", 1});

    const tk::Widget canvas = holder.child("canvas");
    tk.call({"canvas", canvas, "-background", SURFACE, "-highlightthickness", 0, "-borderwidth", 0});
    const tk::Widget bar = holder.child("bar");
    tk.call({"ttk::scrollbar", bar, "-orient", "vertical", "-command", tk::Obj::list({canvas.path(), "yview"})});
    // The bar shows only while there is something to scroll to.
    tk.call({canvas, "configure", "-yscrollcommand", style::controls::autohide(tk, bar)});
    tk.call({"pack", bar, "-side", "right", "-fill", "y"});
    tk.call({"pack", canvas, "-side", "left", "-fill", "both", "-expand", 1});

    level_canvases_.push_back(canvas);
    const tk::Widget table = canvas.child("table");
    tk.call({"frame", table, "-background", SURFACE});
    const tk::Obj item = tk.call({canvas, "create", "window", 0, 0, "-window", table, "-anchor", "nw"});

    for (int c = 0; c < 3; ++c) {
        const tk::Widget cell = table.child("head" + std::to_string(c));
        tk.call({"label", cell, "-text", columns[static_cast<std::size_t>(c)], "-background", "#eef2f4",
                 "-foreground", MUTED, "-font", tk_font(FONT, 8, true), "-anchor", "w", "-padx", 7, "-pady", 6});
        tk.call({"grid", cell, "-row", 0, "-column", c, "-sticky", "nsew", "-padx", pad(0, 1)});
    }
    tk.call({"grid", "columnconfigure", table, 2, "-weight", 1});

    std::vector<tk::Widget> entries;
    int r = 1;
    for (const LevelRow& level : rows) {
        const std::string n = std::to_string(r);
        const tk::Widget name = table.child("name" + n);
        tk.call({"label", name, "-text", level.name, "-background", SURFACE, "-foreground", INK, "-font",
                 tk_font(FONT, 9), "-anchor", "w", "-padx", 7, "-pady", 5});
        tk.call({"grid", name, "-row", r, "-column", 0, "-sticky", "ew"});
        const tk::Widget elevation = table.child("elevation" + n);
        tk.call({"label", elevation, "-text", level.elevation, "-background", SURFACE, "-foreground", INK, "-font",
                 tk_font("Consolas", 9), "-anchor", "w", "-padx", 7, "-pady", 5});
        tk.call({"grid", elevation, "-row", r, "-column", 1, "-sticky", "ew"});
        const tk::Widget entry = table.child("value" + n);
        tk.call({"entry", entry, "-textvariable", level.variable ? tk::Obj(*level.variable) : tk::Obj(), "-background",
                 "#ffffff", "-foreground", INK, "-font", tk_font("Consolas", 10), "-relief", "flat", "-borderwidth",
                 0, "-highlightthickness", 1, "-highlightbackground", BORDER, "-highlightcolor", FOCUS});
        tk.call({"grid", entry, "-row", r, "-column", 2, "-sticky", "ew", "-padx", pad(7, 0), "-pady", 4, "-ipady",
                 3});
        clear_error_on_key_release(entry);
        register_entry(entry);
        entries.push_back(entry);
        ++r;
    }

    tk::Interp* ip = &tk;
    keep_binding(tk.bind(table, "<Configure>", [ip, canvas](const tk::Event&) {
        if (ip->exists(canvas)) ip->call({canvas, "configure", "-scrollregion", ip->call({canvas, "bbox", "all"})});
    }));
    keep_binding(tk.bind(canvas, "<Configure>", [ip, canvas, item](const tk::Event& e) {
        if (ip->exists(canvas)) ip->call({canvas, "itemconfigure", item, "-width", e.width});
    }));
    // One unit per wheel event, by the sign of its delta; on X11 a notch is
    // a press of button 4 or 5, which bind_wheel reads as +120 / -120.
    keep_binding(tk.bind_wheel(canvas, [ip, canvas](const tk::Event& e) {
        if (ip->exists(canvas)) ip->call({canvas, "yview", "scroll", e.delta > 0 ? -1 : 1, "units"});
    }));
    return entries;
}

void CodeLoadDialog::fit_pages(long long screen_height) {
    tk::Interp& tk = interp();
    const auto largest_page = [&] {
        tk.update_idletasks();
        std::pair<long long, long long> size{0, 0};
        for (const auto& [name, page] : tabs_) {
            size.first = std::max(size.first, tk.call({"winfo", "reqwidth", page}).as_int());
            size.second = std::max(size.second, tk.call({"winfo", "reqheight", page}).as_int());
        }
        return size;
    };
    const auto [page_width, page_height] = largest_page();
    const long long width = std::max<long long>(PAGE_WIDTH, page_width);
    tk.call({book_, "configure", "-width", width, "-height", std::max<long long>(PAGE_HEIGHT, page_height)});
    tk.update_idletasks();
    if (tk.call({"winfo", "reqheight", window()}).as_int() <= screen_height - SCREEN_MARGIN) return;

    // A short screen: tighter rows, level tables that scroll sooner, and a
    // page area only as tall as the tallest page needs.
    for (const auto& [name, page] : tabs_) {
        tk.call({page, "configure", "-pady", 4});
        for (const std::string& child : tk.call({"grid", "slaves", page}).as_strings()) {
            const tk::Widget w(child);
            const std::string cls = tk.call({"winfo", "class", w}).str();
            tk.call({"grid", "configure", w, "-pady", 1});
            if (cls == "Entry") tk.call({"grid", "configure", w, "-ipady", 1});
            if (cls == "TCombobox") tk.call({"grid", "configure", w, "-ipady", 0});
        }
    }
    for (const tk::Widget& canvas : level_canvases_) tk.call({canvas, "configure", "-height", 80});
    tk.call({book_, "configure", "-height", largest_page().second});
}

void CodeLoadDialog::actions(const std::string& text, Action command) {
    fit_pages(interp().call({"winfo", "screenheight", window()}).as_int());
    TechnicalDialog::actions(text, std::move(command));
}

void CodeLoadDialog::set_error(std::string_view message, std::optional<tk::Widget> entry,
                               std::optional<std::string> tab_name) {
    if (tab_name && tabs_.contains(*tab_name)) interp().call({book_, "select", tabs_.at(*tab_name)});
    TechnicalDialog::set_error(message, std::move(entry));
}

}  // namespace ui_tk
