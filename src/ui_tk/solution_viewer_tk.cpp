#include "ui_tk/solution_viewer_tk.hpp"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <span>
#include <stdexcept>
#include <thread>
#include <utility>

#include "core/numtext.hpp"
#include "core/parallel.hpp"
#include "mathtex/fonts.hpp"
#include "platform/gfx/resample.hpp"
#include "platform/gfx/rgb_image.hpp"
#include "solution/quiz.hpp"
#include "style/controls_tk.hpp"
#include "style/ribbon_kit_tk.hpp"
#include "style/text_tips_tk.hpp"
#include "ui_tk/deflection_animation_tk.hpp"
#include "ui_tk/hook_slot.hpp"
#include "ui_tk/interactive_diagram_tk.hpp"
#include "ui_tk/interactive_results_tk.hpp"
#include "ui_tk/practice_panel_tk.hpp"
#include "utils/applog.hpp"
#include "utils/preferences.hpp"

namespace ui_tk {

namespace tk = platform::tk;
namespace sv = solution_viewer;
namespace pl = paged_layout;
using tk::Obj;
using tk::Widget;

namespace {

constexpr const char* PREPARING = "Preparing the detailed solution\u2026";
constexpr const char* FAILED = "The solution pages could not be prepared.";
// On the sheet of a page that is not painted yet.
constexpr const char* LAYING_OUT = "Laying out\u2026";
constexpr const char* QUIZ_PREPARING = "Preparing the quiz-style solution\u2026";
constexpr const char* QUIZ_FAILED = "The quiz-style solution could not be prepared.";
constexpr const char* BAR = "#e2e8f0";

struct ModeEntry {
    const char* label;
    const char* key;
};
constexpr ModeEntry MODES[] = {{"Student", "student"}, {"Compact", "compact"}, {"Instructor", "instructor"}};

// Worker threads of all viewers, joined at program exit.
struct Registry {
    std::mutex mutex;
    std::condition_variable cv;
    struct Worker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> ended;
    };
    std::list<Worker> threads;
    int running = 0;
    int long_running = 0;  // of them, layouts and outputs (not page paintings)
    std::atomic<bool> shutdown{false};
};
Registry& registry() {
    static Registry* r = new Registry();  // outlives static destruction on purpose
    return *r;
}

bool pref_on(std::string_view section, std::string_view key) {
    try {
        const core::Value v = utils::preferences::get(section, key);
        return v.as_bool();
    } catch (...) {
        return false;
    }
}

std::vector<std::uint8_t> rgba_bytes(const platform::gfx::RgbImage& img) {
    std::vector<std::uint8_t> out(static_cast<std::size_t>(img.width()) * static_cast<std::size_t>(img.height()) * 4);
    const std::uint32_t* w = img.words();
    for (std::size_t k = 0, n = out.size() / 4; k < n; ++k) {
        out[4 * k] = static_cast<std::uint8_t>(w[k] >> 16);
        out[4 * k + 1] = static_cast<std::uint8_t>(w[k] >> 8);
        out[4 * k + 2] = static_cast<std::uint8_t>(w[k]);
        out[4 * k + 3] = 255;
    }
    return out;
}

// The image at w x h (Lanczos when the size differs) as RGBA bytes; w and
// h are at least 1.
std::vector<std::uint8_t> sheet_rgba(const platform::gfx::RgbImage& image, int& w, int& h) {
    w = std::max(1, w);
    h = std::max(1, h);
    if (image.width() == w && image.height() == h) return rgba_bytes(image);
    return rgba_bytes(platform::gfx::resize_lanczos3(image, w, h));
}

// Lets go of `pages` on core::parallel's release thread: the pages of a
// large frame's solution, thousands with their blocks and paintings, take
// longer to free than an event may last.
void let_go(sv::PagesPtr& pages) { core::parallel::release_later(std::exchange(pages, nullptr)); }

// "1 page", "12 pages".
std::string page_count(int pages) {
    return core::num::integer(pages) + (pages == 1 ? " page" : " pages");
}

int counter_id() {
    static int next = 0;
    return ++next;
}

template <class F>
void ignore_tk(F&& fn) {
    try {
        fn();
    } catch (const tk::TclError&) {
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Workers

namespace {

sv::ThreadStarter& thread_starter_slot() {
    static sv::ThreadStarter* starter = new sv::ThreadStarter();  // read by late exits too
    return *starter;
}

sv::UnitsSource& units_source_slot() {
    static sv::UnitsSource* source = new sv::UnitsSource();  // read by late exits too
    return *source;
}

sv::ThreadStarter thread_starter() {
    const sv::ThreadStarter& set = thread_starter_slot();
    if (set) return set;
    return [](std::function<void()> body) { return std::thread(std::move(body)); };
}

// Runs `body` on a registered worker thread (none once shut down, or when
// no thread can be started).
bool launch_worker(std::function<void()> body, bool long_work) {
    // The typesetter adds the shipped fonts to the font configuration on its
    // first use; that must not happen on a worker while the toolkit reads
    // the configuration here, so it happens on this thread first.  A failure
    // reaches the user through the worker's own typesetting.
    try {
        mathtex::register_bundled_fonts();
    } catch (const std::exception&) {
    }
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    if (r.shutdown) return false;
    // Join the workers that have ended (they are past their last step).
    for (auto it = r.threads.begin(); it != r.threads.end();) {
        if (it->ended->load()) {
            it->thread.join();
            it = r.threads.erase(it);
        } else {
            ++it;
        }
    }
    auto ended = std::make_shared<std::atomic<bool>>(false);
    std::thread worker;
    try {
        worker = thread_starter()([body = std::move(body), ended, long_work] {
            {
                // A page being painted stops at its next block once the
                // workers are asked to end.
                const pl::PaintStop at_exit([] { return registry().shutdown.load(); });
                body();
            }
            Registry& reg = registry();
            std::lock_guard done(reg.mutex);
            --reg.running;
            if (long_work) --reg.long_running;
            ended->store(true);
            reg.cv.notify_all();
        });
    } catch (const std::exception&) {
        // No thread: nothing runs, nothing is counted.
        return false;
    }
    // The worker counts itself out under the same lock, so it is counted
    // in before it can end.
    ++r.running;
    if (long_work) ++r.long_running;
    r.threads.push_back({std::move(worker), std::move(ended)});
    return true;
}

// Lets go of `doc` on a worker of its own: a large frame's worked solution
// takes longer to free than an event may last, though its figures and
// tables go on several threads.  With no thread to be had it goes here.
void let_go(solution::schema::DocumentPtr& doc) {
    if (!doc) return;
    launch_worker([held = std::exchange(doc, nullptr)]() mutable { held.reset(); }, false);
}

// What a run's slot still holds once the window has taken what it shows
// (or never will): let go off this thread.  The slot stays with the poll
// that last read it until the next run's poll replaces it.
void empty_run(sv::RunState& state) {
    sv::PagesPtr pages;
    solution::schema::DocumentPtr made;
    std::vector<pl::Page> early;
    {
        std::lock_guard lock(state.mutex);
        pages = std::move(state.pages);
        made = std::move(state.made);
        early.swap(state.early);
    }
    let_go(pages);
    let_go(made);
    if (!early.empty()) core::parallel::release_later(std::make_shared<const std::vector<pl::Page>>(std::move(early)));
}

}  // namespace

void sv::set_thread_starter(ThreadStarter starter) {
    std::lock_guard lock(registry().mutex);
    thread_starter_slot() = std::move(starter);
}

void sv::set_units_source(UnitsSource source) {
    std::lock_guard lock(registry().mutex);
    units_source_slot() = std::move(source);
}

int sv::running_workers() {
    std::lock_guard lock(registry().mutex);
    return registry().running;
}

bool sv::long_work_running() {
    std::lock_guard lock(registry().mutex);
    return registry().long_running > 0;
}

std::string sv::layout_progress_text(int pages) { return "Laying out: " + page_count(pages); }

bool sv::start_output_worker(std::function<void()> body) { return launch_worker(std::move(body), true); }
bool sv::start_display_worker(std::function<void()> body) { return launch_worker(std::move(body), false); }

bool sv::workers_stopping() { return registry().shutdown.load(); }

namespace {
HookSlot& page_decode_observer() {
    static auto* hook = new HookSlot();  // read by late workers too
    return *hook;
}
HookSlot& quiz_decode_observer() {
    static auto* hook = new HookSlot();  // read by late workers too
    return *hook;
}
HookSlot& highlight_observer() {
    static auto* hook = new HookSlot();  // read by late workers too
    return *hook;
}
}  // namespace

void sv::set_page_decode_observer(std::function<void()> observer) { page_decode_observer().set(std::move(observer)); }
void sv::set_quiz_decode_observer(std::function<void()> observer) { quiz_decode_observer().set(std::move(observer)); }
void sv::set_highlight_observer(std::function<void()> observer) { highlight_observer().set(std::move(observer)); }

void sv::start_paint_worker(PagesPtr pages, std::vector<int> order, std::shared_ptr<std::atomic<int>> current,
                            int gen, std::shared_ptr<std::atomic<bool>> finished) {
    if (!pages || order.empty()) return;
    const bool started = launch_worker([pages = std::move(pages), order = std::move(order), current, gen, finished] {
        struct Finish {
            std::atomic<bool>* flag;
            ~Finish() {
                if (flag != nullptr) flag->store(true);
            }
        } finish{finished.get()};
        // A newer request stops the page under way at its next block.
        const pl::PaintStop superseded([&current, gen] { return current->load() != gen; });
        // The pages the reader looks at go before those of an export.
        const pl::PaintFirst asked_for;
        for (int k : order) {
            if (registry().shutdown.load() || current->load() != gen) return;
            if (k < 0 || static_cast<std::size_t>(k) >= pages->size()) continue;
            try {
                (void)(*pages)[static_cast<std::size_t>(k)].painted();
            } catch (...) {
                // The page is left unpainted (stopped, or failed: the
                // viewer then shows it blank).
            }
        }
    }, false);
    if (!started && finished) finished->store(true);
}

void sv::start_layout_worker(const std::shared_ptr<RunState>& state, solution::schema::DocumentPtr doc,
                             bool log_failure, std::size_t painted_pages) {
    start_layout_worker(state, [doc = std::move(doc)] { return doc; }, log_failure, painted_pages);
}

void sv::start_layout_worker(const std::shared_ptr<RunState>& state,
                             std::function<solution::schema::DocumentPtr()> make, bool log_failure,
                             std::size_t painted_pages) {
    const bool started = launch_worker([state, make = std::move(make), log_failure, painted_pages] {
        PagesPtr pages;
        bool cancelled = false;
        std::exception_ptr error;
        try {
            const solution::schema::DocumentPtr doc = make();
            {
                std::lock_guard slot(state->mutex);
                state->made = doc;
            }
            pl::LayoutOptions opts;
            opts.cancelled = [state] {
                return registry().shutdown.load() || state->current->load() != state->gen;
            };
            opts.progress = [state](int laid) { state->laid.store(laid); };
            if (state->early_pages)
                opts.early_page = [state, cancelled = opts.cancelled](const pl::Page& page) {
                    if (state->paint_early) {
                        const pl::PaintStop stop(cancelled);
                        (void)page.painted();
                    }
                    std::lock_guard slot(state->mutex);
                    state->early.push_back(page);
                };
            sv::UnitsSource source;
            {
                std::lock_guard lock(registry().mutex);
                source = units_source_slot();
            }
            auto laid = std::make_shared<const std::vector<pl::Page>>(
                source ? pl::detail::layout_with(doc, BASE_SCALE, opts, [&] { return source(doc); })
                       : pl::layout(doc, BASE_SCALE, opts));
            // What the viewer shows first is painted here, off the UI
            // thread; the other pages wait until they are needed.
            const pl::PaintStop stop(opts.cancelled);
            for (std::size_t k = 0; k < laid->size() && k < painted_pages; ++k) {
                if (opts.cancelled()) throw pl::LayoutCancelled();
                (void)(*laid)[k].painted();
            }
            pages = std::move(laid);
        } catch (const pl::LayoutCancelled&) {
            cancelled = true;
        } catch (...) {
            error = std::current_exception();
            if (log_failure) utils::applog::log_exception("Solution page layout failed", error);
        }
        // A run cancelled or overtaken by a newer one is never shown: what
        // it made goes here, not on the window's thread with the run's slot.
        solution::schema::DocumentPtr unshown;
        std::vector<pl::Page> early;
        {
            std::lock_guard slot(state->mutex);
            const bool shown = !cancelled && state->current->load() == state->gen;
            if (shown) state->pages = std::move(pages);
            state->cancelled = cancelled;
            state->error = error;
            state->done = true;
            if (!shown) {
                unshown = std::move(state->made);
                early.swap(state->early);
            }
        }
    }, true);
    if (started || registry().shutdown.load()) return;
    const auto error = std::make_exception_ptr(std::runtime_error("no thread could be started for the page layout"));
    if (log_failure) utils::applog::log_exception("Solution page layout failed", error);
    std::lock_guard slot(state->mutex);
    state->error = error;
    state->done = true;
}

bool shutdown_layout_workers(std::chrono::milliseconds timeout) {
    Registry& r = registry();
    r.shutdown = true;
    std::unique_lock lock(r.mutex);
    // Each worker stops at its next unit, page or block.
    const bool ended = r.cv.wait_for(lock, timeout, [&] { return r.running == 0; });
    // A worker that is still busy stays registered, never detached: the
    // caller must then end the process without tearing down what it uses.
    if (!ended) return false;
    auto threads = std::move(r.threads);
    r.threads.clear();
    lock.unlock();
    for (auto& w : threads) w.thread.join();
    // With every worker joined, later layouts may run again (a test that
    // waits for its viewer's workers before the process ends).
    r.shutdown = false;
    return true;
}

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
    if (!quiz_built_) return true;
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
        return;
    }
    ++ticks;
    ignore_tk([&] { tk.call({layout_note, "configure", "-text", sv::layout_progress_text(state->laid.load())}); });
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

// ---------------------------------------------------------------------------
// Zoom and placement

void SolutionViewer::set_zoom(double z) {
    if (!pages || pages->empty()) return;
    zoom = sv::clamp_zoom(z);
    zoom_chosen_ = true;
    tk.call({zoom_label, "configure", "-text", std::to_string(zoom_percent()) + "%"});
    zoom_job_ = tk.after(sv::ZOOM_DEBOUNCE_MS, [this] { apply_zoom(); });
}

void SolutionViewer::step_zoom(int direction) { set_zoom(sv::step_zoom(zoom, direction)); }
void SolutionViewer::actual_size() { set_zoom(1.0 / sv::BASE_SCALE); }

void SolutionViewer::fit_width() {
    if (!pages || pages->empty()) return;
    const int width = static_cast<int>(tk.call({"winfo", "width", canvas}).as_int());
    // Pages can arrive before the window has its size: fit when it gets one.
    fit_on_size_ = width <= 1;
    if (fit_on_size_) return;
    set_zoom(sv::fit_width(width, pages->front().image.width()));
}

void SolutionViewer::flush_zoom() {
    if (zoom_job_.pending()) {
        zoom_job_.cancel();
        apply_zoom();
    }
}

void SolutionViewer::apply_zoom() { place(true); }

sv::Size SolutionViewer::page_size(int k) const {
    const auto& img = (*pages)[static_cast<std::size_t>(k)].image;
    return sv::page_size(img.width(), img.height(), zoom);
}

std::vector<sv::Size> SolutionViewer::page_sizes() const {
    std::vector<sv::Size> out;
    if (pages)
        for (int k = 0; k < static_cast<int>(pages->size()); ++k) out.push_back(page_size(k));
    return out;
}

void SolutionViewer::place(bool redraw) {
    if (!pages || pages->empty()) return;
    const std::size_t n = pages->size();
    if (redraw || photos_.size() != n) {
        drop_conversions();
        photos_.clear();  // the old photos are deleted with their handles
        photos_.resize(n);
        provisional_.assign(n, false);
        ++zoom_gen_;
        highlight_page.reset();
    }
    tk.call({canvas, "delete", "page"});
    tk.call({canvas, "delete", "pending"});
    const int width = static_cast<int>(tk.call({"winfo", "width", canvas}).as_int());
    const auto sizes = page_sizes();
    const auto placed = sv::place_sheets(sizes, width);
    page_offsets = placed.offsets;
    page_items_.clear();
    for (std::size_t k = 0; k < n; ++k) {
        const auto [x, y] = placed.offsets[k];
        tk.call({canvas, "create", "rectangle", x, y, x + sizes[k].w, y + sizes[k].h, "-fill", "#ffffff", "-outline",
                 "", "-tags", "page"});
        Obj item = photos_[k] ? tk.call({canvas, "create", "image", x, y, "-anchor", "nw", "-tags", "page", "-image",
                                         *photos_[k]})
                              : tk.call({canvas, "create", "image", x, y, "-anchor", "nw", "-tags", "page"});
        page_items_.push_back(item.str());
    }
    tk.call({canvas, "configure", "-scrollregion", Obj::list({0, 0, placed.scroll_width, placed.scroll_height})});
    render_visible();
    schedule_rest(30);
    update_page_label();
}

void SolutionViewer::extend_sheets(std::size_t from) {
    if (!pages) return;
    const std::size_t n = pages->size();
    // Sheets placed so far stay where they are (a sheet's place depends
    // only on those above it); otherwise all are placed again.
    if (from == 0 || page_offsets.size() != from || photos_.size() != from || page_items_.size() != from) {
        place(false);
        return;
    }
    const int width = static_cast<int>(tk.call({"winfo", "width", canvas}).as_int());
    const auto sizes = page_sizes();
    const auto placed = sv::place_sheets(sizes, width);
    if (!std::equal(page_offsets.begin(), page_offsets.end(), placed.offsets.begin())) {
        place(false);
        return;
    }
    photos_.resize(n);
    provisional_.resize(n, false);
    page_offsets = placed.offsets;
    for (std::size_t k = from; k < n; ++k) {
        const auto [x, y] = placed.offsets[k];
        tk.call({canvas, "create", "rectangle", x, y, x + sizes[k].w, y + sizes[k].h, "-fill", "#ffffff", "-outline",
                 "", "-tags", "page"});
        page_items_.push_back(tk.call({canvas, "create", "image", x, y, "-anchor", "nw", "-tags", "page"}).str());
    }
    tk.call({canvas, "configure", "-scrollregion", Obj::list({0, 0, placed.scroll_width, placed.scroll_height})});
    render_visible();
    schedule_rest(30);
    update_page_label();
}

double SolutionViewer::canvas_top() const { return tk.call({canvas, "canvasy", 0}).as_double(); }

void SolutionViewer::render_page(int k) {
    const auto idx = static_cast<std::size_t>(k);
    if (!pages || idx >= pages->size() || idx >= photos_.size()) return;
    const bool provisional = idx < provisional_.size() && provisional_[idx];
    if (photos_[idx] && !provisional) return;
    const pl::Page& page = (*pages)[idx];
    // A page shown early stays on show until its final page is painted.
    if (provisional && !page.is_painted()) return;
    // Pages are painted on workers only: painting here would hold the
    // window for as long as a page takes, or for a whole layout of another
    // run that holds the render lock.  Their pixels are decoded and
    // resampled there too.  The sheet says so meanwhile.
    if (page.is_painted() && !converting(k)) start_conversion(k);
    if (!photos_[idx]) show_pending(k);
}

struct SolutionViewer::Conversion {
    // A sheet's first photo; a hover highlight drawn onto a sheet's page,
    // or the page put back without it (the photo refilled); a quiz sheet.
    enum class Kind { sheet, highlight, quiz };
    Kind kind = Kind::sheet;
    int page = 0;
    int epoch = 0;
    sv::PagesPtr pages;  // the pages it was made for (and kept alive by)
    int w = 0, h = 0;
    // A highlight: the keys it lights (none: the page put back).  A later
    // one of the same page overtakes it.
    std::optional<std::vector<std::string>> keys;
    std::atomic<bool> overtaken{false};
    std::mutex mutex;
    bool done = false;
    std::exception_ptr error;
    std::vector<std::uint8_t> rgba;  // empty when given up

    // The worker's answer, handed to the window thread's poll.
    void finish(std::vector<std::uint8_t> pixels, std::exception_ptr failure) {
        std::lock_guard lock(mutex);
        rgba = std::move(pixels);
        error = failure;
        done = true;
    }
};

void SolutionViewer::queue_conversion(std::shared_ptr<Conversion> job, std::function<void()> work) {
    conversions_.push_back(std::move(job));
    // No thread (the program is ending, or none can start): made here.
    if (!sv::start_display_worker(work)) work();
    if (!convert_poll_job_.pending()) convert_poll_job_ = tk.after(10, [this] { poll_conversions(); });
}

void SolutionViewer::start_conversion(int k) {
    const auto idx = static_cast<std::size_t>(k);
    auto job = std::make_shared<Conversion>();
    job->page = k;
    job->epoch = convert_epoch_->load();
    job->pages = pages;
    const sv::Size size = page_size(k);
    job->w = static_cast<int>(size.w);
    job->h = static_cast<int>(size.h);
    // Taken here, where the page is painted: the worker decodes this
    // painting even when the page lets go of it meanwhile.
    std::shared_ptr<const pl::Page> painted = (*pages)[idx].painted();
    auto work = [job, painted = std::move(painted), epoch = convert_epoch_] {
        std::vector<std::uint8_t> rgba;
        std::exception_ptr error;
        if (epoch->load() == job->epoch && !sv::workers_stopping()) {
            try {
                if (const auto observer = page_decode_observer().get()) observer();
                if (epoch->load() == job->epoch) rgba = sheet_rgba(painted->image.decode(), job->w, job->h);
            } catch (...) {
                error = std::current_exception();
            }
        }
        job->finish(std::move(rgba), error);
    };
    queue_conversion(job, std::move(work));
}

bool SolutionViewer::converting(int k) const {
    const int epoch = convert_epoch_->load();
    return std::any_of(conversions_.begin(), conversions_.end(), [&](const std::shared_ptr<Conversion>& c) {
        return c->kind == Conversion::Kind::sheet && c->page == k && c->epoch == epoch && c->pages == pages;
    });
}

int SolutionViewer::conversions_under_way() const {
    const int epoch = convert_epoch_->load();
    return static_cast<int>(std::count_if(conversions_.begin(), conversions_.end(), [&](const std::shared_ptr<Conversion>& c) {
        return c->kind == Conversion::Kind::sheet && c->epoch == epoch && c->pages == pages;
    }));
}

int SolutionViewer::highlights_under_way() const {
    return static_cast<int>(std::count_if(conversions_.begin(), conversions_.end(), [](const std::shared_ptr<Conversion>& c) {
        return c->kind == Conversion::Kind::highlight;
    }));
}

void SolutionViewer::drop_conversions() {
    convert_epoch_->fetch_add(1);
    conversions_.clear();
    convert_poll_job_.cancel();
}

void SolutionViewer::poll_conversions() {
    if (!alive_) return;
    const int epoch = convert_epoch_->load();
    // One page put into its photo an event, a highlight (what the pointer
    // asked for) before a sheet; those made for other sheets, and
    // highlights overtaken or no longer wanted, go.
    std::shared_ptr<Conversion> ready;
    for (int pass = 0; pass < 2; ++pass)
        for (auto it = conversions_.begin(); it != conversions_.end();) {
            bool done;
            {
                std::lock_guard lock((*it)->mutex);
                done = (*it)->done;
            }
            const bool highlight = (*it)->kind == Conversion::Kind::highlight;
            const bool stale = (*it)->epoch != epoch || (*it)->pages != pages || (*it)->overtaken.load() ||
                               (highlight && !highlight_wanted(**it));
            if (stale && done) {
                it = conversions_.erase(it);
            } else if (done && !ready && (pass == 1 || highlight)) {
                ready = *it;
                it = conversions_.erase(it);
            } else {
                ++it;
            }
        }
    if (!conversions_.empty()) convert_poll_job_ = tk.after(10, [this] { poll_conversions(); });
    if (!ready) return;
    const auto idx = static_cast<std::size_t>(ready->page);
    if (idx >= photos_.size()) return;
    if (ready->kind == Conversion::Kind::highlight) {
        if (ready->error) {
            utils::applog::log_exception("A hover highlight could not be drawn", ready->error);
            return;
        }
        if (ready->rgba.empty()) return;
        if (!photos_[idx]) photos_[idx] = tk.photo();
        if (idx < page_items_.size()) tk.call({canvas, "itemconfigure", page_items_[idx], "-image", *photos_[idx]});
        photos_[idx]->put_rgba(ready->rgba.data(), ready->w, ready->h, ready->w * 4);
        tk.call({canvas, "delete", "pending" + std::to_string(ready->page)});
        return;
    }
    if (ready->error) {
        try {
            std::rethrow_exception(ready->error);
        } catch (const tk::TclError&) {
            throw;
        } catch (...) {
            utils::applog::log_exception("A solution page could not be shown", std::current_exception());
        }
    } else if (ready->rgba.empty()) {
        return;  // given up: asked for again when next needed
    }
    const bool provisional = idx < provisional_.size() && provisional_[idx];
    if (photos_[idx] && !provisional) return;
    // A long document's page scrolled far from the view while it was being
    // made goes: only the pages near the view are held as photos, and it
    // is made again when it comes near.
    if (photos_.size() > static_cast<std::size_t>(sv::SMALL_DOCUMENT_PAGES) && !ready->error) {
        const auto [first, last] = view_range();
        if (first <= last && (ready->page < first - sv::AHEAD_PAGES || ready->page > last + sv::AHEAD_PAGES)) return;
    }
    // Shown first, filled second: Tk dithers the pixels of a photo into
    // the displays that show it when they are put, not when a display
    // starts showing a photo that already holds them.
    tk::Photo photo = tk.photo();
    if (idx < page_items_.size()) tk.call({canvas, "itemconfigure", page_items_[idx], "-image", photo});
    if (!ready->rgba.empty()) photo.put_rgba(ready->rgba.data(), ready->w, ready->h, ready->w * 4);
    photos_[idx] = std::move(photo);
    if (provisional) provisional_[idx] = false;
    tk.call({canvas, "delete", "pending" + std::to_string(ready->page)});
}

void SolutionViewer::show_pending(int k) {
    const auto idx = static_cast<std::size_t>(k);
    const std::string tag = "pending" + std::to_string(k);
    if (idx >= page_offsets.size() || !tk.call({canvas, "find", "withtag", tag}).str().empty()) return;
    const auto [x, y] = page_offsets[idx];
    const sv::Size size = page_size(k);
    tk.call({canvas, "create", "text", x + size.w / 2.0, y + std::min(size.h / 2.0, 60.0 + size.h / 8.0), "-anchor",
             "center", "-text", LAYING_OUT, "-font", style::controls::tk_font("Segoe UI", 11), "-fill", "#64748b",
             "-tags", Obj::list({"pending", tag})});
}

void SolutionViewer::show_blank(int k) {
    const auto idx = static_cast<std::size_t>(k);
    if (idx >= photos_.size()) return;
    if (photos_[idx]) {
        // The final page could not be painted: the early one stays.
        if (idx < provisional_.size()) provisional_[idx] = false;
        return;
    }
    // A page that cannot be painted stays a blank sheet; the others show.
    utils::applog::warning("A solution page could not be painted");
    photos_[idx] = tk.photo();
    if (idx < page_items_.size()) tk.call({canvas, "itemconfigure", page_items_[idx], "-image", *photos_[idx]});
    tk.call({canvas, "delete", "pending" + std::to_string(k)});
}

void SolutionViewer::render_visible() {
    const int height = static_cast<int>(tk.call({"winfo", "height", canvas}).as_int());
    for (int k : sv::visible_pages(page_offsets, page_sizes(), canvas_top(), height)) render_page(k);
}

// The next idle conversion step: `ms` later, and then only once the event
// loop is idle, so that a slow conversion never holds back the redrawing
// of the window.
void SolutionViewer::schedule_rest(int ms) {
    const int gen = zoom_gen_;
    lazy_job_ = tk.after(ms, [this, gen] { lazy_job_ = tk.after_idle([this, gen] { render_rest(gen); }); });
}

void SolutionViewer::render_rest(int gen) {
    if (gen != zoom_gen_ || !pages) return;
    const int n = static_cast<int>(photos_.size());
    // The pages in view first, then those next to them: all of a short
    // document, only the near ones of a long one.  A page is converted once
    // a worker has painted it.
    auto [first, last] = view_range();
    if (first > last) first = last = 0;
    // While the layout still hands pages over, the length of the document
    // is not known: the pages near the view only, as for a long one.
    const int reach = !showing_early_ && n <= sv::SMALL_DOCUMENT_PAGES ? n : sv::AHEAD_PAGES;
    std::vector<int> unpainted;
    for (int k : sv::pages_near(first, last, reach, n)) {
        const auto idx = static_cast<std::size_t>(k);
        if (photos_[idx] && !(idx < provisional_.size() && provisional_[idx])) continue;
        if (converting(k)) continue;
        if ((*pages)[static_cast<std::size_t>(k)].is_painted()) {
            // Two conversions at a time besides those of the pages in view.
            if (conversions_under_way() >= 2) {
                schedule_rest(15);
                return;
            }
            render_page(k);
            schedule_rest(15);
            return;
        }
        unpainted.push_back(k);
    }
    if (unpainted.empty()) return;
    if (unpainted == paint_request_ && paint_finished_->load()) {
        // The worker is through and left these unpainted (a painting
        // failed): shown blank here, they are not asked for again.
        show_blank(unpainted.front());
        schedule_rest(15);
        return;
    }
    request_painting(std::move(unpainted));
    schedule_rest(50);
}

std::pair<int, int> SolutionViewer::view_range() const {
    const int height = static_cast<int>(tk.call({"winfo", "height", canvas}).as_int());
    const auto seen = sv::visible_pages(page_offsets, page_sizes(), canvas_top(), height);
    if (seen.empty()) return {0, -1};
    return {seen.front(), seen.back()};
}

void SolutionViewer::request_painting(std::vector<int> order) {
    // A worker still painting these pages, in this order, goes on: a new
    // one would make it drop the page it is in the middle of.
    if (!paint_finished_->load()) {
        auto at = paint_request_.begin();
        for (int k : order) {
            at = std::find(at, paint_request_.end(), k);
            if (at == paint_request_.end()) break;
        }
        if (at != paint_request_.end()) return;
    }
    paint_request_ = order;
    const int gen = paint_gen_->fetch_add(1) + 1;
    paint_finished_ = std::make_shared<std::atomic<bool>>(false);
    sv::start_paint_worker(pages, std::move(order), paint_gen_, gen, paint_finished_);
}

void SolutionViewer::stop_painting() {
    paint_gen_->fetch_add(1);
    paint_request_.clear();
}

void SolutionViewer::release_far_photos() {
    const int n = static_cast<int>(photos_.size());
    if (n <= sv::SMALL_DOCUMENT_PAGES) return;
    const auto [first, last] = view_range();
    if (first > last) return;
    for (int k = 0; k < n; ++k) {
        const auto idx = static_cast<std::size_t>(k);
        if (!photos_[idx] || (k >= first - sv::KEPT_PAGES && k <= last + sv::KEPT_PAGES)) continue;
        if (highlight_page && highlight_page->first == k) highlight_page.reset();
        if (idx < page_items_.size()) tk.call({canvas, "itemconfigure", page_items_[idx], "-image", ""});
        photos_[idx].reset();
        if (idx < provisional_.size()) provisional_[idx] = false;
    }
    // The paintings of far pages go too; a page is painted again when it
    // comes near the view again.
    for (int k = 0; k < n; ++k)
        if (k < first - sv::KEPT_PAGES || k > last + sv::KEPT_PAGES) (*pages)[static_cast<std::size_t>(k)].unpaint();
}

void SolutionViewer::on_scrolled() {
    update_page_label();
    if (pages && !pages->empty() && photos_.size() == pages->size() && page_offsets.size() == pages->size())
        ignore_tk([&] {
            render_visible();
            if (pages->size() > static_cast<std::size_t>(sv::SMALL_DOCUMENT_PAGES)) release_far_photos();
            schedule_rest(30);
        });
}

bool SolutionViewer::wheel(const tk::Event& e, const Widget& target, bool zooms) {
    const int direction = (e.delta > 0 || (e.delta == 0 && e.button == 4)) ? 1 : -1;
    if (e.state & 4) {
        if (!zooms) return false;
        step_zoom(direction);
        return true;
    }
    tk.call({target, "yview", "scroll", -3 * direction, "units"});
    return true;
}

// ---------------------------------------------------------------------------
// Contents, page label and hover highlight

void SolutionViewer::fill_nav(std::size_t from) {
    if (from == 0) {
        tk.call({nav, "delete", 0, "end"});
        nav_targets.clear();
        nav_positions.clear();
        nav_keys.clear();
    }
    if (!pages) return;
    for (std::size_t k = from; k < pages->size(); ++k) {
        const pl::Page& page = (*pages)[k];
        for (const std::string& key : page.sections) {
            std::optional<std::string> heading;
            if (doc)
                if (const auto* sec = doc->section(key)) heading = sec->heading;
            tk.call({nav, "insert", "end", sv::contents_title(heading, key)});
            nav_targets.push_back(static_cast<int>(k));
            nav_keys.push_back(key);
            // The top of the key's first heading on the page, known before
            // the page is painted.
            double top = 0.0;
            for (std::size_t i = 0; i < page.sections.size() && i < page.section_tops.size(); ++i)
                if (page.sections[i] == key) {
                    top = page.section_tops[i];
                    break;
                }
            nav_positions.emplace_back(static_cast<int>(k), top);
        }
    }
}

void SolutionViewer::on_nav() {
    const auto sel = tk.call({nav, "curselection"}).as_ints();
    if (sel.empty() || !pages) return;
    const auto i = static_cast<std::size_t>(sel.front());
    if (i >= nav_positions.size()) return;
    const auto [k, top] = nav_positions[i];
    if (k < 0 || static_cast<std::size_t>(k) >= page_offsets.size()) return;
    const auto region = tk.call({canvas, "cget", "-scrollregion"}).as_doubles();
    if (region.size() < 4 || region[3] <= 0) return;
    const double y = std::max(0.0, page_offsets[static_cast<std::size_t>(k)].y + top * zoom - 8);
    tk.call({canvas, "yview", "moveto", y / region[3]});
}

void SolutionViewer::update_page_label() {
    if (page_offsets.empty() || !pages) return;
    double reading;
    try {
        reading = canvas_top() + 40;
    } catch (const tk::TclError&) {
        return;
    }
    const int index = sv::current_page_index(page_offsets, reading);
    // While the layout still hands pages over their number is not known.
    const std::string label = !showing_early_ ? sv::page_label(index, static_cast<int>(pages->size()))
                              : index == 0    ? sv::page_label(0, 0)
                                              : "Page " + std::to_string(index);
    tk.call({page_label_widget, "configure", "-text", label});
    const auto entry = !nav_positions.empty() ? sv::active_contents_at_scroll(nav_positions, page_offsets, zoom, reading)
                                              : sv::active_contents_index(nav_targets, index);
    if (!entry) return;
    const auto sel = tk.call({nav, "curselection"}).as_ints();
    if (sel.empty() || sel.front() != *entry) {
        tk.call({nav, "selection", "clear", 0, "end"});
        tk.call({nav, "selection", "set", *entry});
        tk.call({nav, "activate", *entry});
    }
    tk.call({nav, "see", *entry});
}

void SolutionViewer::hover_at(double cx, double cy) {
    if (!pages || page_offsets.size() != pages->size()) return;
    for (std::size_t k = 0; k < page_offsets.size(); ++k) {
        const auto [x, y] = page_offsets[k];
        const sv::Size s = page_size(static_cast<int>(k));
        if (cx < x || cx > x + s.w || cy < y || cy > y + s.h) continue;
        const double px = (cx - x) / zoom;
        const double py = (cy - y) / zoom;
        // A page not yet painted has no hover regions yet.
        const pl::Page& shown = (*pages)[k];
        if (!shown.is_painted()) break;
        const auto painted = shown.painted();
        for (const pl::Region& r : painted->regions) {
            if (r.kind != "equation" || r.highlights.empty()) continue;
            if (px >= r.bbox[0] && px <= r.bbox[2] && py >= r.bbox[1] && py <= r.bbox[3]) {
                apply_highlight(static_cast<int>(k), &r);
                return;
            }
        }
        break;
    }
    apply_highlight(-1, nullptr);
}

void SolutionViewer::apply_highlight(int k, const pl::Region* region) {
    std::optional<std::pair<int, std::vector<std::string>>> key;
    if (region) key = std::make_pair(k, region->highlights);
    if (key == highlight_page) return;
    const std::optional<int> left = highlight_page ? std::optional<int>(highlight_page->first) : std::nullopt;
    highlight_page = key;
    // The page left is put back, unless the new highlight is on it too.
    if (left && (!region || *left != k)) start_highlight(*left, nullptr);
    if (region) start_highlight(k, region);
}

bool SolutionViewer::highlight_wanted(const Conversion& c) const {
    const bool on_page = highlight_page && highlight_page->first == c.page;
    if (c.keys) return on_page && highlight_page->second == *c.keys;
    // The page put back: only over a photo already shown.
    const auto idx = static_cast<std::size_t>(c.page);
    return !on_page && idx < photos_.size() && photos_[idx].has_value();
}

void SolutionViewer::start_highlight(int k, const pl::Region* region) {
    const auto idx = static_cast<std::size_t>(k);
    if (!pages || idx >= pages->size() || idx >= photos_.size()) return;
    const pl::Page& page = (*pages)[idx];
    // Only a painted page has hover regions, and only a shown one has
    // anything to put back.
    if (!page.is_painted() || (!region && !photos_[idx])) return;
    const std::shared_ptr<const pl::Page> painted = page.painted();
    // The figure nearest the equation, drawn with the equation's elements
    // lit besides its own.
    const pl::Region* best = nullptr;
    if (region) {
        const double centre = (region->bbox[1] + region->bbox[3]) / 2;
        for (const pl::Region& r : painted->regions) {
            if (r.kind != "figure" || !r.figure) continue;
            if (!best ||
                std::abs((r.bbox[1] + r.bbox[3]) / 2 - centre) < std::abs((best->bbox[1] + best->bbox[3]) / 2 - centre))
                best = &r;
        }
        // Nothing to light on this page: the page as it is.
        if (!best && !photos_[idx]) return;
    }
    auto job = std::make_shared<Conversion>();
    job->kind = Conversion::Kind::highlight;
    job->page = k;
    job->epoch = convert_epoch_->load();
    job->pages = pages;
    const sv::Size size = page_size(k);
    job->w = static_cast<int>(size.w);
    job->h = static_cast<int>(size.h);
    if (region) job->keys = region->highlights;
    // A highlight of this page still being drawn is overtaken.
    for (const auto& c : conversions_)
        if (c->kind == Conversion::Kind::highlight && c->page == k) c->overtaken.store(true);
    struct Lit {
        std::shared_ptr<const solution::schema::Figure> figure;
        std::vector<std::string> keys;
        int x = 0, y = 0, w = 0, h = 0;
    };
    std::optional<Lit> lit;
    if (best) {
        lit.emplace();
        lit->figure = best->figure;
        lit->keys = best->figure->highlights;
        lit->keys.insert(lit->keys.end(), region->highlights.begin(), region->highlights.end());
        lit->x = static_cast<int>(best->bbox[0]);
        lit->y = static_cast<int>(best->bbox[1]);
        lit->w = static_cast<int>((best->bbox[2] - best->bbox[0]) / sv::BASE_SCALE);
        lit->h = static_cast<int>((best->bbox[3] - best->bbox[1]) / sv::BASE_SCALE);
    }
    // The figure is drawn on the worker with its own context: it needs no
    // RENDER_LOCK even while a layout runs.  The renderer is the one the
    // layouts use, read here where it is set.
    auto work = [job, painted, lit = std::move(lit), render = pl::figure_renderer(), epoch = convert_epoch_] {
        std::vector<std::uint8_t> rgba;
        std::exception_ptr error;
        const auto gone = [&] { return epoch->load() != job->epoch || job->overtaken.load() || sv::workers_stopping(); };
        if (!gone()) {
            try {
                if (const auto observer = highlight_observer().get()) observer();
                platform::gfx::RgbImage image = painted->image.decode();
                if (lit && !gone()) {
                    const platform::gfx::RgbImage fig = render(lit->figure->scene.value(), lit->w, lit->h, sv::BASE_SCALE, lit->keys);
                    platform::gfx::paste(image, fig, lit->x, lit->y);
                }
                if (!gone()) rgba = sheet_rgba(image, job->w, job->h);
            } catch (...) {
                error = std::current_exception();
            }
        }
        job->finish(std::move(rgba), error);
    };
    queue_conversion(job, std::move(work));
}

// ---------------------------------------------------------------------------
// Tabs

std::vector<Widget> SolutionViewer::solution_tabs() const {
    std::vector<Widget> out{detail, tables, interactive, animate};
    if (quiz_tab_shown) out.push_back(quiz);
    return out;
}

void SolutionViewer::sync_quiz_tab() {
    const bool on = pref_on("export", "quiz_solution");
    if (on && !quiz_tab_shown) {
        tk.call({book, "insert", 1, quiz, "-text", "Quiz-type solution"});
        quiz_tab_shown = true;
        if (practice_first_locked) ignore_tk([&] { tk.call({book, "tab", quiz, "-state", "disabled"}); });
    } else if (!on && quiz_tab_shown) {
        tk.call({book, "forget", quiz});
        quiz_tab_shown = false;
        reset_quiz();
    }
}

void SolutionViewer::apply_practice_first() {
    practice_first_locked = pref_on("general", "practice_first");
    for (const Widget& t : solution_tabs())
        ignore_tk([&] { tk.call({book, "tab", t, "-state", practice_first_locked ? "disabled" : "normal"}); });
    if (practice_first_locked) ignore_tk([&] { tk.call({book, "select", practice}); });
}

void SolutionViewer::give_up_practice_first() {
    practice_first_locked = false;
    for (const Widget& t : solution_tabs()) ignore_tk([&] { tk.call({book, "tab", t, "-state", "normal"}); });
}

void SolutionViewer::show_section(const std::string& key) {
    give_up_practice_first();
    try {
        tk.call({book, "select", detail});
    } catch (const tk::TclError&) {
        return;
    }
    std::optional<std::size_t> found;
    for (std::size_t i = 0; i < nav_keys.size() && !found; ++i)
        if (nav_keys[i] == key) found = i;
    for (std::size_t i = 0; i < nav_targets.size() && !found && pages; ++i) {
        const auto p = static_cast<std::size_t>(nav_targets[i]);
        if (p < pages->size()) {
            const auto& secs = (*pages)[p].sections;
            if (std::find(secs.begin(), secs.end(), key) != secs.end()) found = i;
        }
    }
    if (!found) return;
    tk.call({nav, "selection", "clear", 0, "end"});
    tk.call({nav, "selection", "set", *found});
    tk.call({nav, "activate", *found});
    on_nav();
}

void SolutionViewer::on_tab_changed() {
    std::string selected;
    try {
        selected = tk.call({book, "select"}).str();
    } catch (const tk::TclError&) {
        return;
    }
    const std::pair<const Widget*, const char*> names[] = {
        {&detail, "Detailed solution"}, {&quiz, "Quiz-type solution"}, {&diagrams, "Diagrams"},
        {&tables, "Tables"},           {&practice, "Practice"},        {&interactive, "Interactive diagrams"},
        {&animate, "Deflection animation"}};
    for (const auto& [w, name] : names)
        if (w->path() == selected) {
            try {
                host.update_status(std::string("Showing: ") + name);
            } catch (...) {
            }
        }
    ignore_tk([&] {
        const bool managed = !tk.call({"winfo", "manager", page_tools}).str().empty();
        if (selected == detail.path() && !managed) tk.call({"pack", page_tools, "-side", "left", "-after", mode_box});
        else if (selected != detail.path() && managed) tk.call({"pack", "forget", page_tools});
    });
    if (selected == diagrams.path()) ensure_diagrams();
    else if (selected == tables.path()) ensure_tables();
    else if (selected == practice.path()) ensure_practice();
    else if (selected == interactive.path()) ensure_interactive();
    else if (selected == animate.path()) ensure_animation();
    else if (selected == quiz.path()) ensure_quiz();
}

// The Diagrams, Practice, Interactive and Animate tabs are filled by their
// own subsystems; until then each stays an empty frame.
void SolutionViewer::ensure_diagrams() {
    if (diagrams_built_) return;
    diagrams_built_ = true;
    build_diagrams();
    ignore_tk([&] { install_local_keys(); });
}
void SolutionViewer::ensure_tables() {
    if (tables_built_) return;
    tables_built_ = true;
    build_tables();
    ignore_tk([&] { install_local_keys(); });
}
void SolutionViewer::ensure_practice() {
    if (practice_built_) return;
    practice_built_ = true;
    practice_panel = std::make_unique<PracticePanel>(*this, practice);
    ignore_tk([&] { install_local_keys(); });
}
void SolutionViewer::ensure_interactive() {
    if (interactive_built_) return;
    interactive_built_ = true;
    interactive_panel = std::make_unique<InteractiveResultsPanel>(*this, interactive);
    ignore_tk([&] { install_local_keys(); });
}
void SolutionViewer::ensure_animation() {
    if (animate_panel) return;
    animate_panel = std::make_unique<DeflectionAnimationPanel>(*this, animate);
    animation_built_ = true;
}

void SolutionViewer::ensure_quiz() {
    if (quiz_built_) return;
    quiz_built_ = true;
    quiz_canvas = quiz.child("canvas");
    Widget bar = quiz.child("vbar");
    tk.call({"canvas", quiz_canvas, "-background", sv::DESK, "-highlightthickness", 0});
    tk.call({"ttk::scrollbar", bar, "-orient", "vertical", "-command", Obj::list({quiz_canvas, "yview"})});
    // The scrollbar as before, then the pages coming into view converted.
    commands_.push_back(tk.command_fn([this, hide = style::controls::autohide(tk, bar)](const std::vector<Obj>& args) -> Obj {
        std::vector<Obj> words = hide.as_list();
        words.insert(words.end(), args.begin(), args.end());
        ignore_tk([&] { tk.call(std::span<const Obj>(words)); });
        if (!quiz_convert_job_.pending()) quiz_convert_job_ = tk.after(0, [this] { convert_quiz_visible(); });
        return {};
    }));
    tk.call({quiz_canvas, "configure", "-yscrollcommand", commands_.back()});
    tk.call({"pack", bar, "-side", "right", "-fill", "y"});
    tk.call({"pack", quiz_canvas, "-side", "left", "-fill", "both", "-expand", 1});
    tk.call({quiz_canvas, "create", "text", 20, 20, "-anchor", "nw", "-text", QUIZ_PREPARING, "-font",
             style::controls::tk_font("Segoe UI", 11), "-fill", "#334155"});
    quiz_pages.reset();
    quiz_laid_out = false;
    quiz_early_taken_ = 0;
    quiz_photos_.clear();
    bind_diagram_wheel(quiz_canvas);
    auto state = std::make_shared<sv::RunState>();
    state->current = quiz_gen_;
    state->gen = quiz_gen_->fetch_add(1) + 1;
    // The quiz-type solution is made and shown whole, every page painted
    // on the worker; its first pages show as soon as they are laid out,
    // each painted there before it is handed over.
    state->early_pages = true;
    state->paint_early = true;
    sv::start_layout_worker(
        state,
        [d = doc] {
            return std::make_shared<const solution::schema::SolutionDocument>(solution::quiz::quiz_document(*d));
        },
        false, SIZE_MAX);
    quiz_poll_job_ = tk.after(100, [this, state] { quiz_poll(state); });
    bindings_.push_back(tk.bind(
        quiz_canvas, "<Configure>",
        [this](const tk::Event&) { quiz_place_job_ = tk.after(120, [this] { place_quiz(); }); }, true));
}

void SolutionViewer::quiz_poll(std::shared_ptr<sv::RunState> state) {
    if (state->gen != quiz_gen_->load()) return;
    std::unique_lock lock(state->mutex);
    if (!state->done) {
        std::shared_ptr<const std::vector<pl::Page>> early;
        if (state->early.size() > quiz_early_taken_) {
            early = std::make_shared<const std::vector<pl::Page>>(state->early);
            quiz_early_taken_ = state->early.size();
        }
        lock.unlock();
        if (early) {
            quiz_pages = std::move(early);
            place_quiz();
        }
        quiz_poll_job_ = tk.after(100, [this, state] { quiz_poll(state); });
        return;
    }
    if (state->cancelled) return;
    if (state->error) {
        // The first pages of a quiz that will not come go with it.
        drop_quiz_conversions();
        quiz_pages.reset();
        quiz_photos_.clear();
        quiz_items_.clear();
        tk.call({quiz_canvas, "delete", "all"});
        tk.call({quiz_canvas, "create", "text", 20, 20, "-anchor", "nw", "-text", QUIZ_FAILED, "-font",
                 style::controls::tk_font("Segoe UI", 11), "-fill", "#b91c1c"});
        return;
    }
    // Taken, as the Detailed solution's are (poll); the quiz-type document
    // itself is not kept (export makes its own).
    let_go(quiz_pages);
    quiz_pages = std::move(state->pages);
    solution::schema::DocumentPtr made = std::move(state->made);
    quiz_laid_out = true;
    lock.unlock();
    let_go(made);
    release_early(*state);
    place_quiz();
}

void SolutionViewer::place_quiz() {
    quiz_place_job_.cancel();
    if (!quiz_built_ || !quiz_pages || quiz_pages->empty() || !tk.exists(quiz_canvas)) return;
    std::vector<sv::Size> sizes;
    for (const pl::Page& p : *quiz_pages) sizes.push_back({p.image.width(), p.image.height()});
    // A canvas not yet given its size (width 1) is placed by its first
    // <Configure>, not squeezed to the narrowest layout now.
    const int width = static_cast<int>(tk.call({"winfo", "width", quiz_canvas}).as_int());
    if (width <= 1) return;
    const auto q = sv::quiz_placement(width, sizes);
    // Pages already converted at the same size keep their photos.
    std::vector<std::optional<tk::Photo>> kept(quiz_pages->size());
    for (std::size_t k = 0; k < quiz_photos_.size() && k < kept.size(); ++k)
        if (k < quiz_place_.sizes.size() && quiz_place_.sizes[k] == q.sizes[k]) kept[k] = std::move(quiz_photos_[k]);
    tk.call({quiz_canvas, "delete", "all"});
    quiz_photos_ = std::move(kept);
    quiz_items_.clear();
    for (std::size_t k = 0; k < quiz_pages->size(); ++k) {
        const auto [x, y] = q.placement.offsets[k];
        tk.call({quiz_canvas, "create", "rectangle", x, y, x + q.sizes[k].w, y + q.sizes[k].h, "-fill", "#ffffff",
                 "-outline", ""});
        quiz_items_.push_back(tk.call({quiz_canvas, "create", "image", x, y, "-anchor", "nw", "-image",
                                       quiz_photos_[k] ? Obj(*quiz_photos_[k]) : Obj("")})
                                  .str());
    }
    quiz_place_ = q;
    tk.call({quiz_canvas, "configure", "-scrollregion", Obj::list({0, 0, q.width, q.placement.scroll_height})});
    convert_quiz_visible();
}

// The quiz pages near the view: those in view and a view's height on
// either side, and of them the ones in view first, top down.
std::pair<std::vector<int>, std::vector<int>> SolutionViewer::quiz_near() const {
    const auto frac = tk.call({quiz_canvas, "yview"}).as_list();
    const int height = std::max(1, static_cast<int>(tk.call({"winfo", "height", quiz_canvas}).as_int()));
    const double top = frac.empty() ? 0.0 : frac[0].as_double() * quiz_place_.placement.scroll_height;
    const std::vector<int> near =
        sv::visible_pages(quiz_place_.placement.offsets, quiz_place_.sizes, std::max(0.0, top - height), 3 * height);
    std::vector<int> order = sv::visible_pages(quiz_place_.placement.offsets, quiz_place_.sizes, top, height);
    for (int k : near)
        if (std::find(order.begin(), order.end(), k) == order.end()) order.push_back(k);
    return {near, order};
}

// Starts the conversions of the pages near the view without a photo, a
// few at a time on display workers (the pages in view first); each one
// that comes back is put into its photo in an event of its own and starts
// the next.  In a long solution the photos of far pages go.
void SolutionViewer::convert_quiz_visible() {
    quiz_convert_job_.cancel();
    if (!quiz_built_ || !quiz_pages || !tk.exists(quiz_canvas) || quiz_items_.size() != quiz_pages->size() ||
        quiz_place_.sizes.size() != quiz_pages->size())
        return;
    const auto [near, order] = quiz_near();
    const int n = static_cast<int>(quiz_pages->size());
    if (n > sv::SMALL_DOCUMENT_PAGES && !near.empty()) {
        for (int k = 0; k < n; ++k) {
            const auto idx = static_cast<std::size_t>(k);
            if (!quiz_photos_[idx] || (k >= near.front() - sv::KEPT_PAGES && k <= near.back() + sv::KEPT_PAGES)) continue;
            tk.call({quiz_canvas, "itemconfigure", quiz_items_[idx], "-image", ""});
            quiz_photos_[idx].reset();
        }
    }
    for (int k : order) {
        const auto idx = static_cast<std::size_t>(k);
        if (k < 0 || k >= n || quiz_photos_[idx] || quiz_converting(k)) continue;
        if (quiz_conversions_under_way() >= QUIZ_CONVERSIONS) break;
        start_quiz_conversion(k);
    }
}

bool SolutionViewer::quiz_current(const Conversion& c) const {
    const auto idx = static_cast<std::size_t>(c.page);
    return c.epoch == quiz_epoch_->load() && c.pages == quiz_pages && idx < quiz_place_.sizes.size() &&
           quiz_place_.sizes[idx].w == c.w && quiz_place_.sizes[idx].h == c.h;
}

bool SolutionViewer::quiz_converting(int k) const {
    return std::any_of(quiz_conversions_.begin(), quiz_conversions_.end(),
                       [&](const std::shared_ptr<Conversion>& c) { return c->page == k && quiz_current(*c); });
}

int SolutionViewer::quiz_conversions_under_way() const {
    return static_cast<int>(std::count_if(quiz_conversions_.begin(), quiz_conversions_.end(),
                                          [&](const std::shared_ptr<Conversion>& c) { return quiz_current(*c); }));
}

void SolutionViewer::start_quiz_conversion(int k) {
    const auto idx = static_cast<std::size_t>(k);
    auto job = std::make_shared<Conversion>();
    job->kind = Conversion::Kind::quiz;
    job->page = k;
    job->epoch = quiz_epoch_->load();
    job->pages = quiz_pages;
    job->w = std::max(1, static_cast<int>(quiz_place_.sizes[idx].w));
    job->h = std::max(1, static_cast<int>(quiz_place_.sizes[idx].h));
    // The quiz's pages come painted; one that is not is painted there.
    auto work = [job, epoch = quiz_epoch_] {
        std::vector<std::uint8_t> rgba;
        std::exception_ptr error;
        if (epoch->load() == job->epoch && !sv::workers_stopping()) {
            try {
                if (const auto observer = quiz_decode_observer().get()) observer();
                if (epoch->load() == job->epoch)
                    rgba = sheet_rgba((*job->pages)[static_cast<std::size_t>(job->page)].image.decode(), job->w, job->h);
            } catch (...) {
                error = std::current_exception();
            }
        }
        job->finish(std::move(rgba), error);
    };
    quiz_conversions_.push_back(job);
    if (!sv::start_display_worker(work)) work();
    if (!quiz_convert_poll_job_.pending()) quiz_convert_poll_job_ = tk.after(10, [this] { poll_quiz_conversions(); });
}

void SolutionViewer::drop_quiz_conversions() {
    quiz_epoch_->fetch_add(1);
    quiz_conversions_.clear();
    quiz_convert_poll_job_.cancel();
}

void SolutionViewer::poll_quiz_conversions() {
    if (!alive_) return;
    // One page put into its photo an event; those made for other pages or
    // sizes go.
    std::shared_ptr<Conversion> ready;
    for (auto it = quiz_conversions_.begin(); it != quiz_conversions_.end();) {
        bool done;
        {
            std::lock_guard lock((*it)->mutex);
            done = (*it)->done;
        }
        if (done && !quiz_current(**it)) {
            it = quiz_conversions_.erase(it);
        } else if (done && !ready) {
            ready = *it;
            it = quiz_conversions_.erase(it);
        } else {
            ++it;
        }
    }
    if (!quiz_conversions_.empty())
        quiz_convert_poll_job_ = tk.after(10, [this] { poll_quiz_conversions(); });
    if (!ready) return;
    const auto idx = static_cast<std::size_t>(ready->page);
    if (ready->error) {
        try {
            std::rethrow_exception(ready->error);
        } catch (const tk::TclError&) {
            throw;
        } catch (...) {
            utils::applog::log_exception("A quiz page could not be shown", std::current_exception());
        }
    }
    if (idx < quiz_photos_.size() && !quiz_photos_[idx] && idx < quiz_items_.size() && !ready->rgba.empty()) {
        // Shown first, filled second (see poll_conversions).
        tk::Photo photo = tk.photo();
        tk.call({quiz_canvas, "itemconfigure", quiz_items_[idx], "-image", photo});
        photo.put_rgba(ready->rgba.data(), ready->w, ready->h, ready->w * 4);
        quiz_photos_[idx] = std::move(photo);
    }
    // The next pages near the view, from an event of their own.
    if (!quiz_convert_job_.pending()) quiz_convert_job_ = tk.after(1, [this] { convert_quiz_visible(); });
}

int SolutionViewer::quiz_converted_pages() const {
    return static_cast<int>(
        std::count_if(quiz_photos_.begin(), quiz_photos_.end(), [](const auto& p) { return p.has_value(); }));
}

void SolutionViewer::reset_quiz() {
    quiz_gen_->fetch_add(1);
    quiz_poll_job_.cancel();
    quiz_place_job_.cancel();
    quiz_convert_job_.cancel();
    drop_quiz_conversions();
    quiz_items_.clear();
    quiz_place_ = {};
    if (quiz_built_) {
        ignore_tk([&] {
            for (const auto& c : tk.call({"winfo", "children", quiz}).as_strings()) tk.call({"destroy", c});
        });
    }
    quiz_built_ = false;
    let_go(quiz_pages);
    quiz_laid_out = false;
    quiz_photos_.clear();
    if (quiz_tab_shown && tk.call({book, "select"}).str() == quiz.path()) ensure_quiz();
}

void SolutionViewer::bind_diagram_wheel(const Widget& target) {
    // The mark of a bound widget: it goes, with the widget's handlers, when
    // the widget is destroyed, so a widget made later under the same name is
    // bound again.
    struct WheelMark {
        std::weak_ptr<std::vector<std::string>> bound;
        std::string path;
        std::vector<tk::Binding> handlers;
        ~WheelMark() {
            if (auto b = bound.lock()) std::erase(*b, path);
        }
    };
    std::function<void(const Widget&)> visit = [&](const Widget& w) {
        if (std::find(wheel_bound_->begin(), wheel_bound_->end(), w.path()) == wheel_bound_->end()) {
            auto mark = std::make_shared<WheelMark>();
            mark->bound = wheel_bound_;
            mark->path = w.path();
            for (const char* seq : {"<MouseWheel>", "<Button-4>", "<Button-5>"})
                mark->handlers.push_back(tk.bind_break(
                    w, seq, [this, target](const tk::Event& e) { return wheel(e, target, false); }, true));
            tk.keep_while_exists(w, mark);
            wheel_bound_->push_back(w.path());
        }
        for (const auto& c : tk.call({"winfo", "children", w}).as_strings()) visit(Widget(c));
    };
    visit(target);
}

std::shared_ptr<SolutionViewer> show(ViewerHost& host, std::optional<Widget> parent) {
    tk::Interp& tk = host.interp();
    if (!parent) {
        Widget top = tk.unique_child(host.root_window(), "solution");
        tk.call({"toplevel", top});
        tk.call({"wm", "title", top, "Detailed Solution"});
        tk.call({"wm", "geometry", top, "1200x820"});
        parent = top;
    } else {
        for (const auto& c : tk.call({"winfo", "children", *parent}).as_strings()) tk.call({"destroy", c});
    }
    auto viewer = std::make_shared<SolutionViewer>(host, *parent);
    viewer->self = viewer;
    // The frame keeps its viewer; when the frame goes, the viewer stops and
    // its host lets go of it.
    struct WindowWatch {
        std::shared_ptr<SolutionViewer> viewer;
        ~WindowWatch() {
            if (!viewer) return;
            try {
                viewer->window_gone();
            } catch (...) {
                utils::applog::log_exception("Closing the solution viewer failed", std::current_exception());
            }
        }
    };
    auto watch = std::make_shared<WindowWatch>();
    watch->viewer = viewer;
    tk.keep_while_exists(viewer->frame, std::move(watch));
    host.keep_viewer(viewer);
    return viewer;
}

}  // namespace ui_tk
