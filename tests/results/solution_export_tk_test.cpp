// The viewer's export and print commands on a display: the guard, the
// solution and paper choosers driven by generated events, the save question
// (stubbed by the host), the files written, the status line, the error
// boxes, printing through a fake launcher, and a viewer that goes while its
// question is open.  With $QUORVANE_SHOT_DIR set, screenshots of both
// choosers.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <atomic>
#include <mutex>
#include <thread>
#include <string>
#include <optional>
#include <vector>

#include "platform/os/os.hpp"
#include "results/solution_export.hpp"
#include "support/gui.hpp"
#include "support/structures.hpp"
#include "ui_tk/solved_viewer_host.hpp"
#include "ui_tk/solution_viewer_tk.hpp"

namespace {

namespace fs = std::filesystem;
namespace tk = platform::tk;
namespace se = results::solution_export;
using Host = test_support::SolvedViewerHost;

const std::string LETTER = "Letter \u2014 8.5 \u00d7 11 in";
const std::string A4 = "A4 \u2014 210 \u00d7 297 mm";

struct FakeLauncher : se::PrintLauncher {
    bool print_ok = false, open_ok = false;
    std::vector<std::string> calls;
    bool print(const fs::path& f) override {
        calls.push_back("print " + f.string());
        return print_ok;
    }
    bool open(const fs::path& f) override {
        calls.push_back("open " + f.string());
        return open_ok;
    }
};

std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class ExportCommand : public ::testing::Test {
protected:
    void SetUp() override {
        // Printing writes its PDF to the user's private temporary folder;
        // this test's own, so tests that print at the same time (and the
        // other build's run of them) never share the file.
        fs::create_directories(folders / "tmp");
        tmp_env.set("TMPDIR", (folders / "tmp").string());
        tk.call({"wm", "geometry", ".", "1200x800+0+0"});
        tk.call({"wm", "deiconify", "."});
        host = std::make_unique<Host>(tk, test_support::simple_beam(), "classical_equilibrium");
        viewer = ui_tk::show(*host, tk.root());
        // The pages are laid out before anything is printed or exported.
        ASSERT_TRUE(test_support::pump_until(tk, [&] { return viewer->pages && !viewer->busy; }, 60000));
    }
    void TearDown() override {
        steps.clear();
        viewer.reset();
        if (host) host->kept.reset();
        for (const auto& c : tk.call({"winfo", "children", "."}).as_strings()) tk.call({"destroy", c});
        host.reset();
        EXPECT_TRUE(ui_tk::shutdown_layout_workers(std::chrono::seconds(60)));
    }

    // Runs `step` every 30 ms while the command waits, until it answers true.
    void when(std::function<bool()> step) {
        // The fixture keeps the step and its timer; the step holds neither
        // itself nor its timer for good, so nothing outlives the fixture.
        auto slot = std::make_shared<std::function<void()>>();
        auto timer = std::make_shared<tk::Timer>();
        *slot = [this, step, weak_slot = std::weak_ptr(slot), weak_timer = std::weak_ptr(timer)] {
            const auto again = weak_slot.lock();
            const auto t = weak_timer.lock();
            if (!step() && again && t) *t = tk.after(30, *again);
        };
        *timer = tk.after(30, *slot);
        steps.push_back(timer);
        slots.push_back(slot);
    }

    // The mapped dialog titled `title` and the first widget of class `cls` in it.
    std::optional<tk::Widget> dialog(const std::string& title) {
        return test_support::mapped_window_titled(tk, title);
    }
    std::optional<tk::Widget> find(const tk::Widget& top, const std::string& cls) {
        for (const std::string& w : test_support::descendants(tk, top.path()))
            if (tk.call({"winfo", "class", tk::Widget(w)}).str() == cls) return tk::Widget(w);
        return std::nullopt;
    }
    // Whether a label below `top` shows exactly `text`.
    bool shows(const tk::Widget& top, const std::string& text) {
        for (const std::string& w : test_support::descendants(tk, top.path())) {
            const tk::Widget widget(w);
            const std::string cls = tk.call({"winfo", "class", widget}).str();
            if ((cls == "Label" || cls == "TLabel" || cls == "Message") &&
                tk.call({widget, "cget", "-text"}).str() == text)
                return true;
        }
        return false;
    }
    // Picks entry `index` of the chooser's list and presses Return (or
    // Escape) in the dialog.
    std::function<bool()> choose(const std::string& title, int index, const char* key = "<Return>",
                                 std::string* shown = nullptr, const char* shot = nullptr) {
        return [this, title, index, key, shown, shot] {
            const auto d = dialog(title);
            if (!d) return false;
            const auto combo = find(*d, "TCombobox");
            if (!combo) return false;
            if (shown) *shown = tk.call({*combo, "get"}).str();
            if (shot) test_support::screenshot(tk, shot, 100);
            if (index >= 0) {
                tk.call({*combo, "current", index});
                tk.call({"event", "generate", *combo, "<<ComboboxSelected>>"});
            }
            tk.call({"focus", "-force", *combo});
            tk.call({"event", "generate", *combo, key});
            return true;
        };
    }
    // Closes the message box titled `title` after noting whether it showed
    // `text` (and taking the screenshot `shot`).
    std::function<bool()> answer_box(const std::string& title, const std::string& text, int* seen,
                                     const char* shot = nullptr) {
        return [this, title, text, seen, shot] {
            const auto d = dialog(title);
            if (!d) return false;
            if (shot) test_support::screenshot(tk, shot, 100);
            if (shows(*d, text)) ++*seen;
            else ADD_FAILURE() << "the box " << title << " does not show " << text;
            tk.call({"focus", "-force", *d});
            tk.call({"event", "generate", *d, "<Return>"});
            return true;
        };
    }

    test_support::PrivateFolders folders;
    utils_test::ScopedEnv tmp_env;
    tk::Interp tk;
    std::unique_ptr<Host> host;
    std::shared_ptr<ui_tk::SolutionViewer> viewer;
    std::vector<std::shared_ptr<tk::Timer>> steps;
    std::vector<std::shared_ptr<std::function<void()>>> slots;
};

TEST_F(ExportCommand, PdfOfBothSolutionsOnA4) {
    const fs::path target = folders.path() / "beam out.pdf";
    host->save_answer = target.string();
    std::string preselected;
    when(choose("Export", 2, "<Return>", nullptr, "export_solution_chooser"));
    when(choose("Export PDF", 1, "<Return>", &preselected, "export_paper_chooser"));
    viewer->export_("pdf");

    EXPECT_EQ(preselected, LETTER);
    ASSERT_EQ(host->save_questions.size(), 1u);
    const core::Value& q = host->save_questions[0];
    EXPECT_EQ(q.get("initialfile").str(), se::default_file_name(host->doc_->title, ".pdf"));
    EXPECT_EQ(q.get("defaultextension").str(), ".pdf");
    EXPECT_EQ(q.get("filetypes").at(0).at(0).str(), "PDF document");
    EXPECT_EQ(q.get("filetypes").at(0).at(1).str(), "*.pdf");
    const fs::path quiz = folders.path() / "beam out (Quiz).pdf";
    ASSERT_TRUE(fs::exists(target));
    ASSERT_TRUE(fs::exists(quiz));
    for (const fs::path& p : {target, quiz}) EXPECT_NE(read(p).find("595.125"), std::string::npos) << p;
    EXPECT_EQ(host->status, "Exported: " + target.string() + "  \u00b7  " + quiz.string());
    // The chosen paper was for this export only.
    EXPECT_EQ(utils::preferences::paper(), LETTER);
    EXPECT_EQ(tk.call({".", "cget", "-cursor"}).str(), "");
}

TEST_F(ExportCommand, CancelledChooserEndsWithoutQuestionOrFile) {
    const std::string before = host->status;  // the viewer's own "Showing: …"
    when(choose("Export", -1, "<Escape>"));
    viewer->export_("docx");
    EXPECT_TRUE(host->save_questions.empty());
    EXPECT_EQ(host->status, before);
    // The save dialog cancelled after the choices: nothing either.
    when(choose("Export", -1));
    host->save_answer = "";
    viewer->export_("docx");
    EXPECT_EQ(host->save_questions.size(), 1u);
    EXPECT_EQ(host->status, before);
}

TEST_F(ExportCommand, WorkbookAsksNeitherSolutionNorPaper) {
    const fs::path target = folders.path() / "beam.xlsx";
    host->save_answer = target.string();
    viewer->export_("xlsx");  // a chooser would wait here for ever
    EXPECT_TRUE(fs::exists(target));
    EXPECT_EQ(host->save_questions.at(0).get("filetypes").at(0).at(0).str(), "Excel workbook");
    EXPECT_EQ(host->status, "Exported: " + target.string());
}

TEST_F(ExportCommand, GuardsInOrderPracticeBusyStale) {
    int seen = 0;
    viewer->practice_first_locked = true;
    viewer->busy = true;
    when(answer_box("Export", se::PRACTICE_FIRST_TEXT, &seen));
    viewer->export_("pdf");
    viewer->practice_first_locked = false;
    when(answer_box("Print", se::BUSY_TEXT, &seen));
    viewer->print_doc();
    EXPECT_EQ(seen, 2);
    EXPECT_TRUE(host->save_questions.empty());
}

TEST_F(ExportCommand, WriteFailureShowsTheSaveErrorAndKeepsTheStatus) {
    host->save_answer = (folders.path() / "missing" / "beam.xlsx").string();
    const std::string before = host->status;
    int seen = 0;
    when([&] {
        const auto d = dialog("Export");
        if (!d) return false;
        bool found = false;
        for (const std::string& w : test_support::descendants(tk, d->path())) {
            const tk::Widget widget(w);
            const std::string cls = tk.call({"winfo", "class", widget}).str();
            if ((cls == "Label" || cls == "TLabel") &&
                tk.call({widget, "cget", "-text"}).str() ==
                    std::string(se::SAVE_FAILED_PREFIX) + "No such file or directory")
                found = true;
        }
        if (found) ++seen;
        tk.call({"focus", "-force", *d});
        tk.call({"event", "generate", *d, "<Return>"});
        return true;
    });
    viewer->export_("xlsx");
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(host->status, before);
    EXPECT_EQ(tk.call({".", "cget", "-cursor"}).str(), "");
}

TEST_F(ExportCommand, ViewerGoingWhileTheChooserWaitsEndsTheCommand) {
    bool destroyed = false;
    when([&] {
        if (!dialog("Export")) return false;
        tk.call({"destroy", viewer->frame});
        destroyed = true;
        return true;
    });
    viewer->export_("pdf");
    EXPECT_TRUE(destroyed);
    EXPECT_FALSE(viewer->alive());
    EXPECT_FALSE(dialog("Export"));
    EXPECT_TRUE(host->save_questions.empty());
}

TEST_F(ExportCommand, PrintOpensThenTellsThePathPerSolution) {
    utils::preferences::update("export", core::Value::Map{{"quiz_solution", false}});
    const std::string before = host->status;
    auto launcher = std::make_shared<FakeLauncher>();
    viewer->print_launcher = launcher;
    const fs::path file = platform::os::private_temp_dir("quorvane") / se::PRINT_FILE;
    int seen = 0;
    when(answer_box("Print", se::saved_only_text(file), &seen));
    viewer->print_doc();  // no chooser: the quiz option is off
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(launcher->calls, (std::vector<std::string>{"print " + file.string(), "open " + file.string()}));
    EXPECT_EQ(read(file).rfind("%PDF-", 0), 0u);

    // Printing works: no message; the file is written again.
    launcher->calls.clear();
    launcher->print_ok = true;
    fs::remove(file);
    viewer->print_doc();
    EXPECT_EQ(launcher->calls, (std::vector<std::string>{"print " + file.string()}));
    EXPECT_TRUE(fs::exists(file));
    EXPECT_EQ(host->status, before);  // no status after printing
}

// Holds a PDF export's worker at a page report until released, so a test
// sees the export under way for as long as it needs: by default the first
// report of the first file; with `skip_files` the first of a later file;
// with `at_end` the report that every page is in the file.
struct Gate {
    std::mutex mutex;
    std::condition_variable cv;
    bool open = false;
    int total = -1;  // the page count the export reported, once it did
    int files = 0;   // files whose page count was reported
    int skip_files = 0;
    bool at_end = false;
    void hold(int done, int pages) {
        std::unique_lock lock(mutex);
        if (done == 0) {
            total = pages;
            ++files;
        }
        if (files <= skip_files || (at_end && done != pages)) return;
        cv.wait(lock, [this] { return open; });
    }
    int reported() {
        std::lock_guard lock(mutex);
        return total;
    }
    void release() {
        std::lock_guard lock(mutex);
        open = true;
        cv.notify_all();
    }
};

class LongExport : public ExportCommand {
protected:
    void SetUp() override {
        ExportCommand::SetUp();
        utils::preferences::update("export", core::Value::Map{{"quiz_solution", false}});
        fs::create_directories(out);
        host->save_answer = target.string();
        viewer->export_progress_hook = [g = gate](int done, int total) { g->hold(done, total); };
        when(choose("Export PDF", 1));
    }
    void TearDown() override {
        gate->release();  // a failed test must not leave the worker held
        ExportCommand::TearDown();
    }
    // The progress window once it shows the first of the reported pages.
    std::optional<tk::Widget> progress_on_first_page(const std::string& title = "Export in progress") {
        const auto w = dialog(title);
        const int total = gate->reported();
        if (!w || total < 0 || !shows(*w, "Page 1 of " + std::to_string(total))) return std::nullopt;
        return w;
    }
    // Runs `step` as `when` does, but gives up after a minute: then the
    // test fails and the worker is let go.
    void within_a_minute(const char* what, std::function<bool()> step) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        when([this, what, step, deadline] {
            if (step()) return true;
            if (std::chrono::steady_clock::now() < deadline) return false;
            ADD_FAILURE() << "not seen in time: " << what;
            gate->release();
            return true;
        });
    }
    std::vector<std::string> files_out() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(out)) names.push_back(e.path().filename().string());
        return names;
    }

    std::shared_ptr<Gate> gate = std::make_shared<Gate>();
    fs::path out = folders.path() / "out";
    fs::path target = out / "beam.pdf";
};

TEST_F(LongExport, ShowsItsPagesWhileTheMainWindowAnswers) {
    bool answered = false;
    bool during_export = false;
    tk::Binding ping = tk.bind(".", "<<ExportPing>>", [&](const tk::Event&) { answered = true; });
    int total = -1;
    when([&] {
        const auto w = progress_on_first_page();
        if (!w) return false;
        total = gate->reported();
        const auto bar = find(*w, "TProgressbar");
        EXPECT_TRUE(bar);
        if (bar) {
            EXPECT_EQ(tk.call({*bar, "cget", "-mode"}).str(), "determinate");
            EXPECT_EQ(tk.call({*bar, "cget", "-maximum"}).str(), std::to_string(total));
        }
        EXPECT_TRUE(find(*w, "TButton"));
        test_support::screenshot(tk, "export_progress", 100);
        tk.call({"event", "generate", ".", "<<ExportPing>>", "-when", "tail"});
        return true;
    });
    when([&] {
        if (!answered) return false;
        // The main window's event was handled while the export waits.
        during_export = viewer->progress_window().has_value() && dialog("Export in progress").has_value();
        gate->release();
        return true;
    });
    viewer->export_("pdf");
    EXPECT_TRUE(answered);
    EXPECT_TRUE(during_export);
    ASSERT_GE(total, 2);
    EXPECT_EQ(read(target).rfind("%PDF-", 0), 0u);
    EXPECT_EQ(files_out(), std::vector<std::string>{"beam.pdf"});
    EXPECT_EQ(host->status, "Exported: " + target.string());
    EXPECT_FALSE(dialog("Export in progress"));
    EXPECT_FALSE(viewer->progress_window());
}

// Cancel, the progress window's close box and the viewer's end each stop
// the export: no file, no temporary file, no error box, and a status that
// says so (not the last export's "Exported: …").
TEST_F(LongExport, StopsWithoutAFile) {
    struct Case {
        const char* name;
        std::function<void(const tk::Widget& progress)> stop;
    };
    const Case cases[] = {
        {"Cancel", [this](const tk::Widget& w) { tk.call({*find(w, "TButton"), "invoke"}); }},
        {"the close box",
         [this](const tk::Widget& w) { tk.call({"eval", tk.call({"wm", "protocol", w, "WM_DELETE_WINDOW"})}); }},
        {"the viewer closed", [this](const tk::Widget&) { tk.call({"destroy", viewer->frame}); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!viewer->alive()) break;
        gate = std::make_shared<Gate>();
        viewer->export_progress_hook = [g = gate](int done, int total) { g->hold(done, total); };
        if (&c != &cases[0]) when(choose("Export PDF", 1));
        host->status = "Exported: /earlier/big.pdf";
        bool stopped = false;
        when([&] {
            const auto w = progress_on_first_page();
            if (!w) return false;
            c.stop(*w);
            stopped = true;
            gate->release();
            return true;
        });
        viewer->export_("pdf");
        EXPECT_TRUE(stopped);
        EXPECT_TRUE(files_out().empty());
        EXPECT_EQ(host->status, "Export canceled; no file was written");
        EXPECT_FALSE(dialog("Export in progress"));
        EXPECT_FALSE(viewer->progress_window());
    }
    EXPECT_FALSE(viewer->alive());
}

// Once the last file's last check is past, the progress window says
// "Finishing…" and Cancel is off: the button, Escape and the close box do
// nothing, and the export ends as a success.
TEST_F(LongExport, PastTheLastCheckCancelIsOffAndTheFileIsSaved) {
    gate->at_end = true;
    bool seen = false;
    within_a_minute("Finishing with Cancel off", [&] {
        const auto w = dialog("Export in progress");
        if (!w || !shows(*w, "Finishing\u2026")) return false;
        const auto cancel = find(*w, "TButton");
        if (!cancel || tk.call({*cancel, "instate", "disabled"}).str() != "1") return false;
        test_support::screenshot(tk, "export_finishing", 100);
        tk.call({*cancel, "invoke"});
        tk.call({"eval", tk.call({"wm", "protocol", *w, "WM_DELETE_WINDOW"})});
        tk.call({"eval", tk.call({"bind", *w, "<Escape>"})});
        seen = true;
        gate->release();
        return true;
    });
    viewer->export_("pdf");
    EXPECT_TRUE(seen);
    EXPECT_EQ(read(target).rfind("%PDF-", 0), 0u);
    EXPECT_EQ(files_out(), std::vector<std::string>{"beam.pdf"});
    EXPECT_EQ(host->status, "Exported: " + target.string());
    EXPECT_FALSE(dialog("Export in progress"));
}

// Cancel while the quiz copy of a two-file export is written: the detailed
// solution written before stays, and the status line and a message say so.
TEST_F(LongExport, CancelDuringTheSecondFileNamesTheFirst) {
    utils::preferences::update("export", core::Value::Map{{"quiz_solution", true}});
    when(choose("Export", 2));  // both solutions
    gate->skip_files = 1;
    bool cancelled = false;
    int told = 0;
    within_a_minute("the quiz copy under way", [&] {
        const auto w = progress_on_first_page();
        if (!w || !shows(*w, "beam (Quiz).pdf  (2 of 2)")) return false;
        tk.call({*find(*w, "TButton"), "invoke"});
        cancelled = true;
        // The box comes after the Cancel (the solution chooser has the same title).
        when(answer_box("Export",
                        "The export was cancelled. This file was already written and is kept: " + target.string(),
                        &told, "export_cancelled_after_first"));
        gate->release();
        return true;
    });
    viewer->export_("pdf");
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(told, 1);
    EXPECT_EQ(read(target).rfind("%PDF-", 0), 0u);
    EXPECT_EQ(files_out(), std::vector<std::string>{"beam.pdf"});
    EXPECT_EQ(host->status, "Exported: " + target.string());
}

// A Word document and a workbook are written on the worker too, with the
// progress window counting steps or parts, while the main window answers;
// Cancel there stops them with no file left, and uncancelled they are
// written whole.
TEST_F(LongExport, WordAndWorkbookAreWrittenOnTheWorkerAndCancelLeavesNoFile) {
    const std::thread::id ui = std::this_thread::get_id();
    struct Case {
        const char* kind;
        const char* unit;
    };
    for (const Case c : {Case{"docx", "Step 1 of "}, Case{"xlsx", "Part 1 of "}}) {
        for (const bool cancel : {true, false}) {
            SCOPED_TRACE(std::string(c.kind) + (cancel ? ", cancelled" : ", written"));
            const fs::path file = out / (std::string("beam.") + c.kind);
            host->save_answer = file.string();
            gate = std::make_shared<Gate>();
            std::atomic<bool> on_worker{false};
            viewer->export_progress_hook = [g = gate, ui, &on_worker](int done, int total) {
                if (std::this_thread::get_id() != ui) on_worker.store(true);
                g->hold(done, total);
            };
            bool seen = false;
            within_a_minute("the progress window", [&] {
                const auto w = dialog("Export in progress");
                const int total = gate->reported();
                if (!w || total < 1 || !shows(*w, c.unit + std::to_string(total))) return false;
                seen = true;
                if (cancel) test_support::screenshot(tk, std::string("export_progress_") + c.kind, 100);
                if (cancel) tk.call({*find(*w, "TButton"), "invoke"});
                gate->release();
                return true;
            });
            viewer->export_(c.kind);
            EXPECT_TRUE(seen);
            EXPECT_TRUE(on_worker.load());
            EXPECT_FALSE(viewer->progress_window());
            if (cancel) {
                EXPECT_TRUE(files_out().empty());
                EXPECT_EQ(host->status, "Export canceled; no file was written");
            } else {
                EXPECT_EQ(files_out(), std::vector<std::string>{file.filename().string()});
                EXPECT_EQ(read(file).rfind("PK", 0), 0u);  // a zip package
                EXPECT_EQ(host->status, "Exported: " + file.string());
                fs::remove(file);
            }
        }
    }
}

// Cancel while the print's PDF is written: nothing is printed or opened,
// no file is left and no box is shown.
TEST_F(LongExport, CancelledPrintSendsNothing) {
    auto launcher = std::make_shared<FakeLauncher>();
    launcher->print_ok = true;
    viewer->print_launcher = launcher;
    const fs::path file = platform::os::private_temp_dir("quorvane") / se::PRINT_FILE;
    fs::remove(file);
    bool cancelled = false;
    when([&] {
        const auto w = progress_on_first_page("Print in progress");
        if (!w) return false;
        tk.call({*find(*w, "TButton"), "invoke"});
        cancelled = true;
        gate->release();
        return true;
    });
    viewer->print_doc();
    EXPECT_TRUE(cancelled);
    EXPECT_TRUE(launcher->calls.empty());
    EXPECT_FALSE(fs::exists(file));
    EXPECT_FALSE(dialog("Print in progress"));
    EXPECT_FALSE(dialog("Print"));
}

}  // namespace
