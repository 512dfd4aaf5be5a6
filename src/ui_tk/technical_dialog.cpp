#include "ui_tk/technical_dialog.hpp"

#include <algorithm>
#include <cctype>
#include <exception>

#include "core/numtext.hpp"
#include "style/controls.hpp"
#include "style/controls_tk.hpp"

namespace ui_tk {

namespace tk = platform::tk;
using style::controls::tk_font;

namespace {

tk::Obj pad(int a, int b) { return tk::Obj::list({a, b}); }

std::string trim(std::string_view s) {
    std::size_t b = 0;
    std::size_t e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return std::string(s.substr(b, e - b));
}

long long floor_div(long long a, long long b) {
    long long q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

// The name of the Tcl array that marks primary flat buttons.
constexpr const char* FLAT_PRIMARY = "::qv_flat_primary";

}  // namespace

// ---------------------------------------------------------------------------
// Registry

DialogRegistry::~DialogRegistry() {
    sweep_.cancel();
    dialogs_.clear();
}

TechnicalDialog* DialogRegistry::find(const std::string& path) const {
    auto it = dialogs_.find(path);
    return it == dialogs_.end() ? nullptr : it->second.dialog.get();
}

void DialogRegistry::add(tk::Interp& interp, std::shared_ptr<TechnicalDialog> dialog) {
    tk_ = &interp;
    const std::string path = dialog->window().path();
    Entry entry;
    entry.dialog = std::move(dialog);
    entry.destroyed = interp.bind(
        path, "<Destroy>",
        [this, path](const tk::Event& e) {
            if (e.widget == path) forget(path);
        },
        true);
    dialogs_[path] = std::move(entry);
}

void DialogRegistry::forget(const std::string& path) {
    gone_.push_back(path);
    if (sweep_.pending() || tk_ == nullptr) return;
    // Freed from the event loop, after the callback that destroyed the
    // window has returned; a callback still running holds its dialog.
    sweep_ = tk_->after_idle([this] {
        std::vector<std::string> gone;
        gone.swap(gone_);
        std::vector<Entry> dropped;
        for (const std::string& p : gone) {
            auto it = dialogs_.find(p);
            if (it == dialogs_.end()) continue;
            dropped.push_back(std::move(it->second));
            dialogs_.erase(it);
        }
    });
}

// ---------------------------------------------------------------------------
// Construction

TechnicalDialog& TechnicalDialog::open(DialogHost& host, std::string_view title, DialogOptions options) {
    std::shared_ptr<TechnicalDialog> d = make(host, title, std::move(options));
    TechnicalDialog& ref = *d;
    host.dialogs().add(host.interp(), std::move(d));
    return ref;
}

void TechnicalDialog::keep_open(DialogHost& host, std::shared_ptr<TechnicalDialog> dialog) {
    host.dialogs().add(host.interp(), std::move(dialog));
}

std::shared_ptr<TechnicalDialog> TechnicalDialog::make(DialogHost& host, std::string_view title,
                                                       DialogOptions options) {
    std::shared_ptr<TechnicalDialog> d(new TechnicalDialog(host, title, options));
    d->build(title, options);
    return d;
}

TechnicalDialog::TechnicalDialog(DialogHost& host, std::string_view, DialogOptions options)
    : host_(host),
      tk_(host.interp()),
      owner_(options.parent.value_or(host.root_window())),
      modal_(options.modal),
      error_var_(host.interp().var("")) {}

TechnicalDialog::~TechnicalDialog() = default;

tk::Widget TechnicalDialog::new_child(const tk::Widget& parent, std::string_view stem) {
    return tk_.unique_child(parent, stem);
}

tk::Var& TechnicalDialog::var(const tk::Obj& initial) {
    vars_.push_back(tk_.var(initial));
    return vars_.back();
}

tk::Obj TechnicalDialog::command(Action fn) {
    std::weak_ptr<TechnicalDialog> weak = weak_from_this();
    commands_.push_back(tk_.command([weak, fn = std::move(fn)] {
        // The dialog stays alive until its own callback returns.
        std::shared_ptr<TechnicalDialog> self = weak.lock();
        if (!self || !fn) return;
        fn();
    }));
    return tk::Obj(commands_.back());
}

void TechnicalDialog::bind_key(std::string_view sequence, Action handler) {
    std::weak_ptr<TechnicalDialog> weak = weak_from_this();
    // The key ends here: the application-wide bindings that follow the
    // toplevel's would act on the main window once the dialog is gone.
    bindings_.push_back(tk_.bind_break(window_, sequence, [weak, handler = std::move(handler)](const tk::Event&) {
        std::shared_ptr<TechnicalDialog> self = weak.lock();
        if (!self || !handler) return true;
        handler();
        return true;
    }));
}

void TechnicalDialog::set_close_handler(Action handler) {
    tk_.call({"wm", "protocol", window_, "WM_DELETE_WINDOW", command(std::move(handler))});
}

void TechnicalDialog::build(std::string_view title, const DialogOptions& options) {
    window_ = new_child(owner_, "dialog");
    tk_.call({"toplevel", window_});
    tk_.call({"wm", "title", window_, std::string(title) + options.title_name});
    try {
        tk_.call({"wm", "transient", window_, tk_.call({"winfo", "toplevel", owner_})});
    } catch (const tk::TclError&) {
        // A window manager that refuses: the dialog is shown untied.
    }
    tk_.call({window_, "configure", "-background", FOOTER});
    tk_.call({"wm", "resizable", window_, options.resizable ? 1 : 0, options.resizable ? 1 : 0});
    std::weak_ptr<TechnicalDialog> weak = weak_from_this();
    set_close_handler([weak] {
        if (auto self = weak.lock()) self->close();
    });

    const tk::Widget header = window_.child("header");
    tk_.call({"frame", header, "-background", HEADER});
    tk_.call({"pack", header, "-side", "top", "-fill", "x"});
    const tk::Widget strip = header.child("accent");
    tk_.call({"frame", strip, "-background", options.accent, "-width", 4});
    tk_.call({"pack", strip, "-side", "left", "-fill", "y"});
    const tk::Widget heading = header.child("heading");
    tk_.call({"frame", heading, "-background", HEADER});
    tk_.call({"pack", heading, "-side", "left", "-fill", "both", "-expand", 1, "-padx", 14, "-pady", pad(8, 6)});
    const tk::Widget title_label = heading.child("title");
    tk_.call({"label", title_label, "-text", style::controls::sentence(title) + options.title_name, "-background", HEADER,
              "-foreground", "#ffffff", "-font", tk_font(FONT, 11, true), "-anchor", "w"});
    tk_.call({"pack", title_label, "-fill", "x"});
    if (!options.subtitle.empty()) {
        const tk::Widget sub = heading.child("subtitle");
        tk_.call({"label", sub, "-text", options.subtitle, "-background", HEADER, "-foreground", "#c9d5db", "-font",
                  tk_font(FONT, 8), "-anchor", "w"});
        tk_.call({"pack", sub, "-fill", "x", "-pady", pad(1, 0)});
    }

    body_ = window_.child("body");
    tk_.call({"frame", body_, "-background", SURFACE, "-padx", 16, "-pady", 14});
    tk_.call({"pack", body_, "-fill", "both", "-expand", 1});
    tk_.call({"grid", "columnconfigure", body_, 1, "-weight", 1});

    footer_ = window_.child("footer");
    tk_.call({"frame", footer_, "-background", FOOTER, "-highlightthickness", 1, "-highlightbackground", "#c5cdd2",
              "-padx", 12, "-pady", 10});
}

// ---------------------------------------------------------------------------
// Rows and panes

std::pair<int, int> TechnicalDialog::next_row(int pane) {
    if (span_ == 3) return {row_++, 0};
    const int p = pane == 1 ? 1 : 0;
    const int r = pane_rows_[static_cast<std::size_t>(p)]++;
    row_ = std::max(pane_rows_[0], pane_rows_[1]);
    return {r, 4 * p};
}

void TechnicalDialog::end_panes() {
    row_ = std::max({row_, pane_rows_[0], pane_rows_[1]});
    pane_rows_ = {row_, row_};
}

void TechnicalDialog::two_panes() {
    pane_rows_ = {row_, row_};
    tk_.call({"grid", "columnconfigure", body_, 1, "-weight", 1});
    tk_.call({"grid", "columnconfigure", body_, 3, "-minsize", 24});
    tk_.call({"grid", "columnconfigure", body_, 5, "-weight", 1});
    span_ = 7;
}

int TechnicalDialog::full_row() {
    end_panes();
    const int r = row_++;
    pane_rows_ = {row_, row_};
    return r;
}

tk::Widget TechnicalDialog::section(std::string_view title, int pane) {
    const auto [r, c] = next_row(pane);
    const tk::Widget label = new_child(body_, "section");
    tk_.call({"label", label, "-text", style::controls::sentence(title), "-background", SURFACE, "-foreground",
              PRIMARY, "-font", tk_font(FONT, 9, true), "-anchor", "w"});
    tk_.call({"grid", label, "-row", r, "-column", c, "-columnspan", 3, "-sticky", "ew", "-pady",
              pad(r == 0 ? 0 : 10, 2)});
    return label;
}

tk::Widget TechnicalDialog::block(const tk::Widget& widget, Pady pady, bool expand) {
    const int r = full_row();
    tk_.call({"grid", widget, "-row", r, "-column", 0, "-columnspan", span_, "-sticky", expand ? "nsew" : "ew",
              "-pady", pad(pady.top, pady.bottom)});
    if (expand) tk_.call({"grid", "rowconfigure", body_, r, "-weight", 1});
    return widget;
}

tk::Widget TechnicalDialog::text(std::string_view message) {
    const tk::Widget label = new_child(body_, "text");
    tk_.call({"label", label, "-text", message, "-background", SURFACE, "-foreground", MUTED, "-font",
              tk_font(FONT, 9), "-justify", "left", "-anchor", "w", "-wraplength", 460});
    return block(label, {0, 6});
}

tk::Widget TechnicalDialog::note(tk::Var& textvariable) {
    const int r = full_row();
    const tk::Widget label = new_child(body_, "note");
    tk_.call({"label", label, "-textvariable", textvariable, "-background", SURFACE, "-foreground", MUTED, "-font",
              tk_font(FONT, 8), "-justify", "left", "-anchor", "w", "-wraplength", 430});
    tk_.call({"grid", label, "-row", r, "-column", 0, "-columnspan", span_, "-sticky", "ew", "-pady", pad(5, 2)});
    return label;
}

tk::Widget TechnicalDialog::badge(const tk::Widget& parent, std::string_view text, std::string_view fg,
                                  std::string_view bg) {
    const tk::Widget label = new_child(parent, "badge");
    tk_.call({"label", label, "-text", text, "-background", bg, "-foreground", fg, "-font", tk_font(FONT, 7, true),
              "-padx", 6, "-pady", 1});
    return label;
}

void TechnicalDialog::keep_row(const tk::Widget& key, std::vector<tk::Widget> widgets) {
    rows_[key.path()] = std::move(widgets);
}

std::vector<tk::Widget> TechnicalDialog::row_widgets(const tk::Widget& widget) const {
    auto it = rows_.find(widget.path());
    if (it != rows_.end()) return it->second;
    return {widget};
}

std::optional<tk::Widget> TechnicalDialog::row_label(const tk::Widget& widget) const {
    auto it = labels_.find(widget.path());
    if (it == labels_.end()) return std::nullopt;
    return it->second;
}

void TechnicalDialog::set_visible(const tk::Widget& widget, bool visible) {
    for (const tk::Widget& w : row_widgets(widget)) {
        if (visible) {
            tk_.call({"grid", w});
        } else {
            tk_.call({"grid", "remove", w});
        }
    }
}

// ---------------------------------------------------------------------------
// Labelled inputs

namespace {
tk::Widget caption(tk::Interp& interp, const tk::Widget& label, std::string_view text, bool radios) {
    interp.call({"label", label, "-text", text, "-background", SURFACE, "-foreground", INK, "-font",
                 tk_font(FONT, 9), "-anchor", radios ? "nw" : "w"});
    return label;
}
}  // namespace

tk::Widget TechnicalDialog::field(std::string_view label, tk::Var& variable, FieldOptions options) {
    const auto [r, c] = next_row(options.pane);
    const tk::Widget cap = caption(tk_, new_child(body_, "label"), label, false);
    tk_.call({"grid", cap, "-row", r, "-column", c, "-sticky", "w", "-padx", pad(0, 16), "-pady", 5});

    const tk::Widget entry = new_child(body_, "entry");
    tk_.call({"entry", entry, "-textvariable", variable, "-width", options.width, "-background", "#ffffff",
              "-foreground", INK, "-insertbackground", INK, "-relief", "flat", "-borderwidth", 0, "-font",
              tk_font("Consolas", 10), "-highlightthickness", 1, "-highlightbackground", BORDER, "-highlightcolor",
              FOCUS, "-disabledbackground", PANEL, "-disabledforeground", "#9aa5ab"});
    const bool third = !options.unit.empty() || options.colour;
    tk_.call({"grid", entry, "-row", r, "-column", c + 1, "-columnspan", third ? 1 : 2, "-sticky", "ew", "-ipady", 4,
              "-pady", 5});
    entries_.push_back(entry);
    std::vector<tk::Widget> row = {cap, entry};

    if (options.colour) {
        const tk::Widget swatch = new_child(body_, "swatch");
        tk_.call({"label", swatch, "-width", 3, "-relief", "flat", "-borderwidth", 0, "-highlightthickness", 1,
                  "-highlightbackground", BORDER, "-background", FOOTER});
        tk_.call({"grid", swatch, "-row", r, "-column", c + 2, "-sticky", "ns", "-padx", pad(8, 0), "-pady", 5});
        row.push_back(swatch);
        tk::Interp* interp = &tk_;
        std::weak_ptr<TechnicalDialog> weak = weak_from_this();
        auto repaint = [interp, weak, swatch](const std::string& value) {
            if (weak.expired() || !interp->exists(swatch)) return;
            interp->call({swatch, "configure", "-background",
                          valid_hex_colour(value) ? tk::Obj(trim(value)) : tk::Obj(FOOTER)});
        };
        repaint(variable.get());
        variable.on_write(repaint);
    } else if (!options.unit.empty()) {
        const tk::Widget unit = new_child(body_, "unit");
        tk_.call({"label", unit, "-text", options.unit, "-background", SURFACE, "-foreground", MUTED, "-font",
                  tk_font(FONT, 8), "-anchor", "w"});
        tk_.call({"grid", unit, "-row", r, "-column", c + 2, "-sticky", "w", "-padx", pad(8, 0), "-pady", 5});
        row.push_back(unit);
    }
    labels_[entry.path()] = cap;
    keep_row(entry, std::move(row));
    clear_error_on_key_release(entry);
    return entry;
}

tk::Widget TechnicalDialog::choice(std::string_view label, tk::Var& variable, const std::vector<std::string>& values,
                                   ChoiceOptions options) {
    const auto [r, c] = next_row(options.pane);
    const tk::Widget cap = caption(tk_, new_child(body_, "label"), label, false);
    tk_.call({"grid", cap, "-row", r, "-column", c, "-sticky", "w", "-padx", pad(0, 16), "-pady", 5});
    const tk::Widget box = new_child(body_, "choice");
    tk_.call({"ttk::combobox", box, "-textvariable", variable, "-values", tk::Obj(values), "-width", options.width,
              "-state", options.editable ? "normal" : "readonly"});
    tk_.call({"grid", box, "-row", r, "-column", c + 1, "-columnspan", 2, "-sticky", "ew", "-ipady", 2, "-pady", 5});
    labels_[box.path()] = cap;
    keep_row(box, {cap, box});
    return box;
}

tk::Widget TechnicalDialog::integer(std::string_view label, tk::Var& variable, IntegerOptions options) {
    const auto [r, c] = next_row(options.pane);
    const tk::Widget cap = caption(tk_, new_child(body_, "label"), label, false);
    tk_.call({"grid", cap, "-row", r, "-column", c, "-sticky", "w", "-padx", pad(0, 16), "-pady", 5});
    const tk::Widget spin = new_child(body_, "spin");
    tk_.call({"spinbox", spin, "-from", options.lo, "-to", options.hi, "-increment", 1, "-textvariable", variable,
              "-width", options.width, "-background", "#ffffff", "-foreground", INK, "-insertbackground", INK,
              "-relief", "flat", "-borderwidth", 0, "-font", tk_font("Consolas", 10), "-highlightthickness", 1,
              "-highlightbackground", BORDER, "-highlightcolor", FOCUS, "-buttonbackground", FOOTER});
    tk_.call({"grid", spin, "-row", r, "-column", c + 1, "-sticky", "w", "-ipady", 3, "-pady", 5});
    keep_row(spin, {cap, spin});
    return spin;
}

tk::Widget TechnicalDialog::radios(std::string_view label, tk::Var& variable,
                                   const std::vector<std::pair<std::string, std::string>>& options,
                                   RadiosOptions more) {
    const auto [r, c] = next_row(more.pane);
    const tk::Widget cap = caption(tk_, new_child(body_, "label"), label, true);
    tk_.call({"grid", cap, "-row", r, "-column", c, "-sticky", more.vertical ? "nw" : "w", "-padx", pad(0, 16),
              "-pady", 5});
    const tk::Widget holder = new_child(body_, "radios");
    tk_.call({"frame", holder, "-background", SURFACE});
    tk_.call({"grid", holder, "-row", r, "-column", c + 1, "-columnspan", 2, "-sticky", "w", "-pady", 5});
    bool first = true;
    for (const auto& [text, value] : options) {
        const tk::Widget b = radio(text, variable, value, more.command, holder);
        if (more.vertical) {
            tk_.call({"pack", b, "-anchor", "w", "-pady", pad(first ? 0 : 2, 0)});
        } else {
            tk_.call({"pack", b, "-side", "left", "-padx", pad(0, 14)});
        }
        first = false;
    }
    keep_row(holder, {cap, holder});
    return holder;
}

// ---------------------------------------------------------------------------
// Controls

tk::Widget TechnicalDialog::button(std::string_view text, Action command_fn, bool primary,
                                   std::optional<tk::Widget> parent) {
    const tk::Widget holder = parent.value_or(body_);
    const tk::Widget path = new_child(holder, "button");
    const tk::Obj cmd = command(std::move(command_fn));
    return primary ? flat_button(tk_, path, text, cmd, true) : soft_button(tk_, path, text, cmd);
}

tk::Widget TechnicalDialog::radio(std::string_view text, tk::Var& variable, std::string_view value,
                                  Action command_fn, std::optional<tk::Widget> parent) {
    const tk::Widget holder = parent.value_or(body_);
    tk::Obj bg(SURFACE);
    try {
        bg = tk_.call({holder, "cget", "-background"});
    } catch (const tk::TclError&) {
        // A themed frame has no background option.
    }
    const tk::Widget b = new_child(holder, "radio");
    tk_.call({"radiobutton", b, "-text", text, "-variable", variable, "-value", value, "-command",
              command_fn ? command(std::move(command_fn)) : tk::Obj(), "-background", bg, "-activebackground", bg,
              "-foreground", INK, "-activeforeground", INK, "-selectcolor", "#ffffff", "-font", tk_font(FONT, 9),
              "-relief", "flat", "-borderwidth", 0, "-highlightthickness", 0, "-anchor", "w",
              "-disabledforeground", "#9aa5ab", "-cursor", "hand2"});
    return b;
}

tk::Widget TechnicalDialog::checkbox(std::string_view text, tk::Var& variable) {
    const int r = full_row();
    const tk::Widget b = new_child(body_, "check");
    tk_.call({"checkbutton", b, "-text", text, "-variable", variable, "-background", SURFACE, "-activebackground",
              SURFACE, "-foreground", INK, "-activeforeground", INK, "-selectcolor", "#ffffff", "-font",
              tk_font(FONT, 9), "-relief", "flat", "-borderwidth", 0, "-highlightthickness", 0});
    tk_.call({"grid", b, "-row", r, "-column", 0, "-columnspan", span_, "-sticky", "w", "-pady", pad(7, 3)});
    return b;
}

tk::Widget TechnicalDialog::option(std::string_view title, std::string_view detail, Action command_fn,
                                   bool primary) {
    const std::string bg(primary ? PRIMARY : std::string_view("#ffffff"));
    const std::string fg(primary ? std::string_view("#ffffff") : INK);
    const std::string sub(primary ? std::string_view("#d6e9f2") : MUTED);
    const std::string hover(primary ? PRIMARY_ACTIVE : std::string_view("#e8f1f6"));

    const tk::Widget tile = new_child(body_, "option");
    tk_.call({"frame", tile, "-background", bg, "-highlightthickness", 1, "-highlightbackground", BORDER,
              "-highlightcolor", FOCUS, "-takefocus", 1, "-cursor", "hand2", "-padx", 14, "-pady", 8});
    std::vector<tk::Widget> parts = {tile};
    const tk::Widget t = tile.child("title");
    tk_.call({"label", t, "-text", title, "-background", bg, "-foreground", fg, "-font", tk_font(FONT, 9, true),
              "-anchor", "w"});
    tk_.call({"pack", t, "-fill", "x"});
    parts.push_back(t);
    if (!detail.empty()) {
        const tk::Widget d = tile.child("detail");
        tk_.call({"label", d, "-text", detail, "-background", bg, "-foreground", sub, "-font", tk_font(FONT, 9),
                  "-anchor", "w"});
        tk_.call({"pack", d, "-fill", "x"});
        parts.push_back(d);
    }
    tk::Interp* interp = &tk_;
    auto paint = [interp, parts](const std::string& colour) {
        for (const tk::Widget& p : parts) {
            if (interp->exists(p)) interp->call({p, "configure", "-background", colour});
        }
    };
    std::weak_ptr<TechnicalDialog> weak = weak_from_this();
    auto run = std::make_shared<Action>(std::move(command_fn));
    auto invoke = [weak, run](const tk::Event&) {
        std::shared_ptr<TechnicalDialog> self = weak.lock();
        if (self && *run) (*run)();
    };
    for (const tk::Widget& p : parts) {
        bindings_.push_back(tk_.bind(p, "<Button-1>", invoke));
        bindings_.push_back(tk_.bind(p, "<Enter>", [paint, hover](const tk::Event&) { paint(hover); }));
        bindings_.push_back(tk_.bind(p, "<Leave>", [paint, bg](const tk::Event&) { paint(bg); }));
    }
    bindings_.push_back(tk_.bind(tile, "<Return>", invoke));
    bindings_.push_back(tk_.bind(tile, "<space>", invoke));
    bindings_.push_back(tk_.bind(tile, "<FocusIn>", [interp, tile](const tk::Event&) {
        interp->call({tile, "configure", "-highlightbackground", FOCUS});
    }));
    bindings_.push_back(tk_.bind(tile, "<FocusOut>", [interp, tile](const tk::Event&) {
        if (interp->exists(tile)) interp->call({tile, "configure", "-highlightbackground", BORDER});
    }));
    return block(tile, {4, 4});
}

tk::Widget TechnicalDialog::listbox(const std::vector<std::string>& items, bool multiple, int height, int width) {
    const tk::Widget list = new_child(body_, "list");
    tk_.call({"listbox", list, "-selectmode", multiple ? "extended" : "browse", "-exportselection", 0, "-height",
              height, "-width", width, "-background", "#ffffff", "-foreground", INK, "-relief", "flat",
              "-borderwidth", 0, "-font", tk_font(FONT, 9), "-highlightthickness", 1, "-highlightbackground", BORDER,
              "-highlightcolor", FOCUS, "-selectbackground", PRIMARY, "-selectforeground", "#ffffff", "-activestyle",
              "none"});
    for (const std::string& item : items) tk_.call({list, "insert", "end", item});
    return block(list, {}, true);
}

tk::Widget TechnicalDialog::buttons(const std::vector<std::pair<std::string, Action>>& specs) {
    const tk::Widget row = new_child(body_, "buttons");
    tk_.call({"frame", row, "-background", SURFACE});
    int k = 0;
    for (const auto& [text, fn] : specs) {
        const tk::Widget b = soft_button(tk_, new_child(row, "button"), text, command(fn));
        tk_.call({"pack", b, "-side", "left", "-padx", pad(k == 0 ? 0 : 8, 0)});
        ++k;
    }
    return block(row, {2, 6});
}

tk::Widget TechnicalDialog::facts(const std::vector<std::pair<std::string, std::string>>& rows,
                                  const std::map<std::string, std::string>& colours,
                                  const std::set<std::string>& bold) {
    const tk::Widget panel = new_child(body_, "facts");
    tk_.call({"frame", panel, "-background", PANEL, "-highlightthickness", 1, "-highlightbackground", "#d5dde2",
              "-padx", 12, "-pady", 8});
    tk_.call({"grid", "columnconfigure", panel, 1, "-weight", 1});
    const int wraplength = wrap(54);
    int r = 0;
    for (const auto& [label, value] : rows) {
        const tk::Widget l = new_child(panel, "label");
        tk_.call({"label", l, "-text", label, "-background", PANEL, "-foreground", MUTED, "-font", tk_font(FONT, 9),
                  "-anchor", "w"});
        tk_.call({"grid", l, "-row", r, "-column", 0, "-sticky", "nw", "-padx", pad(0, 18), "-pady", 2});
        const tk::Widget v = new_child(panel, "value");
        auto colour = colours.find(label);
        tk_.call({"label", v, "-text", value, "-background", PANEL, "-foreground",
                  colour == colours.end() ? std::string(INK) : colour->second, "-anchor", "w", "-justify", "left",
                  "-wraplength", wraplength, "-font", tk_font(FONT, 9, bold.contains(label))});
        tk_.call({"grid", v, "-row", r, "-column", 1, "-sticky", "w", "-pady", 2});
        ++r;
    }
    return block(panel, {0, 8});
}

void TechnicalDialog::notes(std::string_view title, const std::vector<std::string>& items, std::string_view colour,
                            std::string_view mark) {
    if (items.empty()) return;
    const tk::Widget t = new_child(body_, "notes");
    tk_.call({"label", t, "-text", style::controls::sentence(title), "-background", SURFACE, "-foreground", colour,
              "-font", tk_font(FONT, 9, true), "-anchor", "w"});
    block(t, {6, 1});
    const int wraplength = wrap(64);
    for (const std::string& item : items) {
        const tk::Widget l = new_child(body_, "item");
        tk_.call({"label", l, "-text", std::string(mark) + " " + item, "-background", SURFACE, "-foreground", colour,
                  "-font", tk_font(FONT, 9), "-justify", "left", "-anchor", "w", "-wraplength", wraplength});
        block(l, {0, 2});
    }
}

tk::Widget TechnicalDialog::scroll_area() {
    const tk::Widget holder = new_child(body_, "scroll");
    tk_.call({"frame", holder, "-background", SURFACE});
    const tk::Widget canvas = holder.child("canvas");
    tk_.call({"canvas", canvas, "-background", SURFACE, "-highlightthickness", 0, "-borderwidth", 0});
    const tk::Widget bar = holder.child("bar");
    tk_.call({"ttk::scrollbar", bar, "-orient", "vertical", "-command", tk::Obj::list({canvas.path(), "yview"})});
    tk_.call({canvas, "configure", "-yscrollcommand", style::controls::autohide(tk_, bar)});
    tk_.call({"pack", bar, "-side", "right", "-fill", "y"});
    tk_.call({"pack", canvas, "-side", "left", "-fill", "both", "-expand", 1});
    const tk::Widget inner = canvas.child("inner");
    tk_.call({"frame", inner, "-background", SURFACE});
    const tk::Obj item = tk_.call({canvas, "create", "window", 0, 0, "-window", inner, "-anchor", "nw"});

    tk::Interp* interp = &tk_;
    bindings_.push_back(tk_.bind(inner, "<Configure>", [interp, canvas](const tk::Event&) {
        interp->call({canvas, "configure", "-scrollregion", interp->call({canvas, "bbox", "all"})});
    }));
    bindings_.push_back(tk_.bind(canvas, "<Configure>", [interp, canvas, item](const tk::Event& e) {
        interp->call({canvas, "itemconfigure", item, "-width", std::max(1, e.width)});
    }));
    bindings_.push_back(tk_.bind_wheel(window_, [interp, canvas](const tk::Event& e) {
        if (interp->exists(canvas)) interp->call({canvas, "yview", "scroll", e.delta > 0 ? -1 : 1, "units"});
    }));
    block(holder, {0, 0}, true);
    scroll_canvas_ = canvas;
    scroll_bar_ = bar;
    return inner;
}

int TechnicalDialog::wrap(int characters) {
    try {
        const long long n = tk_.call({"font", "measure", tk_font(FONT, 9), "n"}).as_int();
        return static_cast<int>(std::max<long long>(n * characters, 280));
    } catch (const tk::TclError&) {
        return 430;
    }
}

// ---------------------------------------------------------------------------
// Footer

void TechnicalDialog::pack_footer() {
    if (footer_packed_) return;
    tk_.call({"pack", footer_, "-side", "bottom", "-fill", "x", "-before", body_});
    footer_packed_ = true;
}

tk::Widget TechnicalDialog::footer_button(std::string_view text, Action command_fn, bool primary) {
    pack_footer();
    if (!footer_left_) {
        footer_left_ = footer_.child("left");
        tk_.call({"frame", *footer_left_, "-background", FOOTER});
        tk_.call({"pack", *footer_left_, "-side", "left"});
    }
    const tk::Widget b = flat_button(tk_, new_child(*footer_left_, "button"), text, command(std::move(command_fn)),
                                     primary);
    tk_.call({"pack", b, "-side", "left", "-padx", pad(0, 8)});
    return b;
}

std::optional<tk::Widget> TechnicalDialog::actions(std::optional<std::string> primary_text, Action primary_command,
                                                   std::string cancel_text, Action cancel_command) {
    end_panes();
    const tk::Widget error_line = body_.child("error");
    tk_.call({"label", error_line, "-textvariable", error_var_, "-background", SURFACE, "-foreground", ERROR,
              "-font", tk_font(FONT, 8), "-justify", "left", "-anchor", "w", "-wraplength", 430});
    tk_.call({"grid", error_line, "-row", row_, "-column", 0, "-columnspan", span_, "-sticky", "ew", "-pady",
              pad(7, 0)});
    ++row_;
    pack_footer();

    std::weak_ptr<TechnicalDialog> weak = weak_from_this();
    Action cancel = cancel_command ? std::move(cancel_command) : Action([weak] {
        if (auto self = weak.lock()) self->close();
    });
    if (!primary_text) {
        cancel_button_ = flat_button(tk_, footer_.child("cancel"), cancel_text, command(cancel), false);
        tk_.call({"pack", *cancel_button_, "-side", "right"});
        bind_key("<Escape>", cancel);
        return std::nullopt;
    }
    primary_button_ = flat_button(tk_, footer_.child("primary"), *primary_text, command(primary_command), true);
    tk_.call({"pack", *primary_button_, "-side", "right"});
    cancel_button_ = flat_button(tk_, footer_.child("cancel"), cancel_text, command(cancel), false);
    tk_.call({"pack", *cancel_button_, "-side", "right", "-padx", pad(0, 8)});
    const tk::Widget primary = *primary_button_;
    tk::Interp* interp = &tk_;
    bind_key("<Return>", [interp, primary, primary_command] {
        if (primary_command && is_enabled(*interp, primary)) primary_command();
    });
    bind_key("<Escape>", cancel);
    return primary_button_;
}

void TechnicalDialog::set_error(std::string_view message, std::optional<tk::Widget> entry) {
    error_var_.set(message);
    for (const tk::Widget& e : entries_) {
        if (!tk_.exists(e)) continue;
        if (entry && e == *entry) {
            tk_.call({e, "configure", "-highlightbackground", ERROR, "-highlightcolor", ERROR});
        } else {
            tk_.call({e, "configure", "-highlightbackground", BORDER, "-highlightcolor", FOCUS});
        }
    }
    if (entry) {
        tk_.call({"focus", *entry});
        tk_.call({*entry, "selection", "range", 0, "end"});
    }
}

void TechnicalDialog::clear_error_on_key_release(const tk::Widget& entry) {
    std::weak_ptr<TechnicalDialog> weak = weak_from_this();
    bindings_.push_back(tk_.bind(entry, "<KeyRelease>", [weak](const tk::Event& e) {
        if (e.keysym == "Return" || e.keysym == "KP_Enter") return;
        if (auto self = weak.lock()) self->clear_error();
    }));
}

void TechnicalDialog::clear_error() {
    error_var_.set("");
    for (const tk::Widget& e : entries_) {
        if (tk_.exists(e)) tk_.call({e, "configure", "-highlightbackground", BORDER, "-highlightcolor", FOCUS});
    }
}

// ---------------------------------------------------------------------------
// Showing and closing

void TechnicalDialog::try_grab() {
    try {
        tk_.call({"grab", "set", window_});
    } catch (const tk::TclError&) {
        // On X11 a window that is not mapped yet cannot take the grab: take
        // it once the window is mapped, so a dialog opened from a mouse
        // press is still modal.
        tk::Interp* interp = &tk_;
        const tk::Widget win = window_;
        std::weak_ptr<TechnicalDialog> weak = weak_from_this();
        map_grab_ = tk_.bind(window_, "<Map>", [interp, win, weak](const tk::Event& e) {
            if (e.widget != win.path()) return;
            std::shared_ptr<TechnicalDialog> self = weak.lock();
            if (!self || self->closed_) return;
            try {
                interp->call({"grab", "set", win});
            } catch (const tk::TclError&) {
                // Still refused (another application holds a global grab).
            }
            self->map_grab_.reset();  // one shot; nothing runs after this
        }, true);
    }
}

void TechnicalDialog::show(std::optional<tk::Widget> first) {
    try {
        host_.center_dialog(window_);
    } catch (const std::exception&) {
        // The window manager's place will do.
    }
    if (modal_) {
        previous_grab_.reset();
        try {
            const std::string holder = tk_.call({"grab", "current"}).str();
            if (!holder.empty() && holder.front() == '.' && tk_.exists(tk::Widget(holder))) {
                previous_grab_ = tk::Widget(holder);
            }
        } catch (const std::exception&) {
            previous_grab_.reset();
        }
        try_grab();
    }
    if (first) {
        const std::string cls = tk_.call({"winfo", "class", *first}).str();
        if (cls == "Button") {
            tk_.call({"focus", window_});
        } else {
            tk_.call({"focus", *first});
            if (cls == "Entry" || cls == "TEntry" || cls == "TCombobox") {
                tk_.call({*first, "selection", "range", 0, "end"});
            }
        }
    }
}

void TechnicalDialog::close() {
    closed_ = true;
    try {
        if (tk_.exists(window_)) tk_.call({"destroy", window_});
    } catch (const tk::TclError&) {
        // Already going.
    }
    const std::optional<tk::Widget> previous = previous_grab_;
    previous_grab_.reset();
    if (previous && *previous != window_) {
        try {
            if (tk_.exists(*previous)) tk_.call({"grab", "set", *previous});
        } catch (const tk::TclError&) {
            // The earlier holder cannot take it back; no grab.
        }
    }
}

// ---------------------------------------------------------------------------
// Free functions

bool valid_hex_colour(std::string_view value) {
    const std::string t = trim(value);
    if (t.size() != 7 || t[0] != '#') return false;
    return std::all_of(t.begin() + 1, t.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

tk::Widget flat_button(tk::Interp& interp, const tk::Widget& path, std::string_view text, const tk::Obj& command,
                       bool primary) {
    style::controls::ButtonOptions o;
    if (primary) {
        o.font = style::controls::FontSpec{FONT, 9, true};
        o.padx = 16;
        o.pady = 5;
        style::controls::primary(interp, path, text, command, o);
    } else {
        o.font = style::controls::FontSpec{FONT, 9, false};
        o.padx = 14;
        o.pady = 4;
        style::controls::secondary(interp, path, text, command, o);
    }
    interp.call({"set", std::string(FLAT_PRIMARY) + "(" + path.path() + ")", primary ? 1 : 0});
    return path;
}

tk::Widget soft_button(tk::Interp& interp, const tk::Widget& path, std::string_view text, const tk::Obj& command) {
    return flat_button(interp, path, text, command, false);
}

bool is_flat_primary(tk::Interp& interp, const tk::Widget& button) {
    const std::string name = std::string(FLAT_PRIMARY) + "(" + button.path() + ")";
    if (!interp.call({"info", "exists", name}).as_bool()) return false;
    return interp.call({"set", name}).as_bool();
}

void set_enabled(tk::Interp& interp, const tk::Widget& button, bool enabled) {
    interp.call({button, "configure", "-state", enabled ? "normal" : "disabled", "-cursor",
                 enabled ? "hand2" : "arrow"});
    if (is_flat_primary(interp, button)) {
        interp.call({button, "configure", "-background",
                     enabled ? style::controls::PRIMARY : PRIMARY_DISABLED});
    }
}

bool is_enabled(tk::Interp& interp, const tk::Widget& button) {
    return interp.call({button, "cget", "-state"}).str() != "disabled";
}

namespace detail {

std::pair<long long, long long> centred_position(long long ox, long long oy, long long ow, long long oh,
                                                 long long ww, long long wh, bool upper) {
    long long x = ox + floor_div(ow - ww, 2);
    long long y = oy + floor_div(oh - wh, upper ? 3 : 2);
    x = std::clamp(x, ox, ox + std::max(0LL, ow - ww));
    y = std::clamp(y, oy, oy + std::max(0LL, oh - wh));
    return {x, y};
}

}  // namespace detail

void centre_over(tk::Interp& interp, const tk::Widget& window, const tk::Widget& owner, bool upper) {
    // A new window is mapped from the idle queue: one that has not been
    // shown yet is held back while its size is settled, so that it first
    // appears where it belongs and not at the screen's corner.
    bool held = false;
    try {
        if (!interp.call({"winfo", "ismapped", window}).as_bool() &&
            interp.call({"wm", "state", window}).str() == "normal") {
            interp.call({"wm", "withdraw", window});
            held = true;
        }
    } catch (const tk::TclError&) {
        held = false;
    }
    const auto show_held = [&] {
        if (!held) return;
        try {
            interp.call({"wm", "deiconify", window});
            interp.update_idletasks();
        } catch (const tk::TclError&) {
            // Gone meanwhile.
        }
    };
    try {
        interp.update_idletasks();
        const tk::Widget top(interp.call({"winfo", "toplevel", owner}).str());
        const long long ww = std::max(interp.call({"winfo", "width", window}).as_int(),
                                      interp.call({"winfo", "reqwidth", window}).as_int());
        const long long wh = std::max(interp.call({"winfo", "height", window}).as_int(),
                                      interp.call({"winfo", "reqheight", window}).as_int());
        long long ox = 0;
        long long oy = 0;
        long long ow = 0;
        long long oh = 0;
        const bool viewable = interp.call({"winfo", "viewable", top}).as_bool();
        const std::string state = interp.call({"wm", "state", top}).str();
        if (viewable && (state == "normal" || state == "zoomed")) {
            ox = interp.call({"winfo", "rootx", top}).as_int();
            oy = interp.call({"winfo", "rooty", top}).as_int();
            ow = interp.call({"winfo", "width", top}).as_int();
            oh = interp.call({"winfo", "height", top}).as_int();
        } else {
            ow = interp.call({"winfo", "screenwidth", window}).as_int();
            oh = interp.call({"winfo", "screenheight", window}).as_int();
        }
        auto [x, y] = detail::centred_position(ox, oy, ow, oh, ww, wh, upper);
        // An owner that reaches past the screen's edge (a main window larger
        // than the screen, or moved partly off it) must not take the dialog
        // and its footer buttons with it.
        const long long sw = interp.call({"winfo", "screenwidth", window}).as_int();
        const long long sh = interp.call({"winfo", "screenheight", window}).as_int();
        x = std::clamp(x, 0LL, std::max(0LL, sw - ww));
        y = std::clamp(y, 0LL, std::max(0LL, sh - wh));
        interp.call({"wm", "geometry", window, "+" + core::num::integer(x) + "+" + core::num::integer(y)});
    } catch (const tk::TclError&) {
        // The window stays where it is.
    }
    show_held();
}

void wait_window(tk::Interp& interp, const tk::Widget& window) {
    // A copy: the dialog holding `window` may be freed while the loop runs.
    const tk::Widget awaited = window;
    const tk::Widget root = interp.root();
    while (true) {
        try {
            if (!interp.exists(root) || !interp.exists(awaited)) return;
        } catch (const tk::TclError&) {
            return;
        }
        interp.do_one_event(true);
    }
}

}  // namespace ui_tk
