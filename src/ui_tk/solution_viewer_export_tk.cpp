// The solution viewer's print and export commands: the output guard, the
// solution and paper choosers, the save question and the writers of
// results/solution_export.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <memory>
#include <mutex>
#include <system_error>
#include <vector>

#include "core/errors.hpp"
#include "platform/os/os.hpp"
#include "platform/tk/fonts.hpp"
#include "results/solution_export.hpp"
#include "solution/quiz.hpp"
#include "ui_tk/messages.hpp"
#include "ui_tk/solution_viewer_tk.hpp"
#include "ui_tk/technical_dialog.hpp"
#include "utils/applog.hpp"
#include "utils/preferences.hpp"

namespace ui_tk {

namespace tk = platform::tk;
namespace se = results::solution_export;
namespace sv = solution_viewer;
using tk::Widget;

namespace {

constexpr const char* SOLUTION_SUBTITLE = "Choose which solution to include";
constexpr const char* SOLUTION_NOTE =
    "With both, two files are saved: the quiz copy gets \u201c(Quiz)\u201d added to its name.";
constexpr const char* PAPER_TITLE = "Export PDF";
constexpr const char* PAPER_SUBTITLE = "Page setup for the detailed solution";
constexpr const char* PAPER_NOTE = "The complete solution will be fitted to the selected paper without cropping.";

struct Kind {
    const char* kind;
    const char* extension;
    const char* type_name;
};
constexpr Kind KINDS[] = {
    {"pdf", ".pdf", "PDF document"}, {"docx", ".docx", "Word document"}, {"xlsx", ".xlsx", "Excel workbook"}};

// What the choosers need of a dialog host: the viewer's interpreter and the
// main window as owner.
class ChooserHost : public DialogHost {
public:
    ChooserHost(tk::Interp& interp, Widget root) : interp_(interp), root_(std::move(root)) {}
    tk::Interp& interp() override { return interp_; }
    Widget root_window() const override { return root_; }
    void center_dialog(const Widget& window) override { centre_over(interp_, window, root_); }

private:
    tk::Interp& interp_;
    Widget root_;
};

std::string message_of(std::exception_ptr exc) {
    try {
        if (exc) std::rethrow_exception(exc);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
    }
    return "unknown error";
}

// One PDF export on its worker: what the worker reports and what the user
// interface asks of it.  The worker writes `cancelled` and `failure` before
// it sets `done`.
//
// Whether the last file is saved is settled on the user-interface thread:
// once its bytes are made the worker asks (`ask_to_save`) and waits; the
// event loop answers "cancel" when Cancel was pressed, else "save", and in
// the same step shows "Finishing…" and turns Cancel off.  So a Cancel the
// user could press is never ignored.
struct PdfRun {
    enum class Word { none, asked, save, cancel };

    std::atomic<bool> cancel{false};
    std::atomic<bool> done{false};
    std::atomic<int> file{0};     // the file being written, from 0
    std::atomic<int> written{0};  // files saved, in order
    // The file's pages (steps, parts) done and their count, -1 while it is
    // laid out, published together: the text never pairs one count with
    // another's total.
    std::atomic<std::uint64_t> count{pack(0, -1)};
    // The bar's fraction of the work before the pages' count is known (a
    // PDF's layout) or of the whole (a Word document), in ten-thousandths;
    // -1 while none is reported.
    std::atomic<int> work{-1};

    static std::uint64_t pack(int done, int total) {
        return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(done)) << 32) |
               static_cast<std::uint32_t>(total);
    }
    std::pair<int, int> counts() const {
        const std::uint64_t v = count.load();
        return {static_cast<int>(static_cast<std::uint32_t>(v >> 32)), static_cast<int>(static_cast<std::uint32_t>(v))};
    }
    std::string kind = "pdf";     // "pdf", "docx" or "xlsx"; set before the worker starts
    bool finishing = false;       // the last file is being saved (user-interface thread only)
    bool cancelled = false;
    std::exception_ptr failure;

    std::mutex mutex;
    std::condition_variable answered;
    Word word = Word::none;  // under `mutex`

    // On the worker: true when the last file may be saved.  `wake` rouses
    // the event loop; `stopping` answers true when the program ends and
    // nobody will answer.
    template <typename Wake, typename Stopping>
    bool ask_to_save(const Wake& wake, const Stopping& stopping) {
        {
            std::lock_guard lock(mutex);
            word = Word::asked;
        }
        wake();
        std::unique_lock lock(mutex);
        while (word == Word::asked) {
            if (stopping()) return false;
            answered.wait_for(lock, std::chrono::milliseconds(50));
        }
        return word == Word::save;
    }

    // On the user-interface thread: answers a waiting question; true when
    // the answer was "save".
    bool answer() {
        std::lock_guard lock(mutex);
        if (word != Word::asked) return false;
        word = cancel.load() ? Word::cancel : Word::save;
        finishing = word == Word::save;
        answered.notify_all();
        return finishing;
    }
};

constexpr const char* FINISHING_TEXT = "Finishing\u2026";

// "Page k of n" for the page being written (k counted from 1), or the
// layout's text while the page count is not known; a Word document counts
// its steps, a workbook its figures and sheets.
std::string page_text(int done, int total, const std::string& kind = "pdf") {
    if (total < 0) return kind == "pdf" ? "Laying out the pages\u2026" : "Preparing the file\u2026";
    const int k = std::min(done + 1, total);
    const char* unit = kind == "docx" ? "Step " : kind == "xlsx" ? "Part " : "Page ";
    return unit + std::to_string(k) + " of " + std::to_string(total);
}

// The progress window of an export: the heading, the file, "Page k of n",
// a determinate bar and Cancel; in the look of the analysis progress window.
struct ProgressWindow {
    Widget win, file_label, page_label, bar, cancel;
};

ProgressWindow show_progress(tk::Interp& t, const Widget& owner, const std::string& title, const Widget& anchor,
                             tk::Command& on_cancel) {
    ProgressWindow w;
    w.win = t.unique_child(owner, "export_progress");
    t.call({"toplevel", w.win});
    t.call({"wm", "withdraw", w.win});
    t.call({"wm", "title", w.win, title + " in progress"});
    t.call({"wm", "transient", w.win, owner});
    t.call({"wm", "resizable", w.win, 0, 0});
    t.call({"wm", "protocol", w.win, "WM_DELETE_WINDOW", on_cancel.name()});
    const Widget body = w.win.child("body");
    t.call({"frame", body, "-background", "#f8fafc", "-padx", 18, "-pady", 16});
    t.call({"pack", body, "-fill", "both", "-expand", 1});
    const Widget heading = body.child("heading");
    t.call({"label", heading, "-text", title == "Print" ? "PREPARING THE PRINT" : "EXPORT IN PROGRESS", "-background",
            "#f8fafc", "-foreground", "#1e3a5f", "-font", tk::font_spec("Segoe UI", 14, "bold")});
    t.call({"pack", heading, "-anchor", "w"});
    w.file_label = body.child("file");
    t.call({"label", w.file_label, "-text", "", "-background", "#f8fafc", "-foreground", "#475569", "-font",
            tk::font_spec("Segoe UI", 9), "-anchor", "w", "-justify", "left", "-wraplength", 380});
    t.call({"pack", w.file_label, "-anchor", "w", "-fill", "x", "-pady", tk::Obj::list({2, 10})});
    w.page_label = body.child("page");
    t.call({"label", w.page_label, "-text", page_text(0, -1), "-background", "#f8fafc", "-foreground", "#0f172a",
            "-font", tk::font_spec("Segoe UI", 10, "bold")});
    t.call({"pack", w.page_label, "-anchor", "w"});
    t.call({"ttk::style", "configure", "Analysis.Horizontal.TProgressbar", "-troughcolor", "#dbeafe", "-background",
            "#2563eb", "-lightcolor", "#60a5fa", "-darkcolor", "#1d4ed8", "-bordercolor", "#93c5fd"});
    w.bar = body.child("bar");
    t.call({"ttk::progressbar", w.bar, "-orient", "horizontal", "-mode", "determinate", "-maximum", 1, "-value", 0,
            "-length", 380, "-style", "Analysis.Horizontal.TProgressbar"});
    t.call({"pack", w.bar, "-fill", "x", "-pady", tk::Obj::list({7, 12})});
    w.cancel = body.child("cancel");
    t.call({"ttk::button", w.cancel, "-text", "Cancel", "-command", on_cancel.name()});
    t.call({"pack", w.cancel, "-anchor", "e"});
    t.call({"bind", w.win, "<Escape>", on_cancel.name()});
    try {
        centre_over(t, w.win, anchor);
    } catch (const std::exception&) {
        // left where the window manager puts it
    }
    t.call({"wm", "deiconify", w.win});
    return w;
}

// The progress windows on show, with the runs they show (user-interface
// thread only).
struct OpenProgress {
    tk::Interp* interp;
    Widget win;
    std::shared_ptr<PdfRun> run;
};
std::vector<OpenProgress>& open_progress() {
    static std::vector<OpenProgress> windows;
    return windows;
}

// Where the bar stands (value, maximum): the pages (steps, parts) written
// of their count; before the count is known, the work reported of 10000
// (a PDF's layout); a Word document's work throughout.
std::pair<int, int> bar_value(const PdfRun& run, int done, int total) {
    const int work = run.work.load();
    if (total < 0 || (run.kind == "docx" && work >= 0 && !run.finishing)) return {std::max(work, 0), 10000};
    return {std::max(done, 0), std::max(total, 1)};
}

void show_run(tk::Interp& t, const ProgressWindow& w, const PdfRun& run, std::size_t files,
              const std::vector<std::pair<solution::schema::DocumentPtr, std::string>>& targets) {
    const int file = std::min(run.file.load(), static_cast<int>(files) - 1);
    const auto [pages, total] = run.counts();
    const int done = run.finishing ? std::max(total, 1) : pages;
    std::string name = std::filesystem::path(targets[static_cast<std::size_t>(file)].second).filename().string();
    if (files > 1) name += "  (" + std::to_string(file + 1) + " of " + std::to_string(files) + ")";
    t.call({w.file_label, "configure", "-text", name});
    t.call({w.page_label, "configure", "-text", run.finishing ? FINISHING_TEXT : page_text(done, total, run.kind)});
    const auto [value, maximum] = bar_value(run, done, total);
    t.call({w.bar, "configure", "-maximum", maximum, "-value", value});
    // Past the last check nothing stops the save: Cancel is off.
    if (run.finishing) t.call({w.cancel, "state", "disabled"});
}

}  // namespace

void solution_viewer::withdraw_output_progress(tk::Interp& interp) {
    for (const OpenProgress& p : open_progress()) {
        if (p.interp != &interp) continue;
        // A file already being saved is finished; anything before that stops.
        if (!p.run->finishing) p.run->cancel.store(true);
        try {
            if (interp.exists(p.win)) interp.call({"wm", "withdraw", p.win});
        } catch (const tk::TclError&) {
        }
    }
}

bool SolutionViewer::quiz_enabled() const {
    try {
        return utils::preferences::get("export", "quiz_solution").as_bool();
    } catch (...) {
        return true;
    }
}

solution::schema::DocumentPtr SolutionViewer::quiz_doc() const {
    return std::make_shared<const solution::schema::SolutionDocument>(solution::quiz::quiz_document(*doc));
}

bool SolutionViewer::blocked_output(const std::string& title) {
    const auto refusal = se::output_refusal(practice_first_locked, busy, host.solution_stale_message());
    if (!refusal) return false;
    messages::Options options;
    options.parent = host.root_window();
    if (refusal->warning) messages::showwarning(tk, title, refusal->text, options);
    else messages::showinfo(tk, title, refusal->text, options);
    return true;
}

void SolutionViewer::output_failed(const std::string& title, std::exception_ptr exc) {
    try {
        utils::applog::log_exception(title + " failed", exc);
    } catch (...) {
    }
    messages::Options options;
    options.parent = host.root_window();
    messages::showerror(tk, title, std::string(se::FAILED_PREFIX) + message_of(exc), options);
}

void SolutionViewer::wait_for_chooser(const Widget& window) {
    chooser_window_ = window;
    while (tk.exists(window)) {
        if (!alive_) {
            // The viewer went while its question was open: the question goes too.
            try {
                tk.call({"destroy", window});
            } catch (const tk::TclError&) {
            }
            break;
        }
        tk.do_one_event(true);
    }
    chooser_window_.reset();
}

std::optional<SolutionViewer::Solutions> SolutionViewer::solutions_for(
    const std::optional<std::vector<std::string>>& which) {
    if (!which) return std::nullopt;
    Solutions out;
    for (const std::string& name : *which) out.emplace_back(name, name == "detailed" ? doc : quiz_doc());
    return out;
}

std::optional<SolutionViewer::Solutions> SolutionViewer::choose_solutions(const std::string& title) {
    if (!quiz_enabled()) return Solutions{{"detailed", doc}};
    ChooserHost dialog_host(tk, host.root_window());
    DialogOptions options;
    options.subtitle = SOLUTION_SUBTITLE;
    std::shared_ptr<TechnicalDialog> dlg = TechnicalDialog::make(dialog_host, title, options);
    std::vector<std::string> labels;
    for (const auto& c : sv::SOLUTION_CHOICES) labels.emplace_back(c.label);
    tk::Var& choice = dlg->var(labels.front());
    const Widget combo = dlg->choice("Solution", choice, labels);
    dlg->note(dlg->var(SOLUTION_NOTE));
    std::optional<std::vector<std::string>> chosen;
    TechnicalDialog* d = dlg.get();
    dlg->actions("Continue", [d, &choice, &chosen] {
        const std::string label = choice.get();
        for (const auto& c : sv::SOLUTION_CHOICES) {
            if (label == c.label) chosen = c.names;
        }
        d->close();
    });
    dlg->show(combo);
    wait_for_chooser(dlg->window());
    if (!alive_) return std::nullopt;
    return solutions_for(chosen);
}

std::optional<std::string> SolutionViewer::choose_pdf_paper() {
    ChooserHost dialog_host(tk, host.root_window());
    DialogOptions options;
    options.subtitle = PAPER_SUBTITLE;
    std::shared_ptr<TechnicalDialog> dlg = TechnicalDialog::make(dialog_host, PAPER_TITLE, options);
    std::vector<std::string> names;
    for (const auto& p : se::PDF_PAPER_FORMATS) names.emplace_back(p.name);
    tk::Var& paper = dlg->var(utils::preferences::paper());
    const Widget combo = dlg->choice("Paper format", paper, names);
    dlg->note(dlg->var(PAPER_NOTE));
    std::optional<std::string> chosen;
    TechnicalDialog* d = dlg.get();
    dlg->actions("Choose Location", [d, &paper, &chosen] {
        chosen = paper.get();
        d->close();
    });
    dlg->show(combo);
    wait_for_chooser(dlg->window());
    if (!alive_) return std::nullopt;
    return chosen;
}

std::size_t SolutionViewer::write_pdfs(const std::string& title,
                                const std::vector<std::pair<solution::schema::DocumentPtr, std::string>>& targets,
                                const std::optional<std::string>& paper, const std::string& kind) {
    if (targets.empty()) return 0;
    auto run = std::make_shared<PdfRun>();
    run->kind = kind;
    // A workbook needs the model and the result held now; the worker
    // shares them (immutable).
    model::structure::ModelPtr model;
    solver::result::AnalysisResultPtr result;
    if (kind == "xlsx") {
        model = host.held_model();
        result = host.held_result();
        if (!model || !result) throw core::ValueError("No analysis result is held.");
    }
    const tk::Poster poster = tk.poster();
    auto hook = export_progress_hook;
    auto work_hook = export_work_hook;
    // The worker shares the run, the documents (immutable) and the paper.
    auto work = [run, poster, hook, work_hook, targets, paper, kind, model, result] {
        const auto wake = [&poster] { poster.post([] {}); };
        se::PdfExportControl control;
        control.cancelled = [run] { return run->cancel.load() || sv::workers_stopping(); };
        control.progress = [run, &wake, &hook](int done, int total) {
            run->count.store(PdfRun::pack(done, total));
            wake();
            if (hook) hook(done, total);
        };
        control.work = [run, &wake, &work_hook](std::int64_t done, std::int64_t total) {
            run->work.store(total > 0 ? static_cast<int>(10000 * std::clamp<std::int64_t>(done, 0, total) / total) : 0);
            wake();
            if (work_hook) work_hook(done, total);
        };
        try {
            for (std::size_t n = 0; n < targets.size(); ++n) {
                run->count.store(PdfRun::pack(0, -1));
                run->work.store(-1);
                run->file.store(static_cast<int>(n));
                wake();
                // A Cancel after an earlier file's last check stops the next file.
                if (n + 1 == targets.size())
                    control.confirm = [run, &wake] { return run->ask_to_save(wake, sv::workers_stopping); };
                if (kind == "docx")
                    se::export_docx(targets[n].first, targets[n].second, std::nullopt, control);
                else if (kind == "xlsx")
                    se::export_xlsx(*model, *result, *targets[n].first, targets[n].second, std::nullopt, control);
                else
                    se::export_pdf(targets[n].first, targets[n].second, paper, control);
                run->written.store(static_cast<int>(n + 1));
            }
        } catch (const se::ExportCancelled&) {
            run->cancelled = true;
        } catch (...) {
            run->failure = std::current_exception();
        }
        run->done.store(true);
        wake();
    };
    if (!sv::start_output_worker(std::move(work))) return 0;

    // Once the last file is being saved, Cancel (the button, Escape, the
    // close box) does nothing.
    tk::Command on_cancel = tk.command([run] {
        if (!run->finishing) run->cancel.store(true);
    });
    const Widget root = host.root_window();
    ProgressWindow window;
    try {
        window = show_progress(tk, root, title, alive_ ? Widget(frame) : root, on_cancel);
        progress_window_ = window.win;
        open_progress().push_back({&tk, window.win, run});
    } catch (const tk::TclError&) {
        // Without its window the export still runs to its end.
    }
    int shown_file = -1, shown_work = -2;
    std::uint64_t shown_count = ~std::uint64_t{0};
    bool shown_finishing = false;
    while (!run->done.load()) {
        if (!alive_ && !run->finishing) run->cancel.store(true);
        run->answer();
        if (progress_window_ && tk.exists(window.win)) {
            const int f = run->file.load(), w = run->work.load();
            const std::uint64_t c = run->count.load();
            if (f != shown_file || c != shown_count || w != shown_work || run->finishing != shown_finishing) {
                shown_file = f;
                shown_count = c;
                shown_work = w;
                shown_finishing = run->finishing;
                try {
                    show_run(tk, window, *run, targets.size(), targets);
                } catch (const tk::TclError&) {
                }
            }
        }
        tk.do_one_event(true);
    }
    progress_window_.reset();
    std::erase_if(open_progress(), [&](const OpenProgress& p) { return p.run == run; });
    try {
        if (tk.exists(window.win)) tk.call({"destroy", window.win});
    } catch (const tk::TclError&) {
    }
    if (run->failure) std::rethrow_exception(run->failure);
    return static_cast<std::size_t>(run->written.load());
}

void SolutionViewer::export_(const std::string& kind) {
    // The viewer stays alive while its questions wait, even if its window goes.
    const std::shared_ptr<SolutionViewer> keep = self.lock();
    const Kind* k = nullptr;
    for (const Kind& row : KINDS) {
        if (kind == row.kind) k = &row;
    }
    if (!k) throw core::ValueError("unknown export kind: " + kind);
    if (!alive_ || !doc || progress_window_ || blocked_output("Export")) return;

    Solutions solutions;
    if (kind == "xlsx") {
        solutions = {{"detailed", doc}};
    } else {
        std::optional<Solutions> chosen = choose_solutions("Export");
        if (!chosen || !alive_) return;
        solutions = std::move(*chosen);
    }
    std::optional<std::string> paper;
    if (kind == "pdf") {
        paper = choose_pdf_paper();
        if (!paper || !alive_) return;
    }

    core::Value::Map o;
    o.insert_or_assign("parent", core::Value(host.root_window().path()));
    o.insert_or_assign("defaultextension", core::Value(k->extension));
    o.insert_or_assign("initialfile", core::Value(se::default_file_name(doc->title, k->extension)));
    o.insert_or_assign("filetypes", core::Value(core::Value::List{core::Value(
                                        core::Value::List{core::Value(k->type_name), core::Value(std::string("*") + k->extension)})}));
    const std::string path = host.ask_save_path(utils::preferences::save_dialog_options(core::Value(std::move(o))));
    if (path.empty() || !alive_) return;

    const auto targets = se::_export_targets(solutions, path);
    const Widget root = host.root_window();
    std::exception_ptr failure;
    bool os_error = false;
    std::size_t written = targets.size();
    // A long export: the files are written on a worker while a progress
    // window shows how far it is and the windows stay responsive.
    try {
        written = write_pdfs("Export", targets, paper, kind);
    } catch (const std::system_error&) {
        failure = std::current_exception();
        os_error = true;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        // A cancelled export, or one whose viewer went, says that nothing
        // was written (the status must not keep naming an earlier export's
        // file), unless a file of it was written before the Cancel: then
        // the status and a message name what was written and kept.
        if (written == 0) {
            host.update_status(std::string(se::EXPORT_CANCELED));
            return;
        }
        if (!alive_) return;
        const std::vector<std::pair<solution::schema::DocumentPtr, std::string>> saved(
            targets.begin(), targets.begin() + static_cast<std::ptrdiff_t>(written));
        host.update_status(se::exported_status(saved));
        if (written < targets.size()) {
            std::vector<std::string> files;
            for (const auto& target : saved) files.push_back(target.second);
            messages::Options options;
            options.parent = root;
            messages::showinfo(tk, "Export", se::cancelled_after_text(files), options);
        }
        return;
    }
    if (os_error) {
        messages::Options options;
        options.parent = root;
        messages::showerror(tk, "Export", std::string(se::SAVE_FAILED_PREFIX) + se::save_failure_reason(failure),
                            options);
    } else {
        output_failed("Export", failure);
    }
}

void SolutionViewer::print_doc() {
    const std::shared_ptr<SolutionViewer> keep = self.lock();
    if (!alive_ || !doc || progress_window_ || blocked_output("Print")) return;
    std::optional<Solutions> solutions = choose_solutions("Print");
    if (!solutions || !alive_) return;
    std::filesystem::path folder;
    try {
        folder = platform::os::private_temp_dir("quorvane");
    } catch (...) {
        output_failed("Print", std::current_exception());
        return;
    }
    std::shared_ptr<se::PrintLauncher> launcher = print_launcher;
    if (!launcher) launcher = se::system_print_launcher();
    se::PrintSteps steps;
    // Cancel (or the viewer's end) stops the run without a message.
    steps.write = [this](const solution::schema::DocumentPtr& d, const std::filesystem::path& file) {
        if (write_pdfs("Print", {{d, file.string()}}, std::nullopt) == 0) throw se::ExportCancelled();
    };
    steps.failed = [this](std::exception_ptr e) {
        try {
            std::rethrow_exception(e);
        } catch (const se::ExportCancelled&) {
            return;
        } catch (...) {
        }
        output_failed("Print", e);
    };
    steps.saved_only = [this](const std::filesystem::path& file) {
        messages::Options options;
        options.parent = host.root_window();
        messages::showinfo(tk, "Print", se::saved_only_text(file), options);
    };
    se::print_solutions(*solutions, folder, *launcher, steps);
}

}  // namespace ui_tk
