#include "ui_tk/solution_viewer_parts.hpp"

#include <algorithm>
#include <functional>
#include <utility>

#include "core/parallel.hpp"
#include "style/controls_tk.hpp"
#include "style/ribbon_kit_tk.hpp"
#include "style/text_tips_tk.hpp"
#include "ui_tk/deflection_animation_tk.hpp"
#include "ui_tk/interactive_diagram_tk.hpp"
#include "ui_tk/interactive_results_tk.hpp"
#include "ui_tk/practice_panel_tk.hpp"
#include "utils/applog.hpp"

namespace ui_tk {

namespace tk = platform::tk;
namespace sv = solution_viewer;
namespace pl = paged_layout;
using tk::Obj;
using tk::Widget;
using viewer_parts::empty_run;
using viewer_parts::ignore_tk;
using viewer_parts::let_go;
using viewer_parts::page_count;

namespace {

constexpr const char* PREPARING = "Preparing the detailed solution\u2026";
constexpr const char* FAILED = "The solution pages could not be prepared.";
constexpr const char* BAR = "#e2e8f0";

struct ModeEntry {
    const char* label;
    const char* key;
};
constexpr ModeEntry MODES[] = {{"Student", "student"}, {"Compact", "compact"}, {"Instructor", "instructor"}};

int counter_id() {
    static int next = 0;
    return ++next;
}

}  // namespace

// ---------------------------------------------------------------------------
// Construction

SolutionViewer::SolutionViewer(ViewerHost& host_, const Widget& parent)
    : host(host_), tk(host_.interp()), doc(host_.document()), host_life_(host_.lifetime()) {
    mode_var_ = tk.var("Student");
    frame = tk.unique_child(parent, "viewer");
    tk.call({"frame", frame, "-background", sv::DESK});
    tk.call({"pack", frame, "-fill", "both", "-expand", 1});
    build_toolbar();
    stale_label = frame.child("stale");
    tk.call({"label", stale_label, "-text", "", "-background", "#fef3c7", "-foreground", "#92400e", "-anchor", "w",
             "-padx", 10, "-pady", 4, "-font", style::controls::tk_font("Segoe UI", 10, true)});
    notes_label = frame.child("notes");
    tk.call({"label", notes_label, "-background", "#e0f2fe", "-foreground", "#075985", "-anchor", "w", "-justify",
             "left", "-padx", 10, "-pady", 4, "-font", style::controls::tk_font("Segoe UI", 9), "-wraplength", 1000});
    const auto notes = host.method_notes();
    if (!notes.empty()) {
        tk.call({notes_label, "configure", "-text", sv::notes_text(notes)});
        tk.call({"pack", notes_label, "-fill", "x"});
        bindings_.push_back(tk.bind(
            notes_label, "<Configure>",
            [this](const tk::Event& e) {
                ignore_tk([&] { tk.call({notes_label, "configure", "-wraplength", std::max(300, e.width - 24)}); });
            },
            true));
        notes_shown_ = true;
    }
    style_results_tabs(tk);
    book = frame.child("book");
    tk.call({"ttk::notebook", book, "-style", "Results.TNotebook"});
    tk.call({"pack", book, "-fill", "both", "-expand", 1});
    auto tab = [&](const char* name, const char* bg) {
        Widget w = book.child(name);
        tk.call({"frame", w, "-background", bg});
        return w;
    };
    detail = tab("detail", sv::DESK);
    quiz = tab("quiz", sv::DESK);
    diagrams = tab("diagrams", "#ffffff");
    tables = tab("tables", "#ffffff");
    practice = tab("practice", "#ffffff");
    interactive = tab("interactive", "#ffffff");
    animate = tab("animate", "#ffffff");
    tk.call({book, "add", detail, "-text", "Detailed solution"});
    tk.call({book, "add", diagrams, "-text", "Diagrams"});
    tk.call({book, "add", tables, "-text", "Tables"});
    tk.call({book, "add", practice, "-text", "Practice"});
    tk.call({book, "add", interactive, "-text", "Interactive"});
    tk.call({book, "add", animate, "-text", "Animate deflection"});
    build_detail_area();
    bindings_.push_back(tk.bind(book, "<<NotebookTabChanged>>", [this](const tk::Event&) { on_tab_changed(); }, true));
    sync_quiz_tab();
    apply_practice_first();
    install_local_keys();
    update_stale_notice();
    render_async(doc);
}

SolutionViewer::~SolutionViewer() {
    alive_ = false;
    // Stop this viewer's layouts at their next unit.
    gen_->fetch_add(1);
    quiz_gen_->fetch_add(1);
    paint_gen_->fetch_add(1);
    poll_job_.cancel();
    zoom_job_.cancel();
    lazy_job_.cancel();
    quiz_convert_job_.cancel();
    quiz_poll_job_.cancel();
    quiz_place_job_.cancel();
    bindings_.clear();
    wheel_bound_.reset();
    try {
        if (tk.exists(frame)) tk.call({"destroy", frame});
    } catch (...) {
    }
    practice_panel.reset();
    animate_panel.reset();
    interactive_panel.reset();
    diagram_views.clear();
    drop_conversions();
    drop_quiz_conversions();
    photos_.clear();
    quiz_photos_.clear();
    // The rows' worker reads only the shared model and result; its answer
    // finds the token gone.
    tables_token_.reset();
    if (tables_worker_.joinable()) tables_worker_.join();
    // The pages of both solutions are freed on another thread (workers
    // that still read them hold their own).
    let_go(pages);
    let_go(quiz_pages);
}

void SolutionViewer::window_gone() {
    if (!alive_) return;
    alive_ = false;
    gen_->fetch_add(1);
    quiz_gen_->fetch_add(1);
    poll_job_.cancel();
    zoom_job_.cancel();
    lazy_job_.cancel();
    quiz_poll_job_.cancel();
    quiz_place_job_.cancel();
    quiz_convert_job_.cancel();
    drop_conversions();
    drop_quiz_conversions();
    if (animate_panel) animate_panel->stop();
    // The Diagrams tab's figures still being drawn give up.
    for (const auto& view : diagram_views) view->stop();
    cancel_png_export();
    busy = false;
    if (!host_life_.expired()) host.viewer_closed(*this);
}

bool SolutionViewer::idle() const {
    if (busy || poll_job_.pending() || zoom_job_.pending() || lazy_job_.pending() || !conversions_.empty()) return false;
    // Pages that came before the window had its size are placed, fitted
    // and converted once it gets one: until then nothing of them shows.
    // (Those of a tab not on show wait for it to be chosen.)
    std::string selected;
    if (alive_) ignore_tk([&] { selected = tk.call({book, "select"}).str(); });
    if (selected == detail.path() && pages && !pages->empty() &&
        (fit_on_size_ || page_items_.size() != pages->size()))
        return false;
    if (!quiz_built_) return true;
    if (selected == quiz.path() && quiz_pages && !quiz_pages->empty() && quiz_items_.size() != quiz_pages->size())
        return false;
    return quiz_laid_out && !quiz_poll_job_.pending() && !quiz_place_job_.pending() && !quiz_converting();
}

int SolutionViewer::converted_pages() const {
    return static_cast<int>(std::count_if(photos_.begin(), photos_.end(), [](const auto& p) { return p.has_value(); }));
}

void style_results_tabs(tk::Interp& tk) {
    // The tab's elements without Notebook.focus: no dotted focus box.
    const Obj label = Obj::list({"Notebook.label", "-side", "top", "-sticky", ""});
    const Obj padding = Obj::list({"Notebook.padding", "-side", "top", "-sticky", "nswe", "-children", label});
    const Obj tab = Obj::list({"Notebook.tab", "-sticky", "nswe", "-children", padding});
    tk.call({"ttk::style", "layout", "Results.TNotebook.Tab", tab});
    tk.call({"ttk::style", "configure", "Results.TNotebook", "-background", "#e2e8f0", "-borderwidth", 0,
             "-tabmargins", Obj::list({10, 6, 10, 0})});
    tk.call({"ttk::style", "configure", "Results.TNotebook.Tab", "-padding", Obj::list({18, 7}), "-font",
             style::controls::tk_font("Segoe UI", 10), "-background", "#d5dde3", "-foreground", "#334155", "-borderwidth", 1,
             "-bordercolor", "#c3ccd3", "-lightcolor", "#d5dde3", "-darkcolor", "#c3ccd3"});
    tk.call({"ttk::style", "map", "Results.TNotebook.Tab",  //
             "-background", Obj::list({"selected", "#ffffff", "disabled", "#e5e9ed", "active", "#e9eef2"}),
             "-foreground", Obj::list({"selected", sv::RESULTS_ACCENT, "disabled", "#9aa5b1", "active", "#0f172a"}),
             "-lightcolor", Obj::list({"selected", sv::RESULTS_ACCENT}),  //
             "-font", Obj::list({"selected", style::controls::tk_font("Segoe UI", 10, true)}),
             "-padding", Obj::list({"selected", Obj::list({18, 8})}),
             "-expand", Obj::list({"selected", Obj::list({0, 2, 0, 0})})});
}

void SolutionViewer::build_toolbar() {
    toolbar = frame.child("toolbar");
    tk.call({"frame", toolbar, "-background", BAR, "-padx", 8, "-pady", 4});
    tk.call({"pack", toolbar, "-fill", "x"});
    Widget mode_lbl = toolbar.child("model");
    tk.call({"label", mode_lbl, "-text", "Mode", "-background", BAR});
    tk.call({"pack", mode_lbl, "-side", "left"});
    std::string label = "Student";
    for (const ModeEntry& m : MODES)
        if (doc && doc->mode == m.key) label = m.label;
    mode_var_.set(label);
    mode_box = toolbar.child("mode");
    tk.call({"ttk::combobox", mode_box, "-state", "readonly", "-width", 11, "-textvariable", mode_var_, "-values",
             Obj::list({"Student", "Compact", "Instructor"})});
    tk.call({"pack", mode_box, "-side", "left", "-padx", Obj::list({4, 14})});
    bindings_.push_back(tk.bind(mode_box, "<<ComboboxSelected>>", [this](const tk::Event&) { change_mode(); }));
    try {
        style::ribbon_kit::tip(tk, mode_box, std::string(sv::MODE_TIP));
    } catch (...) {
    }
    page_tools = toolbar.child("pagetools");
    tk.call({"frame", page_tools, "-background", BAR});
    tk.call({"pack", page_tools, "-side", "left"});
    Widget zl = page_tools.child("zoomcaption");
    tk.call({"label", zl, "-text", "Zoom", "-background", BAR});
    tk.call({"pack", zl, "-side", "left", "-padx", Obj::list({0, 4})});
    auto button = [&](const Widget& parent, const char* name, const char* text, std::function<void()> fn,
                      std::optional<int> width) {
        commands_.push_back(tk.command(std::move(fn)));
        Widget b = parent.child(name);
        if (width) tk.call({"ttk::button", b, "-text", text, "-width", *width, "-command", commands_.back()});
        else tk.call({"ttk::button", b, "-text", text, "-command", commands_.back()});
        return b;
    };
    Widget minus = button(page_tools, "minus", "\u2212", [this] { step_zoom(-1); }, 3);
    tk.call({"pack", minus, "-side", "left"});
    zoom_label = page_tools.child("zoom");
    tk.call({"label", zoom_label, "-text", "\u2014", "-background", BAR, "-width", 6});
    tk.call({"pack", zoom_label, "-side", "left"});
    Widget plus = button(page_tools, "plus", "+", [this] { step_zoom(1); }, 3);
    tk.call({"pack", plus, "-side", "left"});
    Widget fit = button(page_tools, "fit", "Fit width", [this] { fit_width(); }, std::nullopt);
    tk.call({"pack", fit, "-side", "left", "-padx", 6});
    page_label_widget = page_tools.child("page");
    tk.call({"label", page_label_widget, "-text", "", "-background", BAR, "-foreground", "#334155"});
    tk.call({"pack", page_label_widget, "-side", "left", "-padx", 14});
    print_btn = button(toolbar, "print", "Print\u2026", [this] { print_doc(); }, std::nullopt);
    tk.call({"pack", print_btn, "-side", "right"});
    const char* exports[][2] = {{"pdf", "Export PDF\u2026"}, {"docx", "Export Word\u2026"}, {"xlsx", "Export Excel\u2026"}};
    for (const auto& e : exports) {
        const std::string kind = e[0];
        Widget b = button(toolbar, e[0], e[1], [this, kind] { export_(kind); }, std::nullopt);
        tk.call({"pack", b, "-side", "right", "-padx", 4});
        export_btns.push_back(b);
    }
    busy = false;
}

void SolutionViewer::build_detail_area() {
    double ppi = 96.0;
    try {
        ppi = tk.call({"winfo", "fpixels", detail, "1i"}).as_double();
    } catch (const tk::TclError&) {
    }
    const sv::DetailPanes panes = sv::detail_panes(ppi);
    Widget pane = detail.child("pane");
    tk.call({"panedwindow", pane, "-orient", "horizontal", "-sashwidth", 4, "-background", sv::DESK});
    tk.call({"pack", pane, "-fill", "both", "-expand", 1});
    // The strip along the foot of the tab, packed while a layout runs
    // (set_busy): the toolbar has no room left for it at the size the
    // window opens at.  Growing at the foot of this tab alone, it leaves
    // the pages where they are and the other tabs as they are.
    layout_tools = detail.child("layouttools");
    tk.call({"frame", layout_tools, "-background", BAR, "-padx", 8, "-pady", 3, "-highlightthickness", 1,
             "-highlightbackground", "#cbd5e1"});
    layout_note = layout_tools.child("progress");
    tk.call({"label", layout_note, "-text", "", "-background", BAR, "-foreground", "#334155"});
    tk.call({"pack", layout_note, "-side", "left", "-padx", Obj::list({0, 8})});
    // The layout's work (its figures drawn, its steps read), which moves
    // while a long figure holds the page count still.
    layout_bar = layout_tools.child("bar");
    tk.call({"ttk::progressbar", layout_bar, "-orient", "horizontal", "-mode", "determinate", "-maximum", 10000,
             "-value", 0, "-length", 160});
    tk.call({"pack", layout_bar, "-side", "left", "-padx", Obj::list({0, 8})});
    layout_cancel = layout_tools.child("cancel");
    commands_.push_back(tk.command([this] { cancel_layout(); }));
    tk.call({"ttk::button", layout_cancel, "-text", "Cancel", "-command", commands_.back()});
    tk.call({"pack", layout_cancel, "-side", "left"});
    Widget column = pane.child("contents");
    tk.call({"frame", column, "-background", sv::NAV_BG, "-highlightthickness", 1, "-highlightbackground", "#cbd5e1"});
    Widget heading = column.child("heading");
    tk.call({"label", heading, "-text", "Contents", "-background", sv::NAV_BG, "-foreground", "#1e3a5f", "-font",
             style::controls::tk_font("Segoe UI", 10, true), "-anchor", "w"});
    tk.call({"pack", heading, "-fill", "x", "-padx", 12, "-pady", Obj::list({12, 6})});
    Widget rule = column.child("rule");
    tk.call({"frame", rule, "-background", "#cbd5e1", "-height", 1});
    tk.call({"pack", rule, "-fill", "x", "-padx", 10});
    nav = column.child("nav");
    tk.call({"listbox", nav, "-activestyle", "none", "-borderwidth", 0, "-highlightthickness", 0, "-background",
             sv::NAV_BG, "-foreground", "#1f2937", "-font", style::controls::tk_font("Segoe UI", 10), "-selectbackground",
             "#dbeafe", "-selectforeground", "#1e3a8a", "-width", 1, "-exportselection", 0});
    tk.call({"pack", nav, "-fill", "both", "-expand", 1, "-padx", Obj::list({8, 4}), "-pady", 6});
    bindings_.push_back(tk.bind(nav, "<<ListboxSelect>>", [this](const tk::Event&) { on_nav(); }));
    // Titles too long for the column show whole in a tooltip.
    style::text_tips::listbox_tips(tk, nav);
    tk.call({pane, "add", column, "-minsize", panes.contents_min, "-width", panes.contents_width, "-stretch",
             "never"});
    Widget holder = pane.child("pages");
    tk.call({"frame", holder, "-background", sv::DESK});
    tk.call({pane, "add", holder, "-minsize", panes.pages_min, "-stretch", "always"});
    canvas = holder.child("canvas");
    tk.call({"canvas", canvas, "-background", sv::DESK, "-highlightthickness", 0});
    Widget vbar = holder.child("vbar");
    Widget hbar = holder.child("hbar");
    tk.call({"ttk::scrollbar", vbar, "-orient", "vertical", "-command", Obj::list({canvas, "yview"})});
    tk.call({"ttk::scrollbar", hbar, "-orient", "horizontal", "-command", Obj::list({canvas, "xview"})});
    commands_.push_back(tk.command_fn([this, vbar](const std::vector<Obj>& args) -> Obj {
        if (args.size() >= 2) tk.call({vbar, "set", args[0], args[1]});
        on_scrolled();
        return {};
    }));
    tk.call({canvas, "configure", "-yscrollcommand", commands_.back(), "-xscrollcommand", style::controls::autohide(tk, hbar)});
    tk.call({"pack", hbar, "-side", "bottom", "-fill", "x"});
    tk.call({"pack", vbar, "-side", "right", "-fill", "y"});
    tk.call({"pack", canvas, "-fill", "both", "-expand", 1});
    for (const char* seq : {"<MouseWheel>", "<Button-4>", "<Button-5>"})
        bindings_.push_back(tk.bind_break(canvas, seq, [this](const tk::Event& e) { return wheel(e, canvas, true); }));
    bindings_.push_back(tk.bind(canvas, "<Motion>", [this](const tk::Event& e) {
        try {
            hover_at(tk.call({canvas, "canvasx", e.x}).as_double(), tk.call({canvas, "canvasy", e.y}).as_double());
        } catch (const tk::TclError&) {
        }
    }));
    bindings_.push_back(tk.bind(canvas, "<Configure>", [this](const tk::Event&) {
        if (fit_on_size_) fit_width();
        place(false);
    }));
    bindings_.push_back(
        tk.bind(canvas, "<Button-1>", [this](const tk::Event&) { ignore_tk([&] { tk.call({"focus", canvas}); }); },
                true));
    status_item = tk.call({canvas, "create", "text", 20, 20, "-anchor", "nw", "-text", PREPARING, "-font",
                           style::controls::tk_font("Segoe UI", 11), "-fill", "#334155"})
                      .str();
}

void SolutionViewer::install_local_keys() {
    if (key_tag.empty()) key_tag = std::string(sv::KEY_TAG) + std::to_string(counter_id());
    if (!keys_bound_) {
        bindings_.push_back(tk.bind_break(key_tag, "<Control-Key-0>", [this](const tk::Event&) {
            actual_size();
            return true;
        }));
        keys_bound_ = true;
    }
    std::function<void(const Widget&)> add = [&](const Widget& w) {
        std::vector<std::string> children;
        try {
            auto tags = tk.call({"bindtags", w}).as_strings();
            if (std::find(tags.begin(), tags.end(), key_tag) == tags.end()) {
                tags.insert(tags.begin(), key_tag);
                tk.call({"bindtags", w, Obj(tags)});
            }
            children = tk.call({"winfo", "children", w}).as_strings();
        } catch (const tk::TclError&) {
            return;
        }
        for (const auto& c : children) add(Widget(c));
    };
    add(frame);
}

// ---------------------------------------------------------------------------
// Layout runs

void SolutionViewer::set_busy(bool value) {
    busy = value;
    ignore_tk([&] {
        const bool shown = !tk.call({"winfo", "manager", layout_tools}).str().empty();
        if (value && !shown) {
            tk.call({layout_note, "configure", "-text", sv::layout_progress_text(0)});
            tk.call({layout_bar, "configure", "-value", 0});
            // Before the pages in the packing order: they give up its height.
            tk.call({"pack", layout_tools, "-side", "bottom", "-fill", "x", "-before", detail.child("pane")});
        } else if (!value && shown) {
            tk.call({"pack", "forget", layout_tools});
        }
    });
    ignore_tk([&] {
        tk.call({mode_box, "configure", "-state", value ? "disabled" : "readonly"});
        tk.call({print_btn, "configure", "-state", value ? "disabled" : "normal"});
        for (const Widget& b : export_btns) tk.call({b, "configure", "-state", value ? "disabled" : "normal"});
    });
}

void SolutionViewer::start_render(const std::shared_ptr<sv::RunState>& state) {
    state->current = gen_;
    state->gen = gen_->fetch_add(1) + 1;
    // Pages on show stay until the new ones are complete; with none on
    // show the first pages come as soon as they are laid out.
    state->early_pages = !pages || pages->empty() || showing_early_;
    showing_early_ = false;
    early_taken_ = 0;
    set_busy(true);
}

void SolutionViewer::render_async(solution::schema::DocumentPtr d) {
    if (!alive_) return;
    if (!d) d = doc;
    doc = d;
    making_mode_.reset();
    auto state = std::make_shared<sv::RunState>();
    start_render(state);
    sv::start_layout_worker(state, d, true);
    poll_job_ = tk.after(100, [this, state] { poll(state, 0); });
    layout_run_ = state;
}

void SolutionViewer::render_async(std::function<solution::schema::DocumentPtr()> make, std::string mode) {
    if (!alive_) return;
    making_mode_ = std::move(mode);
    auto state = std::make_shared<sv::RunState>();
    start_render(state);
    sv::start_layout_worker(state, std::move(make), true);
    poll_job_ = tk.after(100, [this, state] { poll(state, 0); });
    layout_run_ = state;
}

void SolutionViewer::cancel_layout() {
    if (!alive_ || !busy) return;
    const auto state = layout_run_.lock();
    const int laid = state ? state->laid.load() : 0;
    // The worker stops at its next unit; its outcome is never read, and
    // what it has left in the slot goes off this thread.
    gen_->fetch_add(1);
    if (state) empty_run(*state);
    poll_job_.cancel();
    layout_run_.reset();
    set_busy(false);
    update_page_label();
    try {
        host.update_status("Layout stopped: " + page_count(laid) + " laid out.");
    } catch (...) {
    }
}

void SolutionViewer::poll(std::shared_ptr<sv::RunState> state, int ticks) {
    if (state->gen != gen_->load()) return;
    bool done = false;
    sv::PagesPtr got;
    bool cancelled = false;
    std::exception_ptr error;
    std::vector<pl::Page> fresh;
    solution::schema::DocumentPtr made;
    {
        std::lock_guard lock(state->mutex);
        done = state->done;
        // Taken, not shared: the slot stays with this poll's timer until
        // the next run's poll, and what it held would be freed then, here.
        got = std::move(state->pages);
        cancelled = state->cancelled;
        error = state->error;
        made = std::move(state->made);
        if (!done && state->early.size() > early_taken_) {
            fresh.assign(state->early.begin() + static_cast<std::ptrdiff_t>(early_taken_), state->early.end());
            early_taken_ = state->early.size();
        }
    }
    // A document made on the worker becomes the one on show, and the
    // host's, before its pages are shown.
    if (made && made != doc && making_mode_) {
        // The document of the other mode goes on a worker once the host
        // too has let go of it.
        solution::schema::DocumentPtr before = std::exchange(doc, made);
        const std::string mode = *making_mode_;
        making_mode_.reset();
        try {
            host.adopt_document(mode, made);
        } catch (...) {
        }
        if (quiz_built_) ignore_tk([&] { reset_quiz(); });
        let_go(before);
    }
    // What the run made is the document on show now, or one never to be.
    if (made != doc) let_go(made);
    if (!fresh.empty()) early_pages(std::move(fresh));
    if (done) {
        // The pages handed over early are through: a long document's are
        // freed on another thread.
        release_early(*state);
        if (!cancelled) pages_ready(got, error);
        let_go(got);
        set_busy(false);
        if (cancelled) {
            // Stopped from outside this viewer (the program's exit, whose
            // question may still be answered No or Cancel): the pages so
            // far stay on show, and the status line says they are not all.
            update_page_label();
            try {
                host.update_status("Layout stopped: " + page_count(state->laid.load()) + " laid out.");
            } catch (...) {
            }
        }
        return;
    }
    ++ticks;
    ignore_tk([&] {
        tk.call({layout_note, "configure", "-text", sv::layout_progress_text(state->laid.load())});
        tk.call({layout_bar, "configure", "-value", std::max(0, state->work.load())});
    });
    if (const auto text = sv::progress_update(ticks, pages && !pages->empty()); text && !status_item.empty())
        ignore_tk([&] { tk.call({canvas, "itemconfigure", status_item, "-text", *text}); });
    poll_job_ = tk.after(100, [this, state, ticks] { poll(state, ticks); });
}

void SolutionViewer::release_early(sv::RunState& state) {
    std::vector<pl::Page> early;
    {
        std::lock_guard lock(state.mutex);
        early.swap(state.early);
    }
    if (!early.empty()) core::parallel::release_later(std::make_shared<const std::vector<pl::Page>>(std::move(early)));
}

void SolutionViewer::early_pages(std::vector<pl::Page> fresh) {
    if (!showing_early_) {
        // The first pages of the run: shown as a new document would be.
        pages_ready(std::make_shared<const std::vector<pl::Page>>(std::move(fresh)), nullptr);
        showing_early_ = true;
        update_page_label();
        return;
    }
    const std::size_t from = pages ? pages->size() : 0;
    auto grown = std::make_shared<std::vector<pl::Page>>();
    grown->reserve(from + fresh.size());
    if (pages) grown->assign(pages->begin(), pages->end());
    for (pl::Page& p : fresh) grown->push_back(std::move(p));
    pages = std::move(grown);
    fill_nav(from);
    extend_sheets(from);
}

void SolutionViewer::pages_ready(const sv::PagesPtr& new_pages, std::exception_ptr error) {
    const bool replaces_early = showing_early_;
    showing_early_ = false;
    if (replaces_early && !error && new_pages && pages && new_pages->size() >= pages->size() &&
        page_offsets.size() == pages->size() && photos_.size() == pages->size()) {
        // The complete layout of the pages shown early: the same pages with
        // the total in their footers.  A photo stays on show until its
        // final page is painted and converted in its place.
        sv::PagesPtr old = pages;
        const std::size_t from = old->size();
        pages = new_pages;
        stop_painting();
        provisional_.assign(from, false);
        for (std::size_t k = 0; k < from; ++k)
            provisional_[k] = photos_[k].has_value() && (*old)[k].image.deferred() != (*pages)[k].image.deferred();
        fill_nav(from);
        extend_sheets(from);
        if (pages->size() > static_cast<std::size_t>(sv::SMALL_DOCUMENT_PAGES)) ignore_tk([&] { release_far_photos(); });
        let_go(old);
        return;
    }
    // A run that showed its first pages early and then failed: those pages
    // are the start of a document that will not come, so they go, and the
    // window says what a first layout that failed says.
    const bool early_failed = error && replaces_early;
    if (error && !early_failed) {
        const bool showing = pages && !pages->empty();
        if (!status_item.empty()) ignore_tk([&] { tk.call({canvas, "itemconfigure", status_item, "-text", FAILED}); });
        // Pages from before stay on show: say on the status line that they
        // are not the refreshed ones.
        if (showing) host.update_status(FAILED);
        return;
    }
    let_go(pages);
    pages = new_pages && !early_failed ? new_pages : std::make_shared<const std::vector<pl::Page>>();
    stop_painting();
    tk.call({canvas, "delete", "all"});
    status_item.clear();
    drop_conversions();
    photos_.clear();
    provisional_.clear();
    page_items_.clear();
    page_offsets.clear();
    highlight_page.reset();
    fill_nav();
    if (early_failed) {
        status_item = tk.call({canvas, "create", "text", 20, 20, "-anchor", "nw", "-text", FAILED, "-font",
                               style::controls::tk_font("Segoe UI", 11), "-fill", "#334155"})
                          .str();
        update_page_label();
        return;
    }
    // The first pages fit the width; later ones (another mode, a refresh)
    // keep the zoom the person has.
    if (zoom_chosen_) {
        set_zoom(zoom);
    } else {
        fit_width();
    }
    flush_zoom();
}

void SolutionViewer::change_mode() {
    std::string key = "student";
    const std::string label = mode_var_.get();
    for (const ModeEntry& m : MODES)
        if (label == m.label) key = m.key;
    if (busy) return;
    // The document is built on the worker when the host can say how;
    // else here.
    std::function<solution::schema::DocumentPtr()> make = host.document_maker(key);
    if (!make) doc = host.rebuild_document(key);
    let_go(pages);
    pages = std::make_shared<const std::vector<pl::Page>>();
    stop_painting();
    drop_conversions();
    photos_.clear();
    provisional_.clear();
    page_items_.clear();
    page_offsets.clear();
    tk.call({canvas, "delete", "all"});
    status_item = tk.call({canvas, "create", "text", 20, 20, "-anchor", "nw", "-text", PREPARING, "-font",
                           style::controls::tk_font("Segoe UI", 11), "-fill", "#334155"})
                      .str();
    reset_quiz();
    if (make) render_async(std::move(make), key);
    else render_async(doc);
}

void SolutionViewer::refresh_appearance() {
    // The Diagrams tab is drawn anew in the new colours: now when it is
    // shown, else at its next selection.
    if (diagrams_built_) {
        ignore_tk([&] {
            for (const auto& c : tk.call({"winfo", "children", diagrams}).as_strings()) tk.call({"destroy", c});
        });
        diagram_views.clear();
        diagram_commands_.clear();
        diagram_bindings_.clear();
        diagrams_built_ = false;
        if (tk.call({book, "select"}).str() == diagrams.path()) ensure_diagrams();
    }
    if (interactive_built_ && interactive_panel) interactive_panel->refresh();
    ignore_tk([&] {
        sync_quiz_tab();
        reset_quiz();
    });
    if (practice_panel) practice_panel->refresh_units();
    render_async(doc);
}

void SolutionViewer::update_stale_notice() {
    std::optional<std::string> message;
    try {
        message = host.solution_stale_message();
    } catch (...) {
        message.reset();
    }
    ignore_tk([&] {
        const bool packed = tk.call({"winfo", "manager", stale_label}).str() == "pack";
        if (message && !message->empty()) {
            tk.call({stale_label, "configure", "-text", "\u26a0 " + *message});
            if (!packed) tk.call({"pack", stale_label, "-fill", "x", "-before", book});
        } else if (packed) {
            tk.call({"pack", "forget", stale_label});
        }
    });
    // A practice panel built for the other state is built again.
    if (!practice_built_) return;
    const bool now_stale = message && !message->empty();
    const bool panel_locked = practice_panel && practice_panel->locked_message && !practice_panel->locked_message->empty();
    if (now_stale == panel_locked) return;
    ignore_tk([&] {
        for (const auto& c : tk.call({"winfo", "children", practice}).as_strings()) tk.call({"destroy", c});
    });
    practice_built_ = false;
    practice_panel.reset();
    bool selected = false;
    ignore_tk([&] { selected = tk.call({book, "select"}).str() == practice.path(); });
    if (selected) ensure_practice();
}
}  // namespace ui_tk
