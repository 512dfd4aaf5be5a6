// The solution viewer: the window that shows a worked solution.
//
// A toolbar (audience mode, zoom, page label, print and export), the stale
// banner, the method notes and a notebook of tabs: the Detailed solution
// (contents list and a column of page sheets), the quiz-type solution, and
// the Diagrams, Tables, Practice, Interactive and Animate tabs that later
// subsystems fill; while a layout runs, a strip along the foot of the
// Detailed solution tab with its progress and Cancel.
//
//     auto viewer = ui_tk::show(host, parent);   // host: the main window
//     viewer->step_zoom(+1);
//
// Lifetime.  `show` gives the viewer to its host (ViewerHost::keep_viewer)
// and to its outer frame: it lives while either holds it.  When the frame
// is destroyed (its window closed, or `show` emptying the container for a
// newer viewer) the viewer stops its timers and layouts and tells the host
// (ViewerHost::viewer_closed), which lets go of it.
//
// Threads.  Pages are laid out on worker threads.  A run shares with its
// worker only a RunState (the generation counter and the outcome slot) and
// the document as shared_ptr<const>; the worker never touches Tcl.  The UI
// thread polls the slot every 100 ms with a timer the viewer owns, so the
// poll dies with the viewer.  A newer run, or the viewer's end, raises the
// generation and the old layout stops at its next unit.  At program exit
// `shutdown_layout_workers` cancels and joins every worker that still runs.
// A PDF export or print is written on such a worker too (sharing with it
// the immutable documents and a run record of atomics); the command waits
// for it in the event loop behind a progress window ("Page k of n", a bar,
// Cancel), so the windows stay responsive, and Cancel or the viewer's end
// stops it with nothing written.
//
// Images.  The layout only breaks the pages; a page is painted when first
// needed (paged_layout::Page::painted), always on a worker thread: the UI
// thread never paints a page nor waits for the render lock, so a long
// layout or a slow page never holds the window.  Each page is converted
// to a Tk photo at the current zoom when it is in view and painted: its
// pixels are decoded and resampled to the sheet's size on a display
// worker, and the UI thread only puts them into the photo (one page an
// event; a conversion made for another zoom or document, or finished
// after the viewer closed, is dropped).  Until then its sheet shows
// "Laying out…".  The first layout of a document
// hands its pages over as they are laid out: the first ones are shown
// while the rest are still being laid out, their footers without the
// total ("Page 3"), only those near the view painted meanwhile; once the layout
// is complete its pages take their place, each photo kept on show until
// its final page is painted.  While idle, a short document has
// the rest painted and converted one by one; a long one (more than
// SMALL_DOCUMENT_PAGES) only the pages near the view, and the photos of
// pages far from the view are let go.  The quiz-type solution's sheets
// are converted the same way, a few pages near its view at a time.  A
// hover highlight (the figure beside an equation drawn again with the
// equation's elements lit) is drawn onto its page and resampled on a
// display worker too; the hovered state changes at once, and what comes
// back is shown only while the pointer still asks for it.
// The photos belong to the viewer; a replaced photo is deleted at once.
// Closing frees the pages, the quiz's and the tabs' large data on
// core::parallel's release thread, so the window's last event stays short.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/tk/bridge.hpp"
#include "solution/schema.hpp"
#include "ui_tk/paged_layout.hpp"
#include "ui_tk/solution_viewer.hpp"
#include "ui_tk/viewer_host.hpp"

namespace results::solution_export {
class PrintLauncher;
}

namespace ui_tk {

class PracticePanel;
class InteractiveDiagram;
class InteractiveResultsPanel;
class DeflectionAnimationPanel;

namespace solution_viewer {

// The colours of the viewer.
inline constexpr const char* DESK = "#d1d5db";
inline constexpr const char* NAV_BG = "#f1f5f9";
inline constexpr const char* RESULTS_ACCENT = "#1e3a5f";
inline constexpr const char* KEY_TAG = "QVNSolutionViewerKeys";
inline constexpr std::string_view MODE_TIP =
    "Student: every step explained, with figures.  Compact: the same steps without the figures.  "
    "Instructor: like Student, with every long table shown in full.";

using PagesPtr = std::shared_ptr<const std::vector<paged_layout::Page>>;

// One layout run's slot, shared by the worker and the UI-thread poll.
struct RunState {
    std::shared_ptr<std::atomic<int>> current;  // the owner's generation counter
    int gen = 0;                                // this run's generation
    std::mutex mutex;
    bool done = false;
    PagesPtr pages;
    bool cancelled = false;
    std::exception_ptr error;
    // Set before the run starts: the pages are also handed out while they
    // are laid out, into `early` (the cover, then the content pages in
    // order, their footers without the total).
    bool early_pages = false;
    std::vector<paged_layout::Page> early;
    // Each early page is painted on the worker before it is handed out.
    bool paint_early = false;
    // The content pages laid out so far (the worker counts them).
    std::atomic<int> laid{0};
    // The layout's work so far, in ten-thousandths (LayoutOptions::work).
    std::atomic<int> work{0};
    // The document the run made (start_layout_worker with a maker).
    solution::schema::DocumentPtr made;
};

// The progress of a layout under way, on the strip along the foot of the
// Detailed solution tab: "Laying out: 12 pages".
std::string layout_progress_text(int pages);

// The pages a layout run paints before it delivers: the cover and the
// first content page, what the viewer shows first.
inline constexpr std::size_t FIRST_PAINTED_PAGES = 2;

// Starts `doc` laid out at BASE_SCALE on a worker thread, with its first
// `painted_pages` pages painted; the run stops when `state->current`
// no longer equals `state->gen`.  `log_failure` writes a failure (of the
// layout or of those pages, or a thread that cannot start) to the
// application log; a thread that cannot start fails the run.
void start_layout_worker(const std::shared_ptr<RunState>& state, solution::schema::DocumentPtr doc,
                         bool log_failure, std::size_t painted_pages = FIRST_PAINTED_PAGES);
// The same with the document made on the worker first by `make` (its
// error fails the run like one of the layout).
void start_layout_worker(const std::shared_ptr<RunState>& state,
                         std::function<solution::schema::DocumentPtr()> make, bool log_failure,
                         std::size_t painted_pages = FIRST_PAINTED_PAGES);

// Paints `order`'s pages of `pages`, in that order, on a worker thread,
// stopping between pages once `current` no longer equals `gen`.  A page
// that fails to paint is left for whoever asks for it next.
// `finished`, when given, is set once the worker is through.
void start_paint_worker(PagesPtr pages, std::vector<int> order, std::shared_ptr<std::atomic<int>> current, int gen,
                        std::shared_ptr<std::atomic<bool>> finished = nullptr);

// Runs `body` on a worker thread joined by shutdown_layout_workers; false
// (and `body` dropped) once that has begun or when no thread can be
// started.  `workers_stopping` tells a running body that it should end.
bool start_output_worker(std::function<void()> body);
// The same for short display work (pictures of a tab): joined at exit like
// the others, but not counted as long work.
bool start_display_worker(std::function<void()> body);
bool workers_stopping();

// Called on the thread that decodes a page of the Detailed solution for
// its photo, as it starts; an empty function (the default) calls nothing.
// Tests record the thread, or hold the conversion there.  Set it while no
// page is being converted.
void set_page_decode_observer(std::function<void()> observer);
// The same for a page of the quiz-type solution.
void set_quiz_decode_observer(std::function<void()> observer);
// The same for a hover highlight: called on the thread that draws the
// highlighted figure onto its page (or the page again without it), as it
// starts.
void set_highlight_observer(std::function<void()> observer);

// Where the viewer's layouts take their units: paged_layout::units of the
// document in its own mode unless another source was set (tests hand in
// slow ones); an empty function restores it.  Set it before layouts run.
using UnitsSource = std::function<std::vector<paged_layout::Unit>(const solution::schema::DocumentPtr&)>;
void set_units_source(UnitsSource source);

// How the workers' threads are started: std::thread unless another was
// set (tests put one here that fails); an empty function restores it.
using ThreadStarter = std::function<std::thread(std::function<void()>)>;
void set_thread_starter(ThreadStarter starter);
// The workers counted as running now (those shutdown_layout_workers
// waits for).
int running_workers();
// Whether a page layout or an output (PDF, print) runs now: the long work
// that closing the program asks about.  Page paintings do not count.
bool long_work_running();

// Withdraws the progress windows of the exports and prints under way on
// `tk` and has them stop: called when the user chose to stop that work at
// exit, before the questions that follow, which those windows must not
// cover.  The commands that wait for them end once their workers have.
void withdraw_output_progress(platform::tk::Interp& tk);

// The solution chooser's offers, in list order: label -> solution names.
struct SolutionChoice {
    const char* label;
    std::vector<std::string> names;
};
inline const std::array<SolutionChoice, 3> SOLUTION_CHOICES = {{
    {"Detailed Solution (with explanations)", {"detailed"}},
    {"Quiz-Type Solution (no explanations)", {"quiz"}},
    {"Both solutions", {"detailed", "quiz"}},
}};

}  // namespace solution_viewer

// Cancels every running layout and waits for it (at most `timeout`); call
// before fonts and the graphics libraries are torn down.  A worker stops at
// its next unit of a layout or block of a page.  Returns whether every
// worker ended (they are then joined and new layouts may start again);
// false leaves the late workers running, and the process must then end
// without destroying its static objects (std::quick_exit).
bool shutdown_layout_workers(std::chrono::milliseconds timeout = std::chrono::milliseconds(5000));

class SolutionViewer {
public:
    SolutionViewer(ViewerHost& host, const platform::tk::Widget& parent);
    ~SolutionViewer();
    SolutionViewer(const SolutionViewer&) = delete;
    SolutionViewer& operator=(const SolutionViewer&) = delete;

    // Zoom
    void set_zoom(double z);
    void step_zoom(int direction);
    void actual_size();
    void fit_width();
    void flush_zoom();
    int zoom_percent() const { return solution_viewer::zoom_percent(zoom); }

    // Layout
    void render_async(solution::schema::DocumentPtr doc);
    // The same with the document built on the worker first by `make`, in
    // audience mode `mode` (handed to the host once built).
    void render_async(std::function<solution::schema::DocumentPtr()> make, std::string mode);
    // Stops the layout under way (the Cancel beside its progress): the pages laid out so far stay on show, the status line
    // says how many, and a change of mode lays the document out again.
    void cancel_layout();
    void change_mode();
    void refresh_appearance();
    void update_stale_notice();

    // Tabs
    void apply_practice_first();
    void give_up_practice_first();
    void show_section(const std::string& key);
    void ensure_quiz();
    void ensure_practice();
    void ensure_diagrams();
    void ensure_interactive();
    void ensure_animation();
    void sync_quiz_tab();
    std::vector<platform::tk::Widget> solution_tabs() const;
    // The Tables tab (result_tables_tk.cpp): filled once, when first shown
    // (`ensure_tables`; opening a solution does not wait for it).  Its rows
    // are worked out on a worker thread from the held model and result
    // (immutable) and handed back through the event loop, where the grids
    // are built; meanwhile the tab says "Building the tables…".  A table's
    // "Copy table" puts it on the clipboard as tab-separated lines.
    void ensure_tables();
    bool tables_built() const { return tables_built_; }
    // Whether the tab shows its grids (or why it has none).
    bool tables_ready() const { return tables_ready_; }
    void build_tables();
    void copy_table(const std::vector<std::string>& cols, const std::vector<std::vector<std::string>>& rows);
    // The Diagrams tab (diagram_views_tk.cpp): one box per main figure, each
    // with zoomable views and "Export PNG…" (asks ViewerHost::ask_save_path,
    // writes the figure at 2750 x 1312 and 300 dpi).  The views draw their
    // figures on display workers (InteractiveDiagram); building the tab
    // copies no scene.  The exported figure is drawn, encoded and written
    // (atomically) on an output worker while the status line tells how far
    // it is; one export at a time (another is refused with a message), and
    // the viewer's end stops it with no file written.
    void build_diagrams();
    void export_png(const solution::schema::Figure& figure);
    void export_png(std::shared_ptr<const solution::schema::Figure> figure);
    bool png_exporting() const;
    void cancel_png_export();

    // Print and export (solution_viewer_export_tk.cpp).  Each keeps the
    // viewer alive while its dialogs wait, and stops without output when
    // the viewer's window goes meanwhile.
    using Solutions = std::vector<std::pair<std::string, solution::schema::DocumentPtr>>;
    // Writes the solution as kind "pdf", "docx" or "xlsx" to files the user
    // names: output guard, solution and paper choosers, save question, the
    // writers, then "Exported: …" on the status line.
    void export_(const std::string& kind);
    // Prints the chosen solutions through PDFs in the private temporary folder.
    void print_doc();
    // True, after telling the user why, while print and export must not run.
    bool blocked_output(const std::string& title);
    // Logs "<title> failed" and shows "The operation failed: …".
    void output_failed(const std::string& title, std::exception_ptr exc);
    // The chosen solutions, none when cancelled; no question while the
    // quiz-type solution is switched off in the Settings.
    std::optional<Solutions> choose_solutions(const std::string& title);
    std::optional<Solutions> solutions_for(const std::optional<std::vector<std::string>>& which);
    // The paper of a PDF export, preselected from the Settings; none when
    // cancelled.  Nothing is saved.
    std::optional<std::string> choose_pdf_paper();
    bool quiz_enabled() const;
    // The quiz-type form of `doc`, built anew.
    solution::schema::DocumentPtr quiz_doc() const;
    // The chooser dialog waiting now (its window), if any.
    std::optional<platform::tk::Widget> chooser_window() const { return chooser_window_; }
    // The progress window of a PDF export or print under way, if any.
    std::optional<platform::tk::Widget> progress_window() const { return progress_window_; }
    // Called on the export's worker thread with the pages done and the page
    // count, once with 0 before the first page and after every page (tests
    // hold the export there).
    std::function<void(int done, int total)> export_progress_hook;
    // Called on the export's worker thread with the bar's work as it is
    // reported (PdfExportControl::work).
    std::function<void(std::int64_t done, std::int64_t total)> export_work_hook;
    // The print and open actions of print_doc (the system's when empty).
    std::shared_ptr<results::solution_export::PrintLauncher> print_launcher;
    // The viewer itself, set by `show`.
    std::weak_ptr<SolutionViewer> self;

    // Hover highlight at a canvas point (canvas coordinates).
    void hover_at(double cx, double cy);
    // Hover highlights (or pages put back without one) being drawn now.
    int highlights_under_way() const;

    // Makes the wheel scroll `canvas` wherever the pointer is over it or a
    // widget inside it (Control+wheel is left to the widget).  Call again
    // after adding widgets: each widget is bound once.
    void bind_diagram_wheel(const platform::tk::Widget& canvas);
    // Gives every widget of the viewer the viewer's own binding tag, where
    // it is missing, first in its tags; binds Ctrl+0 on it once.
    void install_local_keys();

    // The outer frame has been destroyed: stops the timers and layouts and
    // tells the host.  Called once, from the frame's destruction.
    void window_gone();
    bool alive() const { return alive_; }
    // Pages of the detailed solution converted to photos at the current zoom.
    int converted_pages() const;
    // Pages of the quiz-type solution converted to photos now.
    int quiz_converted_pages() const;
    // Whether pages near the quiz view are still waiting for their photos.
    bool quiz_converting() const { return quiz_convert_job_.pending() || quiz_conversions_under_way() > 0; }
    // Whether both solutions have done all they do unasked: no layout
    // running, no zoom or placement waiting, and no page near either view
    // being painted or converted, nor a step towards that waiting.  What
    // waits for a window to settle waits for this (and the state of the tab
    // it shows), never for a time.
    bool idle() const;

    // Fields read by the tests and the later tabs.
    ViewerHost& host;
    platform::tk::Interp& tk;
    solution::schema::DocumentPtr doc;
    solution_viewer::PagesPtr pages;
    double zoom = 0.75;
    bool busy = false;
    bool practice_first_locked = false;
    bool quiz_tab_shown = false;
    std::optional<std::pair<int, std::vector<std::string>>> highlight_page;
    std::vector<solution_viewer::Point> page_offsets;
    std::vector<std::pair<int, double>> nav_positions;
    std::vector<int> nav_targets;
    std::vector<std::string> nav_keys;
    // The quiz-type solution's pages on show: its first pages as they are
    // laid out, then all of them (`quiz_laid_out`).
    solution_viewer::PagesPtr quiz_pages;
    bool quiz_laid_out = false;
    // The Practice tab's panel, from its first visit until a change of the
    // stale state drops it.
    std::unique_ptr<PracticePanel> practice_panel;
    // The views of the Diagrams tab, in the order built; they die with the
    // tab's contents.
    std::vector<std::unique_ptr<InteractiveDiagram>> diagram_views;
    // The Interactive tab's panel, from its first selection.
    std::unique_ptr<InteractiveResultsPanel> interactive_panel;
    // The animation tab's panel, from its first selection.
    std::unique_ptr<DeflectionAnimationPanel> animate_panel;

    platform::tk::Widget frame, toolbar, mode_box, page_tools, zoom_label, page_label_widget, print_btn;
    std::vector<platform::tk::Widget> export_btns;
    // The strip along the foot of the Detailed solution tab while a layout
    // runs: its progress and Cancel.
    platform::tk::Widget layout_tools, layout_note, layout_bar, layout_cancel;
    platform::tk::Widget stale_label, notes_label, book;
    platform::tk::Widget detail, quiz, diagrams, tables, practice, interactive, animate;
    platform::tk::Widget nav, canvas, quiz_canvas;
    std::string key_tag;
    std::string status_item;

private:
    void build_toolbar();
    void build_detail_area();
    void set_busy(bool value);
    void poll(std::shared_ptr<solution_viewer::RunState> state, int ticks);
    void start_render(const std::shared_ptr<solution_viewer::RunState>& state);
    // The audience mode of the document being made on the worker, if any.
    std::optional<std::string> making_mode_;
    void pages_ready(const solution_viewer::PagesPtr& new_pages, std::exception_ptr error);
    // Pages handed over by the layout under way, after those shown.
    void early_pages(std::vector<paged_layout::Page> fresh);
    // Lets go of the early pages `state` still holds, on core::parallel's
    // release thread.
    static void release_early(solution_viewer::RunState& state);
    // Places the sheets of the pages from `from` on, after those placed.
    void extend_sheets(std::size_t from);
    // Sheet k's white page and its image item (with its photo where it has
    // one) at `at`; then the scroll region of the sheets placed, the pages
    // in view rendered and the rest scheduled.
    void add_sheet(std::size_t k, solution_viewer::Point at, solution_viewer::Size size);
    void show_placed(const solution_viewer::Placement& placed);
    void apply_zoom();
    void place(bool redraw);
    solution_viewer::Size page_size(int k) const;
    std::vector<solution_viewer::Size> page_sizes() const;
    // Converts page k to a photo once it is painted; until then its sheet
    // shows "Laying out…" (show_pending).  show_blank gives up on a page.
    void render_page(int k);
    void show_pending(int k);
    void show_blank(int k);
    // A page's pixels decoded and resampled to its sheet on a display
    // worker (start_conversion); the UI thread looks for finished ones
    // (poll_conversions) and puts one into its photo an event.  One made
    // for other sheets (another zoom or document) or a closed viewer is
    // dropped.
    struct Conversion;
    // A sheet's conversion of page k for the sheets on show, at its
    // sheet's size (a caller sets another kind).
    std::shared_ptr<Conversion> new_conversion(int k) const;
    void start_conversion(int k);
    // Holds `job` for the poll and runs `work` on a display worker.
    void queue_conversion(std::shared_ptr<Conversion> job, std::function<void()> work);
    void poll_conversions();
    // Whether page k is being converted for the sheets on show.
    bool converting(int k) const;
    // How many conversions for the sheets on show are under way.
    int conversions_under_way() const;
    void drop_conversions();
    void render_visible();
    void render_rest(int gen);
    void schedule_rest(int ms);
    // The first and last page in view (first > last when none).
    std::pair<int, int> view_range() const;
    void release_far_photos();
    void request_painting(std::vector<int> order);
    void stop_painting();
    void on_scrolled();
    bool wheel(const platform::tk::Event& e, const platform::tk::Widget& target, bool zooms);
    // The contents entries of the pages from `from` on (all anew from 0).
    void fill_nav(std::size_t from = 0);
    void on_nav();
    void update_page_label();
    // Sets the hovered state at once; the highlighted page (and the page
    // left, put back) is drawn on a display worker and put into its photo
    // when it comes back, if it is still what the pointer asks for.
    void apply_highlight(int k, const paged_layout::Region* region);
    void start_highlight(int k, const paged_layout::Region* region);
    bool highlight_wanted(const Conversion& c) const;
    void on_tab_changed();
    void quiz_poll(std::shared_ptr<solution_viewer::RunState> state);
    void place_quiz();
    void reset_quiz();
    double canvas_top() const;

    std::shared_ptr<std::atomic<int>> gen_ = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<std::atomic<int>> quiz_gen_ = std::make_shared<std::atomic<int>>(0);
    // The paint-ahead worker's generation and the pages last asked of it.
    std::shared_ptr<std::atomic<int>> paint_gen_ = std::make_shared<std::atomic<int>>(0);
    std::vector<int> paint_request_;
    std::shared_ptr<std::atomic<bool>> paint_finished_ = std::make_shared<std::atomic<bool>>(false);
    int zoom_gen_ = 0;
    bool quiz_built_ = false;
    bool practice_built_ = false, diagrams_built_ = false, tables_built_ = false, interactive_built_ = false, animation_built_ = false;
    // The worker making the Tables tab's rows (joined when the viewer
    // goes), and the token its answer checks that the viewer still lives.
    std::thread tables_worker_;
    std::shared_ptr<int> tables_token_ = std::make_shared<int>(0);
    bool tables_ready_ = false;
    struct TableRows;
    void fill_tables(TableRows& made);
    bool notes_shown_ = false;
    std::vector<std::optional<platform::tk::Photo>> photos_;
    std::vector<std::shared_ptr<Conversion>> conversions_;
    // Raised whenever the sheets' photos are dropped: conversions asked
    // for before give up or are not shown.
    std::shared_ptr<std::atomic<int>> convert_epoch_ = std::make_shared<std::atomic<int>>(0);
    platform::tk::Timer convert_poll_job_;
    // Per photo: it shows a page handed over early whose final page is
    // painted differently (its footer's total); kept until that is shown.
    std::vector<bool> provisional_;
    // The pages on show are those handed over by the layout under way, and
    // how many of its early pages they hold.
    bool showing_early_ = false;
    std::size_t early_taken_ = 0;
    std::vector<std::string> page_items_;
    // The quiz sheets as placed: each page's image item, its place and
    // size; a page's photo is made when it comes near the view (one page
    // an event) and let go when it is far from it in a long solution.
    std::vector<std::optional<platform::tk::Photo>> quiz_photos_;
    std::vector<std::string> quiz_items_;
    solution_viewer::QuizPlacement quiz_place_;
    platform::tk::Timer quiz_convert_job_;
    void convert_quiz_visible();
    std::pair<std::vector<int>, std::vector<int>> quiz_near() const;
    // The quiz sheets' pixels, decoded and resampled on display workers as
    // the Detailed solution's are (at most QUIZ_CONVERSIONS at a time); one
    // made for other pages, another size or a reset quiz is dropped.
    static constexpr int QUIZ_CONVERSIONS = 3;
    std::vector<std::shared_ptr<Conversion>> quiz_conversions_;
    std::shared_ptr<std::atomic<int>> quiz_epoch_ = std::make_shared<std::atomic<int>>(0);
    platform::tk::Timer quiz_convert_poll_job_;
    bool quiz_current(const Conversion& c) const;
    bool quiz_converting(int k) const;
    int quiz_conversions_under_way() const;
    void start_quiz_conversion(int k);
    void poll_quiz_conversions();
    void drop_quiz_conversions();
    // How many of the quiz layout's early pages are on show.
    std::size_t quiz_early_taken_ = 0;
    platform::tk::Var mode_var_;
    // Fit the page width once the canvas has a size (pages came first).
    bool fit_on_size_ = false;
    // True once pages have been shown at a zoom: new pages keep it.
    bool zoom_chosen_ = false;
    platform::tk::Timer poll_job_, zoom_job_, lazy_job_, quiz_poll_job_, quiz_place_job_;
    std::weak_ptr<solution_viewer::RunState> layout_run_;  // the layout under way
    std::vector<platform::tk::Command> commands_;
    std::vector<platform::tk::Binding> bindings_;
    // The Diagrams tab's export commands and bindings, dropped with its
    // contents.
    std::vector<platform::tk::Command> diagram_commands_;
    std::vector<platform::tk::Binding> diagram_bindings_;
    // The PNG export under way, if any (diagram_views_tk.cpp).
    struct PngExport;
    std::shared_ptr<PngExport> png_export_;
    void poll_png_export();
    bool keys_bound_ = false;
    // Paths of the widgets that carry a wheel handler of bind_diagram_wheel;
    // an entry goes when its widget is destroyed.
    std::shared_ptr<std::vector<std::string>> wheel_bound_ = std::make_shared<std::vector<std::string>>();
    std::weak_ptr<const void> host_life_;
    bool alive_ = true;
    std::optional<platform::tk::Widget> chooser_window_;
    std::optional<platform::tk::Widget> progress_window_;
    // Writes each (document, file) as a PDF (or, with `kind` "docx" or
    // "xlsx", a Word document or a workbook) on a worker thread while a
    // progress window shows "Page k of n" (steps or sheets) and offers
    // Cancel; the event loop runs meanwhile.  Returns how many of the files
    // were written, in order: fewer than all when cancelled (by Cancel or by
    // the viewer's end), the file being written then left out; rethrows a
    // failure of the writer.
    std::size_t write_pdfs(const std::string& title,
                    const std::vector<std::pair<solution::schema::DocumentPtr, std::string>>& targets,
                           const std::optional<std::string>& paper, const std::string& kind = "pdf");
    // Runs the event loop until `window` is gone; closes it when the viewer
    // goes first.
    void wait_for_chooser(const platform::tk::Widget& window);
};

// The text "Copy table" puts on the clipboard: the headings, then one line
// per row, cells separated by tabs, no line end after the last row.
std::string table_text(const std::vector<std::string>& cols, const std::vector<std::vector<std::string>>& rows);

// Sets the application-wide look of the viewer's tab strip (styles
// "Results.TNotebook" and "Results.TNotebook.Tab"): flat tabs without the
// dotted focus box, the open tab white and bold with an accent line.
void style_results_tabs(platform::tk::Interp& tk);

// Fills `parent` (or, without one, a new "Detailed Solution" window of
// 1200 x 820 on the host's root window) with a new viewer of the host's
// document; the parent's old children go first.  The host keeps the new
// viewer (ViewerHost::keep_viewer), which is also returned.
std::shared_ptr<SolutionViewer> show(ViewerHost& host, std::optional<platform::tk::Widget> parent = std::nullopt);

}  // namespace ui_tk
