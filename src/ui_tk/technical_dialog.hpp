// The dialog shell: every popup of the program is one TechnicalDialog, a
// top-level window with a dark header (accent strip, title in sentence
// case, optional subtitle), a white body whose rows share one grid, an
// inline error line and a light footer with cancel left of the primary
// action.  Message boxes are built on it too (ui_tk/messages.hpp).
//
// Use
// ---
//     auto& dlg = ui_tk::TechnicalDialog::open(app, "Grid Settings", {.subtitle = "Spacing and colour"});
//     auto& spacing = dlg.var("1.0");
//     auto entry = dlg.field("Grid spacing", spacing, {.unit = "m"});
//     dlg.actions("Apply", [&dlg, &spacing, entry] {
//         if (!ok(spacing.get())) return dlg.set_error("Enter a positive spacing.", entry);
//         ...;
//         dlg.close();
//     });
//     dlg.show(entry);
//
// Lifetime: `open` keeps the dialog in its host's registry, keyed by window
// path; the dialog (with every command, binding, variable and trace it
// made) is freed after its window is gone and its own running callback, if
// any, has returned.  Callbacks given to the dialog may therefore close it
// and keep using the dialog until they return.  Everything runs on the UI
// thread.  `show` never waits; a caller that needs an answer waits for the
// window (see wait_window).
#pragma once

#include <array>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/tk/bridge.hpp"

namespace ui_tk {

// Palette of the shell.
inline constexpr std::string_view HEADER = "#26343c";
inline constexpr std::string_view HEADER_LINE = "#1681b8";
inline constexpr std::string_view SURFACE = "#ffffff";
inline constexpr std::string_view FOOTER = "#eef2f4";
inline constexpr std::string_view INK = "#17212b";
inline constexpr std::string_view MUTED = "#5f6b73";
inline constexpr std::string_view BORDER = "#8b979f";
inline constexpr std::string_view FOCUS = "#1681b8";
inline constexpr std::string_view ERROR = "#b42318";
inline constexpr std::string_view PRIMARY = "#176b91";
inline constexpr std::string_view PRIMARY_ACTIVE = "#115777";
inline constexpr std::string_view SUCCESS = "#15803d";
inline constexpr std::string_view WARNING = "#b45309";
inline constexpr std::string_view PANEL = "#f4f7f9";
inline constexpr std::string_view FONT = "Segoe UI";
// Background of a disabled primary flat button.
inline constexpr std::string_view PRIMARY_DISABLED = "#9fb3bf";
// The soft body button colour (accepted by soft_button and ignored).
inline constexpr std::string_view SOFT = "#e6edf1";

class TechnicalDialog;

// Dialogs by window path, kept until their window is gone.
class DialogRegistry {
public:
    DialogRegistry() = default;
    DialogRegistry(const DialogRegistry&) = delete;
    DialogRegistry& operator=(const DialogRegistry&) = delete;
    ~DialogRegistry();

    // The dialog whose window is `path`, or nullptr.
    TechnicalDialog* find(const std::string& path) const;
    std::size_t size() const { return dialogs_.size(); }

private:
    friend class TechnicalDialog;
    struct Entry {
        std::shared_ptr<TechnicalDialog> dialog;
        platform::tk::Binding destroyed;
    };
    void add(platform::tk::Interp& tk, std::shared_ptr<TechnicalDialog> dialog);
    void forget(const std::string& path);
    platform::tk::Interp* tk_ = nullptr;
    std::map<std::string, Entry> dialogs_;
    std::vector<std::string> gone_;
    platform::tk::Timer sweep_;
};

// What a dialog needs of its application object: the interpreter, the root
// window (owner when no parent is given), the placement of dialogs and the
// registry that keeps them.
class DialogHost {
public:
    virtual ~DialogHost() = default;
    virtual platform::tk::Interp& interp() = 0;
    virtual platform::tk::Widget root_window() const = 0;
    // Places a dialog window before it is shown; may throw (ignored).
    virtual void center_dialog(const platform::tk::Widget& window) = 0;
    DialogRegistry& dialogs() { return dialogs_; }

private:
    DialogRegistry dialogs_;
};

struct DialogOptions {
    std::string subtitle = {};
    bool modal = true;
    std::optional<platform::tk::Widget> parent = std::nullopt;  // default: the host's root window
    bool resizable = false;
    std::string accent = std::string(HEADER_LINE);
    // A name the title ends with (a joint's or member's letters), shown as
    // drawn after the title: the heading's sentence case never lowers it.
    std::string title_name = {};
};

struct FieldOptions {
    std::string unit = {};
    bool colour = false;  // a live colour swatch instead of the unit text
    int width = 18;
    int pane = 0;
};

struct ChoiceOptions {
    int width = 26;
    bool editable = false;
    int pane = 0;
};

struct IntegerOptions {
    int lo = 1;
    int hi = 999;
    int width = 8;
    int pane = 0;
};

struct RadiosOptions {
    std::function<void()> command = {};
    bool vertical = false;
    int pane = 0;
};

// Vertical padding (above, below) in pixels.
struct Pady {
    int top = 5;
    int bottom = 5;
};

using Action = std::function<void()>;

class TechnicalDialog : public std::enable_shared_from_this<TechnicalDialog> {
public:
    // A new dialog kept in host.dialogs() until its window is gone.
    static TechnicalDialog& open(DialogHost& host, std::string_view title, DialogOptions options = {});
    // A new dialog owned by the caller only (the message box waits for it).
    static std::shared_ptr<TechnicalDialog> make(DialogHost& host, std::string_view title,
                                                 DialogOptions options = {});

    TechnicalDialog(const TechnicalDialog&) = delete;
    TechnicalDialog& operator=(const TechnicalDialog&) = delete;
    ~TechnicalDialog();

    platform::tk::Interp& interp() { return tk_; }
    const platform::tk::Widget& window() const { return window_; }
    const platform::tk::Widget& body() const { return body_; }
    const platform::tk::Widget& footer() const { return footer_; }
    platform::tk::Var& error_var() { return error_var_; }
    const std::vector<platform::tk::Widget>& entries() const { return entries_; }
    int row() const { return row_; }
    std::array<int, 2> pane_rows() const { return pane_rows_; }
    int span() const { return span_; }
    const std::optional<platform::tk::Widget>& primary_button() const { return primary_button_; }
    const std::optional<platform::tk::Widget>& cancel_button() const { return cancel_button_; }
    const std::optional<platform::tk::Widget>& scroll_canvas() const { return scroll_canvas_; }
    const std::optional<platform::tk::Widget>& scroll_bar() const { return scroll_bar_; }
    bool modal() const { return modal_; }
    bool closed() const { return closed_; }

    // A Tk variable owned by the dialog (lives as long as it).
    platform::tk::Var& var(const platform::tk::Obj& initial = {});
    // A Tcl command owned by the dialog that runs fn with the dialog kept
    // alive.  For the caller's own widgets in the body.
    platform::tk::Obj command(Action fn);
    // Registers an entry the caller built, so set_error/clear_error repaint it.
    void register_entry(const platform::tk::Widget& entry) { entries_.push_back(entry); }

    // Rows and panes.
    std::pair<int, int> next_row(int pane = 0);
    void end_panes();
    void two_panes();
    platform::tk::Widget section(std::string_view title, int pane = 0);
    platform::tk::Widget block(const platform::tk::Widget& widget, Pady pady = {}, bool expand = false);
    platform::tk::Widget text(std::string_view message);
    platform::tk::Widget note(platform::tk::Var& textvariable);
    platform::tk::Widget badge(const platform::tk::Widget& parent, std::string_view text, std::string_view fg,
                               std::string_view bg);
    // Hides or shows a whole row (every widget of the row of `widget`),
    // keeping its grid cells.
    void set_visible(const platform::tk::Widget& widget, bool visible);
    // The widgets of the row that `widget` heads (caption, input, unit or
    // swatch), or just the widget.
    std::vector<platform::tk::Widget> row_widgets(const platform::tk::Widget& widget) const;
    // The caption label of a field or choice row.
    std::optional<platform::tk::Widget> row_label(const platform::tk::Widget& widget) const;

    // Labelled inputs.
    platform::tk::Widget field(std::string_view label, platform::tk::Var& variable, FieldOptions options = {});
    platform::tk::Widget choice(std::string_view label, platform::tk::Var& variable,
                                const std::vector<std::string>& values, ChoiceOptions options = {});
    platform::tk::Widget integer(std::string_view label, platform::tk::Var& variable, IntegerOptions options = {});
    platform::tk::Widget radios(std::string_view label, platform::tk::Var& variable,
                                const std::vector<std::pair<std::string, std::string>>& options,
                                RadiosOptions more = {});

    // Controls.
    platform::tk::Widget button(std::string_view text, Action command, bool primary = false,
                                std::optional<platform::tk::Widget> parent = std::nullopt);
    platform::tk::Widget radio(std::string_view text, platform::tk::Var& variable, std::string_view value,
                               Action command = {}, std::optional<platform::tk::Widget> parent = std::nullopt);
    platform::tk::Widget checkbox(std::string_view text, platform::tk::Var& variable);
    platform::tk::Widget option(std::string_view title, std::string_view detail, Action command,
                                bool primary = false);
    platform::tk::Widget listbox(const std::vector<std::string>& items, bool multiple = false, int height = 8,
                                 int width = 50);
    platform::tk::Widget buttons(const std::vector<std::pair<std::string, Action>>& specs);
    platform::tk::Widget facts(const std::vector<std::pair<std::string, std::string>>& rows,
                               const std::map<std::string, std::string>& colours = {},
                               const std::set<std::string>& bold = {});
    void notes(std::string_view title, const std::vector<std::string>& items, std::string_view colour = MUTED,
               std::string_view mark = "\u2022");
    platform::tk::Widget scroll_area();

    // A wrap length for about `characters` average characters of body text.
    int wrap(int characters);

    // Footer.
    platform::tk::Widget footer_button(std::string_view text, Action command, bool primary = false);
    void pack_footer();
    // The error line, the footer's cancel (and primary) button, Return and
    // Escape.  No primary text: a single cancel button and no Return.
    // Returns the primary button.
    std::optional<platform::tk::Widget> actions(std::optional<std::string> primary_text, Action primary_command = {},
                                                std::string cancel_text = "Cancel", Action cancel_command = {});

    void set_error(std::string_view message, std::optional<platform::tk::Widget> entry = std::nullopt);
    void clear_error();

    // Places the window over its owner, takes the input grab when modal,
    // sets the first focus; returns at once.
    void show(std::optional<platform::tk::Widget> first = std::nullopt);
    // Destroys the window and gives the grab back to its earlier holder.
    void close();

    // Message-box parts (ui_tk/messages): the message label and the buttons
    // by value.
    std::optional<platform::tk::Widget> message_label;
    std::map<std::string, platform::tk::Widget> buttons_by_value;

    // For the message box, which replaces the shell's close handling.
    void set_close_handler(Action handler);
    void bind_key(std::string_view sequence, Action handler);

protected:
    // For forms built on the shell (ui_tk/code_load_dialog): make the
    // object with `new`, own it by a shared_ptr, call `build`, add the
    // form's own widgets, then `keep_open` puts it in the host's registry
    // as `open` does.
    TechnicalDialog(DialogHost& host, std::string_view title, DialogOptions options);
    void build(std::string_view title, const DialogOptions& options);
    static void keep_open(DialogHost& host, std::shared_ptr<TechnicalDialog> dialog);
    // The next free body row: the row `actions` gives the error line.
    void set_body_row(int row) { row_ = pane_rows_[0] = pane_rows_[1] = row; }
    // Keeps a binding of the form's own widgets for the dialog's life.
    void keep_binding(platform::tk::Binding binding) { bindings_.push_back(std::move(binding)); }
    // Binds a key release in `entry` to clear_error, except the release of
    // Return and Enter: those run the primary action on their press, and
    // the error that action reported must stay until the user types.
    void clear_error_on_key_release(const platform::tk::Widget& entry);

private:
    // Takes a full-width row: below both panes.
    int full_row();
    platform::tk::Widget new_child(const platform::tk::Widget& parent, std::string_view stem);
    void keep_row(const platform::tk::Widget& key, std::vector<platform::tk::Widget> widgets);
    void try_grab();

    DialogHost& host_;
    platform::tk::Interp& tk_;
    platform::tk::Widget owner_;
    platform::tk::Widget window_;
    platform::tk::Widget body_;
    platform::tk::Widget footer_;
    bool modal_ = true;
    bool closed_ = false;
    int row_ = 0;
    std::array<int, 2> pane_rows_{0, 0};
    int span_ = 3;
    std::vector<platform::tk::Widget> entries_;
    std::optional<platform::tk::Widget> primary_button_;
    std::optional<platform::tk::Widget> cancel_button_;
    bool footer_packed_ = false;
    std::optional<platform::tk::Widget> footer_left_;
    std::optional<platform::tk::Widget> previous_grab_;
    std::optional<platform::tk::Widget> scroll_canvas_;
    std::optional<platform::tk::Widget> scroll_bar_;
    std::map<std::string, std::vector<platform::tk::Widget>> rows_;
    std::map<std::string, platform::tk::Widget> labels_;

    // Handles last, so they go first.
    platform::tk::Var error_var_;
    std::deque<platform::tk::Var> vars_;
    std::deque<platform::tk::Command> commands_;
    std::deque<platform::tk::Binding> bindings_;
    platform::tk::Binding map_grab_;
};

// Whether `value`, trimmed, is "#" and six hexadecimal digits.
bool valid_hex_colour(std::string_view value);

// A dialog button in the control standard: primary (blue, bold) or
// secondary (grey).  Unplaced.
platform::tk::Widget flat_button(platform::tk::Interp& tk, const platform::tk::Widget& path, std::string_view text,
                                 const platform::tk::Obj& command, bool primary = false);
// The secondary flat button for the white body.
platform::tk::Widget soft_button(platform::tk::Interp& tk, const platform::tk::Widget& path, std::string_view text,
                                 const platform::tk::Obj& command);
void set_enabled(platform::tk::Interp& tk, const platform::tk::Widget& button, bool enabled);
bool is_enabled(platform::tk::Interp& tk, const platform::tk::Widget& button);
// Whether flat_button made `button` in the primary look.
bool is_flat_primary(platform::tk::Interp& tk, const platform::tk::Widget& button);

// Places `window` over the top-level window of `owner` (a third of the way
// down with `upper`, else half), kept inside that window's area, never
// clamped at screen 0; over the primary screen when the owner window is
// minimised or hidden.  Tk errors leave the window where it was.
void centre_over(platform::tk::Interp& tk, const platform::tk::Widget& window, const platform::tk::Widget& owner,
                 bool upper = false);

// Runs the event loop until `window` is gone or the root window is gone.
// Timers and other callbacks run meanwhile, so callers must be re-entrant.
void wait_window(platform::tk::Interp& tk, const platform::tk::Widget& window);

namespace detail {
// The pure arithmetic of centre_over: the top-left corner of a ww x wh
// window centred over the area (ox, oy, ow, oh).
std::pair<long long, long long> centred_position(long long ox, long long oy, long long ow, long long oh,
                                                 long long ww, long long wh, bool upper);
}  // namespace detail

}  // namespace ui_tk
