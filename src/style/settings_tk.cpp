#include "style/settings_tk.hpp"

#include <algorithm>
#include <cctype>
#include <system_error>

#include "app/app.hpp"
#include "app/apply_preferences.hpp"
#include "app_version.hpp"
#include "core/text.hpp"
#include "core/guarded.hpp"
#include "platform/os/launcher.hpp"
#include "platform/os/os.hpp"
#include "solution/schema.hpp"
#include "style/controls_tk.hpp"
#include "ui_tk/project_actions.hpp"
#include "ui_tk/solution_viewer_tk.hpp"
#include "utils/preferences.hpp"

namespace style::settings {

namespace tk = platform::tk;
namespace prefs = utils::preferences;
namespace fs = std::filesystem;
using ::style::controls::tk_font;

namespace {

constexpr std::string_view SUBTITLE =
    "Units, export folder and page setup, export footer, drafting aids and colours. Press Save settings to apply.";

struct Registry {
    std::map<const app::QuorvaneApp*, std::shared_ptr<SettingsPage>> pages;
};
Registry& registry() {
    static Registry r;
    return r;
}

bool truthy(const std::string& text) {
    std::string t;
    for (const char c : text) t.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    return t == "1" || t == "true" || t == "yes" || t == "on";
}

using core::text::lower;

tk::Obj pad(int a, int b) { return tk::Obj::list({a, b}); }

}  // namespace

// A tab's scrolling area: holder, canvas, self-hiding bar and the body frame
// shown as the canvas's window item.
struct SettingsPage::ScrollBody {
    tk::Widget holder, canvas, bar, body;
    long long window_item = 0;
};

// ---------------------------------------------------------------------------
// Building

SettingsPage::SettingsPage(app::QuorvaneApp& app, const tk::Widget& parent)
    : app_(app), tk_(app.tk), parent_(parent) {
    build();
}

SettingsPage::~SettingsPage() {
    // Handles first: the traces must not reach a half-destroyed page.
    for (Row& r : rows_) r.var.clear_traces();
    project_title_.clear_traces();
    wheel_.reset();
    bindings_.clear();
}

tk::Widget SettingsPage::make(std::string_view stem, const tk::Widget& parent) {
    return tk_.unique_child(parent, stem);
}

std::pair<tk::Widget, tk::Widget> SettingsPage::card(const tk::Widget& parent, std::string_view title,
                                                     std::string_view subtitle) {
    const tk::Widget frame = make("card", parent);
    tk_.call({"frame", frame, "-bg", pal::CARD, "-highlightbackground", pal::BORDER, "-highlightcolor", pal::BORDER, "-highlightthickness", 1,
              "-padx", 18, "-pady", 14});
    const tk::Widget head = make("title", frame);
    tk_.call({"label", head, "-text", title, "-bg", pal::CARD, "-fg", pal::ACCENT_DARK, "-font",
              tk_font("Segoe UI", 11, true)});
    tk_.call({"pack", head, "-anchor", "w"});
    if (!subtitle.empty()) {
        const tk::Widget sub = make("subtitle", frame);
        tk_.call({"label", sub, "-text", subtitle, "-bg", pal::CARD, "-fg", pal::MUTED, "-font", tk_font("Segoe UI", 9),
                  "-justify", "left", "-wraplength", 440});
        tk_.call({"pack", sub, "-anchor", "w", "-pady", pad(2, 0)});
    }
    const tk::Widget body = make("body", frame);
    tk_.call({"frame", body, "-bg", pal::CARD});
    tk_.call({"pack", body, "-fill", "x", "-pady", pad(10, 0)});
    tk_.call({"grid", "columnconfigure", body, 1, "-weight", 1});
    return {frame, body};
}

void SettingsPage::label(const tk::Widget& parent, std::string_view text, int row) {
    const tk::Widget w = make("label", parent);
    tk_.call({"label", w, "-text", text, "-bg", pal::CARD, "-fg", pal::INK, "-font", tk_font("Segoe UI", 10),
              "-anchor", "w"});
    tk_.call({"grid", w, "-row", row, "-column", 0, "-sticky", "w", "-padx", pad(0, 12), "-pady", 4});
}

void SettingsPage::check(const tk::Widget& parent, std::string_view text, tk::Var& var, int row) {
    const tk::Widget w = make("check", parent);
    tk_.call({"checkbutton", w, "-text", text, "-variable", var, "-bg", pal::CARD, "-fg", pal::INK,
              "-activebackground", pal::CARD, "-font", tk_font("Segoe UI", 10), "-anchor", "w", "-cursor", "hand2",
              "-highlightbackground", pal::CARD, "-highlightcolor", pal::ACCENT});
    tk_.call({"grid", w, "-row", row, "-column", 0, "-columnspan", 3, "-sticky", "w", "-pady", 1});
}

tk::Widget SettingsPage::text_field(const tk::Widget& parent, tk::Var& var, int width) {
    const tk::Widget w = make("entry", parent);
    tk_.call({"entry", w, "-textvariable", var, "-font", tk_font("Segoe UI", 10), "-bg", "#ffffff", "-fg", pal::INK,
              "-relief", "flat", "-bd", 0, "-highlightthickness", 1, "-highlightbackground", pal::FIELD_RING,
              "-highlightcolor", pal::ACCENT, "-insertbackground", pal::ACCENT});
    if (width != 0) tk_.call({w, "configure", "-width", width});
    return w;
}

tk::Widget SettingsPage::button(const tk::Widget& parent, std::string_view text, std::function<void()> command,
                                bool primary) {
    commands_.push_back(tk_.command(std::move(command)));
    const tk::Widget path = make("button", parent);
    if (primary) {
        ::style::controls::ButtonOptions options;
        options.padx = 20;
        options.pady = 6;
        ::style::controls::primary(tk_, path, text, commands_.back(), options);
    } else {
        ::style::controls::secondary(tk_, path, text, commands_.back());
    }
    buttons_.emplace_back(std::string(text), path);
    return path;
}

tk::Widget SettingsPage::hint(const tk::Widget& parent, std::string_view text, bool wrapped) {
    const tk::Widget w = make("hint", parent);
    std::vector<tk::Obj> words = {"label", w, "-text", text, "-bg", pal::CARD, "-fg", pal::MUTED, "-font",
                                  tk_font("Segoe UI", 9)};
    if (wrapped) {
        for (tk::Obj o : {tk::Obj("-justify"), tk::Obj("left"), tk::Obj("-wraplength"), tk::Obj(430)}) {
            words.push_back(o);
        }
    }
    tk_.call(words);
    return w;
}

tk::Widget SettingsPage::scrollable_body(const tk::Widget& parent) {
    auto sb = std::make_unique<ScrollBody>();
    ScrollBody* s = sb.get();
    s->holder = make("holder", parent);
    tk_.call({"frame", s->holder, "-bg", pal::BG});
    tk_.call({"pack", s->holder, "-fill", "both", "-expand", 1});
    s->canvas = s->holder.child("canvas");
    tk_.call({"canvas", s->canvas, "-bg", pal::BG, "-highlightthickness", 0});
    s->bar = s->holder.child("bar");
    tk_.call({"ttk::scrollbar", s->bar, "-orient", "vertical", "-command", tk::Obj::list({s->canvas, "yview"})});
    tk_.call({s->canvas, "configure", "-yscrollcommand", ::style::controls::autohide(tk_, s->bar)});
    tk_.call({"pack", s->bar, "-side", "right", "-fill", "y"});
    tk_.call({"pack", s->canvas, "-side", "left", "-fill", "both", "-expand", 1});
    s->body = s->canvas.child("body");
    tk_.call({"frame", s->body, "-bg", pal::BG, "-padx", 18, "-pady", 14});
    s->window_item = tk_.call({s->canvas, "create", "window", 0, 0, "-window", s->body, "-anchor", "nw"}).as_int();
    auto fit = [this, s](const tk::Event&) {
        if (!tk_.exists(s->canvas)) return;
        const long long width = tk_.call({"winfo", "width", s->canvas}).as_int();
        const long long height = std::max(tk_.call({"winfo", "reqheight", s->body}).as_int(),
                                          tk_.call({"winfo", "height", s->canvas}).as_int());
        tk_.call({s->canvas, "itemconfigure", s->window_item, "-width", width, "-height", height});
        tk_.call({s->canvas, "configure", "-scrollregion", tk::Obj::list({0, 0, width, height})});
    };
    bindings_.push_back(tk_.bind(s->canvas, "<Configure>", fit));
    bindings_.push_back(tk_.bind(s->body, "<Configure>", fit));
    bindings_.push_back(tk_.bind(s->holder, "<Enter>", [this, s](const tk::Event&) {
        wheel_ = tk_.bind_wheel("all", [this, s](const tk::Event& e) {
            if (!tk_.exists(s->canvas)) return;
            tk_.call({s->canvas, "yview", "scroll", e.delta > 0 ? -1 : 1, "units"});
        });
    }));
    bindings_.push_back(tk_.bind(s->holder, "<Leave>", [this](const tk::Event& e) {
        // Moving onto a widget inside the holder is no leaving.
        if (e.data == "NotifyInferior") return;
        wheel_.reset();
    }));
    bindings_.push_back(tk_.bind(s->holder, "<Destroy>", [this](const tk::Event&) { wheel_.reset(); }));
    bodies_.push_back(std::move(sb));
    return s->body;
}

void SettingsPage::build() {
    tk::Interp& t = tk_;
    // 1. Empty the container.
    for (const std::string& child : t.call({"winfo", "children", parent_}).as_strings()) {
        t.call({"destroy", tk::Widget(child)});
    }
    // 2. Header.
    const tk::Widget header = make("header", parent_);
    t.call({"frame", header, "-bg", pal::ACCENT});
    t.call({"pack", header, "-side", "top", "-fill", "x"});
    const tk::Widget title = header.child("title");
    t.call({"label", title, "-text", "Settings", "-fg", "#ffffff", "-font", tk_font("Segoe UI", 15, true), "-bg",
            pal::ACCENT});
    t.call({"pack", title, "-anchor", "w", "-padx", 22, "-pady", pad(11, 0)});
    const tk::Widget sub = header.child("subtitle");
    t.call({"label", sub, "-text", SUBTITLE, "-fg", pal::BAR, "-font", tk_font("Segoe UI", 9), "-bg", pal::ACCENT});
    t.call({"pack", sub, "-anchor", "w", "-padx", 22, "-pady", pad(2, 12)});
    // 3. Action bar with the status line, packed before the notebook.
    const tk::Widget actions = make("actions", parent_);
    t.call({"frame", actions, "-bg", pal::BAR, "-highlightthickness", 1, "-highlightbackground", pal::BORDER, "-highlightcolor", pal::BORDER, "-padx",
            18, "-pady", 8});
    t.call({"pack", actions, "-side", "bottom", "-fill", "x"});
    status_ = actions.child("status");
    t.call({"label", status_, "-text", "", "-bg", pal::BAR, "-fg", pal::MUTED, "-font", tk_font("Segoe UI", 9),
            "-anchor", "w"});
    t.call({"pack", status_, "-side", "left", "-fill", "x", "-expand", 1});
    // 4-5. Notebook and tabs.
    notebook_ = make("notebook", parent_);
    t.call({"ttk::notebook", notebook_});
    t.call({"pack", notebook_, "-fill", "both", "-expand", 1});
    const std::pair<const char*, const char*> tabs[] = {
        {"general", "General"}, {"export", "Exports & Reports"}, {"drafting", "Drafting"}, {"appearance", "Appearance"}};
    for (const auto& [key, text] : tabs) {
        const tk::Widget frame = notebook_.child(key);
        t.call({"frame", frame, "-bg", pal::BG});
        t.call({notebook_, "add", frame, "-text", text});
        const tk::Widget body = scrollable_body(frame);
        t.call({"grid", "columnconfigure", body, 0, "-weight", 1});
        tab_frames_.emplace_back(key, frame);
        tab_bodies_.emplace_back(key, body);
    }
    // 6. The form's variables, in the order of the defaults.
    const core::Value& defaults = prefs::defaults();
    for (const auto& [section, keys] : defaults.as_map()) {
        for (const auto& [key, value] : keys.as_map()) {
            rows_.push_back(Row{{section, key}, value.is_bool(), t.var(value.is_bool() ? tk::Obj(false) : tk::Obj(""))});
        }
    }
    project_title_ = t.var("");
    // 7. Cards.
    build_general(tab_bodies_[0].second);
    build_export(tab_bodies_[1].second);
    build_drafting(tab_bodies_[2].second);
    build_appearance(tab_bodies_[3].second);
    // 8. Previews follow their canvases' size.
    bindings_.push_back(t.bind(canvas_preview_, "<Configure>", [this](const tk::Event&) { draw_canvas_preview(); }));
    bindings_.push_back(t.bind(diagram_preview_, "<Configure>", [this](const tk::Event&) { draw_diagram_preview(); }));
    // 10. Every write of the form reaches on_change.
    for (Row& r : rows_) r.var.on_write([this](const std::string&) { on_change(); });
    project_title_.on_write([this](const std::string&) { on_change(); });
    // 12. Action buttons.
    save_button_ = button(actions, "Save settings", [this] { save(); }, true);
    t.call({"pack", save_button_, "-side", "right"});
    restore_button_ = button(actions, "Restore defaults", [this] { restore_defaults(); });
    t.call({"pack", restore_button_, "-side", "right", "-padx", pad(0, 10), "-ipady", 4});
    // Default choosers: the toolkit's dialogs over the main window.
    choose_directory = [this](const std::optional<std::string>& initial) -> std::optional<std::string> {
        std::vector<tk::Obj> words = {"tk_chooseDirectory", "-parent", app_.root, "-title", "Choose the export folder",
                                      "-mustexist", 1};
        if (initial) {
            words.emplace_back("-initialdir");
            words.emplace_back(*initial);
        }
        const std::string chosen = tk_.call(words).str();
        if (chosen.empty()) return std::nullopt;
        return chosen;
    };
    choose_colour = [this](const std::optional<std::string>& initial,
                           const std::string& title) -> std::optional<std::string> {
        std::vector<tk::Obj> words = {"tk_chooseColor", "-parent", app_.root, "-title", title};
        if (initial) {
            words.emplace_back("-initialcolor");
            words.emplace_back(*initial);
        }
        const std::string chosen = tk_.call(words).str();
        if (chosen.empty()) return std::nullopt;
        return chosen;
    };
    // 13.
    refresh();
}

void SettingsPage::build_general(const tk::Widget& body_parent) {
    tk::Interp& t = tk_;
    auto [frame, body] = card(body_parent, "General");
    t.call({"pack", frame, "-fill", "x", "-pady", pad(0, 14)});
    label(body, "Units", 0);
    const tk::Widget units = make("units", body);
    t.call({"frame", units, "-bg", pal::CARD});
    t.call({"grid", units, "-row", 0, "-column", 1, "-columnspan", 2, "-sticky", "w"});
    for (const auto& [text, value] : {std::pair{app::UNITS_LABEL_SI, "SI"}, std::pair{app::UNITS_LABEL_EN, "EN"}}) {
        const tk::Widget rb = make("unit", units);
        t.call({"radiobutton", rb, "-text", text, "-value", value, "-variable", var("general", "units"), "-bg",
                pal::CARD, "-activebackground", pal::CARD, "-font", tk_font("Segoe UI", 10), "-cursor", "hand2",
                "-highlightbackground", pal::CARD, "-highlightcolor", pal::ACCENT});
        t.call({"pack", rb, "-side", "left", "-padx", pad(0, 12)});
    }
    check(body,
          "Practice first: lock Detailed Solution and Tables until practice is completed or given up",
          var("general", "practice_first"), 1);
    label(body, "Updates", 2);
    const tk::Widget updates = make("updates", body);
    t.call({"frame", updates, "-bg", pal::CARD});
    t.call({"grid", updates, "-row", 2, "-column", 1, "-columnspan", 2, "-sticky", "w"});
    std::string version;
    try {
        version = std::string(app_version::VERSION);
        if (version.empty()) throw std::runtime_error("no version");
    } catch (const std::exception&) {
        version = "\u2014";
    }
    const tk::Widget ver = make("version", updates);
    t.call({"label", ver, "-text", "Version " + version, "-bg", pal::CARD, "-fg", pal::MUTED, "-font",
            tk_font("Segoe UI", 10)});
    t.call({"pack", ver, "-side", "left", "-padx", pad(0, 12)});
    const tk::Widget check_btn = button(updates, "Check for updates", [this] { check_updates(); });
    t.call({"pack", check_btn, "-side", "left"});
    check(body, "Check for updates automatically when Quorvane starts (at most once a day)",
          var("general", "auto_update_check"), 3);
}

void SettingsPage::build_export(const tk::Widget& body_parent) {
    tk::Interp& t = tk_;
    {
        auto [frame, body] = card(body_parent, "Exports", "Where exported files are saved and the paper they are laid out on.");
        t.call({"pack", frame, "-fill", "x", "-pady", pad(0, 14)});
        label(body, "Export folder", 0);
        const tk::Widget folder = text_field(body, var("export", "folder"));
        t.call({"grid", folder, "-row", 0, "-column", 1, "-sticky", "ew", "-pady", 4, "-ipady", 3});
        entries_.emplace_back(Key{"export", "folder"}, folder);
        const tk::Widget btns = make("folder_buttons", body);
        t.call({"frame", btns, "-bg", pal::CARD});
        t.call({"grid", btns, "-row", 0, "-column", 2, "-sticky", "e", "-padx", pad(6, 0)});
        const tk::Widget browse_btn = button(btns, "Browse\u2026", [this] { browse(); });
        t.call({"pack", browse_btn, "-side", "left"});
        const tk::Widget open_btn = button(btns, "Open", [this] { open_folder(); });
        t.call({"pack", open_btn, "-side", "left", "-padx", pad(4, 0)});
        const tk::Widget clear_btn = button(btns, "Clear", [this] { var("export", "folder").set(""); });
        t.call({"pack", clear_btn, "-side", "left", "-padx", pad(4, 0)});
        const tk::Widget h1 = hint(body,
                                   "Save dialogs for PDF, Word, Excel, DXF and PNG exports open in this folder. Leave it "
                                   "empty to use the system's usual location.",
                                   true);
        t.call({"grid", h1, "-row", 1, "-column", 0, "-columnspan", 3, "-sticky", "w"});
        label(body, "Paper size", 2);
        const tk::Widget paper = make("paper", body);
        std::vector<std::string> names;
        for (const prefs::PaperFormat& p : prefs::PAPER_FORMATS) names.emplace_back(p.name);
        t.call({"ttk::combobox", paper, "-textvariable", var("export", "paper"), "-values", names, "-state",
                "readonly", "-width", 26});
        t.call({"grid", paper, "-row", 2, "-column", 1, "-sticky", "w", "-pady", pad(8, 4)});
        const tk::Widget h2 = hint(body,
                                   "Used by PDF, Word and Excel exports. The PDF dialog still lets you pick another size "
                                   "for a single export.",
                                   true);
        t.call({"grid", h2, "-row", 3, "-column", 0, "-columnspan", 3, "-sticky", "w"});
    }
    {
        auto [frame, body] = card(body_parent, "Solution Report",
                                  "The detailed solution with explanations is always made. You can also have a "
                                  "quiz-style solution: no explanations, just the problem, given, required, the "
                                  "step-by-step working and the final answers, the way a quiz is submitted.");
        t.call({"pack", frame, "-fill", "x", "-pady", pad(0, 14)});
        check(body, "Also make a quiz-type solution (no explanations)", var("export", "quiz_solution"), 0);
        const tk::Widget h = hint(body,
                                  "On by default. It appears as a Quiz-Type Solution tab next to Detailed Solution. "
                                  "Print and Export then ask whether to include the detailed solution, the quiz-type "
                                  "solution, or both. Untick and press Save settings to remove it.",
                                  true);
        t.call({"grid", h, "-row", 1, "-column", 0, "-columnspan", 3, "-sticky", "w"});
    }
    {
        auto [frame, body] = card(body_parent, "Export Footer",
                                  "Printed at the bottom of every page of the detailed solution, on screen and in "
                                  "exports.");
        t.call({"pack", frame, "-fill", "x", "-pady", pad(0, 14)});
        label(body, "Project title", 0);
        const tk::Widget title = text_field(body, project_title_);
        t.call({"grid", title, "-row", 0, "-column", 1, "-columnspan", 2, "-sticky", "ew", "-pady", 4, "-ipady", 3});
        entries_.emplace_back(Key{"project", "title"}, title);
        const tk::Widget note1 = hint(body, "Saved with this project (.qvn), like Project \u2192 Project Properties\u2026.", false);
        t.call({"grid", note1, "-row", 1, "-column", 1, "-columnspan", 2, "-sticky", "w"});
        label(body, "Left text", 2);
        const tk::Widget left = text_field(body, var("export", "footer_left"));
        t.call({"grid", left, "-row", 2, "-column", 1, "-columnspan", 2, "-sticky", "ew", "-pady", 4, "-ipady", 3});
        entries_.emplace_back(Key{"export", "footer_left"}, left);
        label(body, "Centre text", 3);
        const tk::Widget centre = text_field(body, var("export", "footer_center"));
        t.call({"grid", centre, "-row", 3, "-column", 1, "-columnspan", 2, "-sticky", "ew", "-pady", 4, "-ipady", 3});
        entries_.emplace_back(Key{"export", "footer_center"}, centre);
        const tk::Widget note2 = hint(body, "Optional: leave empty to keep the centre blank.", false);
        t.call({"grid", note2, "-row", 4, "-column", 1, "-columnspan", 2, "-sticky", "w"});
        check(body, "Show page numbers (Page n of N)", var("export", "page_numbers"), 5);
        const tk::Widget strip = make("footer_preview", body);
        t.call({"frame", strip, "-bg", pal::FOOTER_STRIP, "-highlightthickness", 1, "-highlightbackground", pal::BORDER, "-highlightcolor", pal::BORDER,
                "-padx", 10, "-pady", 6});
        t.call({"grid", strip, "-row", 6, "-column", 0, "-columnspan", 3, "-sticky", "ew", "-pady", pad(8, 4)});
        t.call({"grid", "columnconfigure", strip, 1, "-weight", 1});
        const std::pair<tk::Widget*, const char*> labels[] = {{&pv_left_, "w"}, {&pv_mid_, ""}, {&pv_right_, "e"}};
        int column = 0;
        for (const auto& [w, sticky] : labels) {
            *w = make("pv", strip);
            t.call({"label", *w, "-text", "", "-bg", pal::FOOTER_STRIP, "-fg", pal::MUTED, "-font",
                    tk_font("Times New Roman", 10)});
            t.call({"grid", *w, "-row", 0, "-column", column++, "-sticky", sticky});
        }
    }
}

void SettingsPage::build_drafting(const tk::Widget& body_parent) {
    tk::Interp& t = tk_;
    auto [frame, body] = card(body_parent, "Drafting", "Grid, snapping and crosshair on the drawing canvas.");
    t.call({"pack", frame, "-fill", "x", "-pady", pad(0, 14)});
    label(body, "Grid spacing", 0);
    const tk::Widget holder = make("grid_spacing", body);
    t.call({"frame", holder, "-bg", pal::CARD});
    t.call({"grid", holder, "-row", 0, "-column", 1, "-columnspan", 2, "-sticky", "w"});
    const tk::Widget field = text_field(holder, var("drafting", "grid_spacing"), 10);
    t.call({"pack", field, "-side", "left", "-pady", 4, "-ipady", 3});
    entries_.emplace_back(Key{"drafting", "grid_spacing"}, field);
    const tk::Widget note = make("note", holder);
    t.call({"label", note, "-text", "model units (m or ft)", "-bg", pal::CARD, "-fg", pal::MUTED, "-font",
            tk_font("Segoe UI", 9)});
    t.call({"pack", note, "-side", "left", "-padx", 6});
    check(body, "Snap drawing tools to the grid", var("drafting", "snap"), 1);
    check(body, "Show crosshair", var("drafting", "crosshair_visible"), 2);
    check(body, "Use dashed crosshair guide lines", var("drafting", "crosshair_dashed"), 3);
    check(body, "Use compact 40 px crosshair", var("drafting", "crosshair_small"), 4);
}

tk::Widget SettingsPage::colour_card(const tk::Widget& parent, const std::string& section, std::string_view title,
                                     std::string_view subtitle) {
    tk::Interp& t = tk_;
    auto [frame, body] = card(parent, title, subtitle);
    t.call({"pack", frame, "-fill", "x", "-pady", pad(0, 14)});
    const tk::Widget rows = make("rows", body);
    t.call({"frame", rows, "-bg", pal::CARD});
    t.call({"grid", rows, "-row", 0, "-column", 0, "-columnspan", 3, "-sticky", "ew"});
    const core::Value::Map& labels = prefs::labels().get(section).as_map();
    const int n = static_cast<int>(labels.size());
    const int half = (n + 1) / 2;
    int index = 0;
    for (const auto& [key, text] : labels) {
        const int r = index < half ? index : index - half;
        const int base = index < half ? 0 : 3;
        ++index;
        const std::string name = text.as_text();
        const tk::Widget lab = make("name", rows);
        t.call({"label", lab, "-text", name, "-bg", pal::CARD, "-fg", pal::INK, "-font", tk_font("Segoe UI", 9),
                "-anchor", "w"});
        t.call({"grid", lab, "-row", r, "-column", base, "-sticky", "w", "-padx", pad(base == 0 ? 0 : 18, 6), "-pady",
                2});
        const tk::Widget sw = make("swatch", rows);
        t.call({"label", sw, "-width", 3, "-relief", "solid", "-bd", 1, "-cursor", "hand2", "-bg", pal::CARD});
        t.call({"grid", sw, "-row", r, "-column", base + 1, "-padx", pad(0, 4), "-pady", 2});
        tk::Var& v = var(section, key);
        const tk::Widget field = text_field(rows, v, 8);
        t.call({"grid", field, "-row", r, "-column", base + 2, "-sticky", "w", "-pady", 2, "-ipady", 1});
        entries_.emplace_back(Key{section, key}, field);
        swatches_.emplace_back(Key{section, key}, sw);
        bindings_.push_back(t.bind(sw, "<Button-1>", [this, &v, name](const tk::Event&) { pick(v, name); }));
        v.on_write([this, sw](const std::string& value) {
            const std::string text_value = trimmed(value);
            core::guarded([&] {
                tk_.call({sw, "configure", "-bg", prefs::valid_hex(std::string_view(text_value)) ? text_value
                                                                                              : std::string(pal::CARD)});
            });
        });
    }
    return body;
}

void SettingsPage::pick(tk::Var& v, const std::string& title) {
    const std::string current = trimmed(v.get());
    std::optional<std::string> initial;
    if (prefs::valid_hex(std::string_view(current))) initial = current;
    const std::optional<std::string> chosen = choose_colour(initial, title);
    if (chosen && !chosen->empty()) v.set(lower(*chosen));
}

void SettingsPage::build_appearance(const tk::Widget& body_parent) {
    tk::Interp& t = tk_;
    const tk::Widget canvas_body = colour_card(
        body_parent, "canvas", "Drawing Canvas Colours",
        "Colours of the drafting workspace. Click a swatch to pick a colour, or type #RRGGBB.");
    canvas_preview_ = make("canvas_preview", canvas_body);
    t.call({"canvas", canvas_preview_, "-height", 150, "-highlightthickness", 1, "-highlightbackground", pal::BORDER, "-highlightcolor", pal::BORDER});
    t.call({"grid", canvas_preview_, "-row", 1, "-column", 0, "-columnspan", 3, "-sticky", "ew", "-pady", pad(10, 0)});
    const tk::Widget diagram_body = colour_card(
        body_parent, "diagrams", "Diagram & Solution Colours",
        "Bending moment, shear, axial and deflected-shape diagrams, loads and reactions, in the detailed solution and "
        "its exports.");
    diagram_preview_ = make("diagram_preview", diagram_body);
    t.call({"canvas", diagram_preview_, "-height", 170, "-bg", "#ffffff", "-highlightthickness", 1,
            "-highlightbackground", pal::BORDER, "-highlightcolor", pal::BORDER});
    t.call({"grid", diagram_preview_, "-row", 1, "-column", 0, "-columnspan", 3, "-sticky", "ew", "-pady", pad(10, 0)});
}

// ---------------------------------------------------------------------------
// Previews

std::string SettingsPage::col(std::string_view section, std::string_view key) const {
    const Row* r = row(section, key);
    return form_colour(r ? r->var.get() : std::string(), section, key);
}

void SettingsPage::draw(const tk::Widget& canvas, const Preview& preview) {
    tk_.call({canvas, "delete", "all"});
    if (!preview.background.empty()) tk_.call({canvas, "configure", "-bg", preview.background});
    for (const PreviewItem& it : preview.items) {
        std::vector<tk::Obj> words = {canvas, "create"};
        switch (it.kind) {
            case PreviewItem::Kind::Line: words.emplace_back("line"); break;
            case PreviewItem::Kind::Polygon: words.emplace_back("polygon"); break;
            case PreviewItem::Kind::Rectangle: words.emplace_back("rectangle"); break;
            case PreviewItem::Kind::Text: words.emplace_back("text"); break;
        }
        for (const double c : it.coords) words.emplace_back(c);
        auto opt = [&words](const char* name, tk::Obj value) {
            words.emplace_back(name);
            words.push_back(std::move(value));
        };
        if (it.kind == PreviewItem::Kind::Text) {
            opt("-text", it.text);
            opt("-fill", it.fill);
            opt("-anchor", it.anchor.empty() ? std::string("center") : it.anchor);
            opt("-font", tk_font("Segoe UI", it.font_size, it.bold));
        } else if (it.kind == PreviewItem::Kind::Line) {
            opt("-fill", it.fill);
            opt("-width", it.width);
            if (it.arrow_last) opt("-arrow", "last");
            if (it.smooth) opt("-smooth", 1);
            if (it.dashed) opt("-dash", tk::Obj::list({4, 3}));
        } else {
            opt("-fill", it.fill);
            opt("-outline", it.outline);
        }
        tk_.call(words);
    }
}

void SettingsPage::draw_canvas_preview() {
    if (!tk_.exists(canvas_preview_)) return;
    const int width = static_cast<int>(tk_.call({"winfo", "width", canvas_preview_}).as_int());
    const bool dashed = truthy(var("drafting", "crosshair_dashed").get());
    draw(canvas_preview_,
         ::style::settings::canvas_preview(width, [this](std::string_view s, std::string_view k) { return col(s, k); }, dashed));
}

void SettingsPage::draw_diagram_preview() {
    if (!tk_.exists(diagram_preview_)) return;
    const int width = static_cast<int>(tk_.call({"winfo", "width", diagram_preview_}).as_int());
    draw(diagram_preview_, ::style::settings::diagram_preview(width, [this](std::string_view s, std::string_view k) { return col(s, k); }));
}

// ---------------------------------------------------------------------------
// Form state

void SettingsPage::fill(const core::Value& p) {
    for (Row& r : rows_) r.var.set(form_text(p.get(r.key.first).get(r.key.second)));
    reset_rings();
}

void SettingsPage::reset_rings() {
    for (const auto& entry : entries_) {
        const auto& w = entry.second;
        core::guarded([&] { tk_.call({w, "configure", "-highlightbackground", pal::FIELD_RING}); });
    }
}

core::Value SettingsPage::collect() const {
    core::Value out{core::Value::Map{}};
    for (const auto& [section, keys] : prefs::defaults().as_map()) out[section] = core::Value{core::Value::Map{}};
    for (const Row& r : rows_) {
        const std::string text = r.var.get();
        core::Value value;
        if (r.boolean) {
            value = truthy(text);
        } else if (r.key.first == "drafting" && r.key.second == "grid_spacing") {
            std::string s = trimmed(text);
            std::replace(s.begin(), s.end(), ',', '.');
            value = s;
        } else {
            value = trimmed(text);
        }
        out[r.key.first][r.key.second] = value;
    }
    return out;
}

void SettingsPage::set_status(std::string_view text, std::string_view color) {
    tk_.call({status_, "configure", "-text", text, "-fg", color});
}

void SettingsPage::update_footer_preview() {
    tk_.call({pv_left_, "configure", "-text", trimmed(var("export", "footer_left").get())});
    tk_.call({pv_mid_, "configure", "-text", trimmed(var("export", "footer_center").get())});
    tk_.call({pv_right_, "configure", "-text",
              truthy(var("export", "page_numbers").get()) ? std::string("Page 1 of 3") : std::string()});
}

void SettingsPage::on_change() {
    if (filling_) return;
    update_footer_preview();
    draw_canvas_preview();
    draw_diagram_preview();
    const bool dirty = has_unsaved_changes(collect(), shown_preferences(), project_title_.get(),
                                           app_.project.project_title_or_default());
    set_status(dirty ? UNSAVED_NOTICE : std::string_view(), pal::MUTED);
}

namespace {
// Sets a flag for one scope, cleared also when the scope is left by an exception.
struct FlagGuard {
    bool& flag;
    explicit FlagGuard(bool& f) : flag(f) { flag = true; }
    ~FlagGuard() { flag = false; }
    FlagGuard(const FlagGuard&) = delete;
    FlagGuard& operator=(const FlagGuard&) = delete;
};
}  // namespace

// The saved preferences with the display units the window runs in: an
// opened project may have switched them without touching the preference.
core::Value SettingsPage::shown_preferences() const {
    core::Value p = prefs::load();
    if (app_.units == "SI" || app_.units == "EN") p["general"]["units"] = app_.units;
    return p;
}

void SettingsPage::refresh() {
    {
        FlagGuard g(filling_);
        fill(shown_preferences());
        project_title_.set(app_.project.project_title_or_default());
    }
    on_change();
}

void SettingsPage::restore_defaults() {
    {
        FlagGuard g(filling_);
        fill(prefs::defaults());
    }
    on_change();
    set_status(DEFAULTS_NOTICE, pal::MUTED);
}

bool SettingsPage::save() {
    const core::Value form = collect();
    reset_rings();
    const std::vector<prefs::Problem> problems = prefs::validate(form);
    if (!problems.empty()) {
        const prefs::Problem& first = problems.front();
        const std::string tab = tab_of_section(first.section);
        for (const auto& [key, frame] : tab_frames_) {
            if (key == tab) tk_.call({notebook_, "select", frame});
        }
        if (const auto field = entry(first.section, first.key)) {
            tk_.call({*field, "configure", "-highlightbackground", pal::ERROR});
            tk_.call({"focus", *field});
        }
        set_status(first.message, pal::ERROR);
        return false;
    }
    core::Value saved;
    try {
        saved = prefs::save(form);
    } catch (const std::system_error& e) {
        set_status(std::string(SAVE_FAILED) + e.what(), pal::ERROR);
        return false;
    }
    const bool title_changed = save_project_title();
    const std::string units_before = app_.units;
    app::apply_to_app(app_, saved);
    refresh();
    set_status(std::string(SAVED_NOTICE) + (title_changed ? std::string(TITLE_NOTICE) : std::string()), pal::OK);
    // A switch of the display system keeps its word on the status line (the
    // page itself says that the settings were saved).
    core::guarded([&] {
        app_.update_status(app_.units != units_before ? app::units_switch_status(app_.units)
                                                      : std::string("Settings saved"));
    });
    return true;
}

bool SettingsPage::save_project_title() {
    const std::string title = collapsed(project_title_.get());
    if (title == app_.project.project_title_or_default()) return false;
    app_.project.project_title = title;
    core::guarded([&] { ui_tk::project_actions::update_title(app_); });
    // The viewer's document is shared with its layout workers: it gets a
    // retitled copy, never a write in place.  Its pages are laid out again
    // when the saved settings are applied.
    core::guarded([&] {
        const auto& viewer = app_.analysis.v1_viewer;
        if (!viewer || !viewer->doc || title.empty()) return;
        auto copy = std::make_shared<solution::schema::SolutionDocument>(*viewer->doc);
        copy->title = title;
        solution::schema::DocumentPtr retitled = std::move(copy);
        if (app_.analysis.v1_document == viewer->doc) app_.analysis.v1_document = retitled;
        viewer->doc = retitled;
    });
    return true;
}

void SettingsPage::browse() {
    tk::Var& folder = var("export", "folder");
    std::string start = trimmed(folder.get());
    if (start.empty()) start = platform::os::home_dir().string();
    std::optional<std::string> initial;
    std::error_code ec;
    if (fs::is_directory(fs::path(start), ec) && !ec) initial = start;
    const std::optional<std::string> chosen = choose_directory(initial);
    if (!chosen || chosen->empty()) return;
    folder.set(fs::path(*chosen).lexically_normal().make_preferred().string());
}

void SettingsPage::open_folder() {
    core::guarded([&] {
        if (const auto dir = platform::os::folder_to_open(var("export", "folder").get())) {
            platform::os::open_folder(*dir);
        }
    });
}

void SettingsPage::check_updates() {
    if (app_.hooks.update.check_for_updates) {
        app_.hooks.update.check_for_updates(app_);
    } else {
        app_.todo();
    }
}

// ---------------------------------------------------------------------------
// Lookups

SettingsPage::Row* SettingsPage::row(std::string_view section, std::string_view key) {
    for (Row& r : rows_) {
        if (r.key.first == section && r.key.second == key) return &r;
    }
    return nullptr;
}

const SettingsPage::Row* SettingsPage::row(std::string_view section, std::string_view key) const {
    for (const Row& r : rows_) {
        if (r.key.first == section && r.key.second == key) return &r;
    }
    return nullptr;
}

tk::Var& SettingsPage::var(std::string_view section, std::string_view key) {
    Row* r = row(section, key);
    if (!r) throw core::KeyError("No setting " + std::string(section) + "." + std::string(key));
    return r->var;
}

std::vector<SettingsPage::Key> SettingsPage::var_keys() const {
    std::vector<Key> out;
    for (const Row& r : rows_) out.push_back(r.key);
    return out;
}

bool SettingsPage::is_boolean(std::string_view section, std::string_view key) const {
    const Row* r = row(section, key);
    return r && r->boolean;
}

std::optional<tk::Widget> SettingsPage::entry(std::string_view section, std::string_view key) const {
    for (const auto& [k, w] : entries_) {
        if (k.first == section && k.second == key) return w;
    }
    return std::nullopt;
}

std::optional<tk::Widget> SettingsPage::swatch(std::string_view section, std::string_view key) const {
    for (const auto& [k, w] : swatches_) {
        if (k.first == section && k.second == key) return w;
    }
    return std::nullopt;
}

std::optional<tk::Widget> SettingsPage::button(std::string_view text) const {
    for (const auto& [t, w] : buttons_) {
        if (t == text) return w;
    }
    return std::nullopt;
}

// ---------------------------------------------------------------------------

SettingsPage* settings_page(app::QuorvaneApp& app) {
    auto& pages = registry().pages;
    const auto it = pages.find(&app);
    return it == pages.end() ? nullptr : it->second.get();
}

SettingsPage& build_page(app::QuorvaneApp& app, const tk::Widget& parent) {
    auto& pages = registry().pages;
    pages.erase(&app);
    auto page = std::make_shared<SettingsPage>(app, parent);
    // The page goes with its widgets: when the notebook is destroyed (the
    // container emptied or destroyed), the registry lets go of it.
    struct Release {
        const app::QuorvaneApp* app;
        std::weak_ptr<SettingsPage> page;
        ~Release() {
            auto& all = registry().pages;
            const auto it = all.find(app);
            if (it != all.end() && it->second == page.lock()) {
                std::shared_ptr<SettingsPage> gone = std::move(it->second);
                all.erase(it);
            }
        }
    };
    app.tk.keep_while_exists(page->notebook(), std::make_shared<Release>(Release{&app, page}));
    pages[&app] = page;
    return *page;
}

}  // namespace style::settings

namespace style::style {

void install_settings_hooks(app::Hooks& hooks) {
    hooks.chrome.build_settings_page = [](app::QuorvaneApp& app, const platform::tk::Widget& parent,
                                          const Helpers&) { ::style::settings::build_page(app, parent); };
    hooks.chrome.refresh_settings_page = [](app::QuorvaneApp& app) {
        if (auto* page = ::style::settings::settings_page(app)) page->refresh();
    };
}

}  // namespace style::style
