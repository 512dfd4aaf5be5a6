// The solution viewer on a display: the worked solution of a simply
// supported beam solved by classical equilibrium, laid out in the
// background and shown as pages; zoom by Ctrl+wheel, contents navigation,
// a mode change, the stale banner, the quiz tab and the practice-first
// lock.  With $QV_VIEWER_SHOT set the test waits there so that a
// screenshot can be taken.
#include "ui_tk/solution_viewer_tk.hpp"

#include "app/commands.hpp"
#include "support/gui.hpp"
#include "support/structures.hpp"
#include "utils/applog.hpp"
#include "utils/preferences.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace pl = ui_tk::paged_layout;
namespace sv = ui_tk::solution_viewer;
namespace tk = platform::tk;

namespace {

class BeamHost : public ui_tk::ViewerHost {
public:
    explicit BeamHost(tk::Interp& t) : t_(t), model_(test_support::simple_beam()) {
        result_ = app::commands::run_analysis(model_, "classical_equilibrium");
        doc_ = app::commands::build_solution(model_, *result_, "student");
    }
    tk::Interp& interp() override { return t_; }
    tk::Widget root_window() const override { return tk::Widget(); }
    solution::schema::DocumentPtr document() override { return doc_; }
    solution::schema::DocumentPtr rebuild_document(std::string_view mode) override {
        rebuilt.emplace_back(mode);
        doc_ = app::commands::build_solution(model_, *result_, mode);
        return doc_;
    }
    // With `use_maker`, the document of another mode is built where the
    // viewer runs the maker (the thread is recorded).
    std::function<solution::schema::DocumentPtr()> document_maker(std::string_view mode) override {
        if (!use_maker) return {};
        return [this, m = std::string(mode)] {
            maker_thread = std::this_thread::get_id();
            return app::commands::build_solution(model_, *result_, m);
        };
    }
    void adopt_document(std::string_view mode, const solution::schema::DocumentPtr& doc) override {
        adopted.emplace_back(mode);
        doc_ = doc;
    }
    void update_status(std::string_view text) override { statuses.emplace_back(text); }
    std::optional<std::string> solution_stale_message() override { return stale; }
    std::vector<std::string> method_notes() override { return notes; }
    void keep_viewer(const std::shared_ptr<ui_tk::SolutionViewer>& v) override { kept = v; }
    void viewer_closed(const ui_tk::SolutionViewer& v) override {
        if (kept.get() == &v) kept.reset();
        ++closed;
    }

    std::shared_ptr<ui_tk::SolutionViewer> kept;
    int closed = 0;
    std::vector<std::string> notes;
    std::vector<std::string> rebuilt;
    bool use_maker = false;
    std::vector<std::string> adopted;
    std::atomic<std::thread::id> maker_thread{};
    std::vector<std::string> statuses;
    std::optional<std::string> stale;
    solution::schema::DocumentPtr doc_;

private:
    tk::Interp& t_;
    model::structure::StructuralModel model_;
    solver::result::AnalysisResultPtr result_;
};

class ViewerTest : public ::testing::Test {
protected:
    void SetUp() override {
        tk.call({"wm", "geometry", ".", "1200x820+0+0"});
        tk.call({"wm", "deiconify", "."});
    }
    void TearDown() override {
        // No layout may still run in the renderer or the fonts as they go.
        EXPECT_TRUE(ui_tk::shutdown_layout_workers(std::chrono::seconds(60)));
        pl::set_figure_renderer({});
    }

    std::shared_ptr<ui_tk::SolutionViewer> open() {
        auto v = ui_tk::show(host, tk.root());
        tk.update();
        return v;
    }
    bool wait_pages(ui_tk::SolutionViewer& v, int ms = 120000) {
        return test_support::pump_until(tk, [&] { return !v.busy && v.pages && !v.pages->empty(); }, ms);
    }
    std::string text_of(const tk::Widget& w) { return tk.call({w, "cget", "-text"}).str(); }
    // Whether sheet k of the canvas shows a photo.
    bool shows_photo(const ui_tk::SolutionViewer& v, std::size_t k) {
        const auto items = tk.call({v.canvas, "find", "withtag", "page"}).as_strings();
        if (2 * k + 1 >= items.size()) return false;
        return !tk.call({v.canvas, "itemcget", items[2 * k + 1], "-image"}).str().empty();
    }

    test_support::PrivateFolders folders;
    tk::Interp tk;
    BeamHost host{tk};
};

TEST_F(ViewerTest, ShowsPagesContentsAndZoom) {
    // Until the pages arrive (they come through the event loop) the zoom reads "—".
    auto v = ui_tk::show(host, tk.root());
    EXPECT_EQ(text_of(v->zoom_label), "\u2014");
    tk.update();
    ASSERT_TRUE(wait_pages(*v));
    tk.update();
    const auto n = v->pages->size();
    ASSERT_GE(n, 3u);
    // One sheet and one image per page.
    EXPECT_EQ(tk.call({v->canvas, "find", "withtag", "page"}).as_list().size(), 2 * n);
    EXPECT_EQ(text_of(v->page_label_widget), "Cover page");
    const int width = static_cast<int>(tk.call({"winfo", "width", v->canvas}).as_int());
    const double fit = sv::clamp_zoom(sv::fit_width(width, v->pages->front().image.width()));
    EXPECT_DOUBLE_EQ(v->zoom, fit);
    EXPECT_EQ(text_of(v->zoom_label), std::to_string(sv::zoom_percent(fit)) + "%");
    // The pixels come from a worker: the sheet in view shows them soon.
    ASSERT_TRUE(test_support::pump_until(tk, [&] { return shows_photo(*v, 0); }, 60000));
    const auto first_image = tk.call({v->canvas, "itemcget", tk.call({v->canvas, "find", "withtag", "page"}).as_list()[1],
                                      "-image"}).str();
    EXPECT_FALSE(first_image.empty());
    EXPECT_EQ(tk.call({"image", "width", first_image}).as_int(), static_cast<int>(1224 * fit));

    // Contents: from the pages' section headings, problem first, answers last.
    const auto entries = tk.call({v->nav, "get", 0, "end"}).as_strings();
    ASSERT_GE(entries.size(), 3u);
    EXPECT_EQ(entries.front(), "Problem");
    EXPECT_EQ(v->nav_keys.front(), "problem");
    EXPECT_EQ(v->nav_keys.back(), "final");
    for (const auto& e : entries) EXPECT_EQ(e.find("STEP "), std::string::npos) << e;

    // Ctrl + wheel away from the user zooms one step in; plain wheel scrolls.
    const int before = v->zoom_percent();
    tk.call({"event", "generate", v->canvas, "<Button-4>", "-state", 4, "-x", 50, "-y", 50});
    tk.update();
    EXPECT_EQ(v->zoom_percent(), (before / 10 + 1) * 10);
    EXPECT_EQ(text_of(v->zoom_label), std::to_string(v->zoom_percent()) + "%");
    v->flush_zoom();
    tk.update();
    tk.call({"event", "generate", v->canvas, "<Button-5>", "-x", 50, "-y", 50});
    tk.update();
    EXPECT_GT(tk.call({v->canvas, "canvasy", 0}).as_double(), 0.0);
    // Ctrl+0 with the focus in the viewer: 100 %.
    tk.call({"focus", "-force", v->canvas});
    tk.update();
    tk.call({"event", "generate", v->canvas, "<Control-Key-0>"});
    tk.update();
    EXPECT_EQ(v->zoom_percent(), 100);
    v->set_zoom(10);
    EXPECT_EQ(text_of(v->zoom_label), "200%");
    v->flush_zoom();
    tk.update();

    // Choosing the last contents entry brings its heading to the top.
    const int last = static_cast<int>(entries.size()) - 1;
    tk.call({v->nav, "selection", "clear", 0, "end"});
    tk.call({v->nav, "selection", "set", last});
    tk.call({"event", "generate", v->nav, "<<ListboxSelect>>"});
    tk.update();
    const auto [page, top] = v->nav_positions[static_cast<std::size_t>(last)];
    const double heading_y = v->page_offsets[static_cast<std::size_t>(page)].y + top * v->zoom;
    const double view_top = tk.call({v->canvas, "canvasy", 0}).as_double();
    EXPECT_LE(view_top, heading_y);
    EXPECT_GE(view_top, heading_y - 60);
    EXPECT_EQ(text_of(v->page_label_widget),
              "Page " + std::to_string(page) + " of " + std::to_string(v->pages->size() - 1));
    EXPECT_EQ(tk.call({v->nav, "curselection"}).as_ints(), (std::vector<long long>{last}));

    if (const char* shot = std::getenv("QV_VIEWER_SHOT"); shot && *shot) {
        v->fit_width();
        v->flush_zoom();
        // QV_VIEWER_SHOT_ENTRY picks the contents entry on show (default: the top).
        const char* entry = std::getenv("QV_VIEWER_SHOT_ENTRY");
        tk.call({v->canvas, "yview", "moveto", 0.0});
        if (entry && *entry) {
            test_support::pump_for(tk, 300);
            tk.call({v->nav, "selection", "clear", 0, "end"});
            tk.call({v->nav, "selection", "set", std::atoi(entry)});
            tk.call({"event", "generate", v->nav, "<<ListboxSelect>>"});
        }
        test_support::pump_for(tk, 1500);
        std::ofstream(shot) << "ready\n";
        test_support::pump_for(tk, 4000);
    }
}

TEST_F(ViewerTest, HoverHighlightsTheFigureOfAnEquation) {
    auto v = open();
    ASSERT_TRUE(wait_pages(*v));
    tk.update();
    // An equation with highlight keys on a page that also holds a figure.
    for (std::size_t k = 0; k < v->pages->size(); ++k) {
        const auto& page = (*v->pages)[k];
        bool has_figure = false;
        for (const auto& r : page.painted()->regions) has_figure |= r.kind == "figure";
        if (!has_figure) continue;
        for (const auto& r : page.painted()->regions) {
            if (r.kind != "equation" || r.highlights.empty()) continue;
            const auto [x, y] = v->page_offsets[k];
            const double cx = x + (r.bbox[0] + r.bbox[2]) / 2 * v->zoom;
            const double cy = y + (r.bbox[1] + r.bbox[3]) / 2 * v->zoom;
            v->hover_at(cx, cy);
            ASSERT_TRUE(v->highlight_page.has_value());
            EXPECT_EQ(v->highlight_page->first, static_cast<int>(k));
            EXPECT_EQ(v->highlight_page->second, r.highlights);
            v->hover_at(-100, -100);
            EXPECT_FALSE(v->highlight_page.has_value());
            return;
        }
    }
    GTEST_SKIP() << "no page holds a figure and a highlighting equation";
}

TEST_F(ViewerTest, ModeChangeLaysOutTheNewDocument) {
    auto v = open();
    ASSERT_TRUE(wait_pages(*v));
    const auto old_doc = v->doc;
    tk.call({v->mode_box, "set", "Compact"});
    tk.call({"event", "generate", v->mode_box, "<<ComboboxSelected>>"});
    EXPECT_TRUE(v->busy);
    EXPECT_EQ(tk.call({v->mode_box, "cget", "-state"}).str(), "disabled");
    // A second change while the layout runs does nothing.
    v->change_mode();
    ASSERT_TRUE(wait_pages(*v));
    EXPECT_EQ(host.rebuilt, (std::vector<std::string>{"compact"}));
    EXPECT_NE(v->doc, old_doc);
    EXPECT_EQ(v->doc->mode, "compact");
    EXPECT_EQ(tk.call({v->mode_box, "cget", "-state"}).str(), "readonly");
}

// A host that can build off the interface thread: the change returns at
// once, the old document stays until the new one is built on the worker,
// and the host is handed the new one.
TEST_F(ViewerTest, AModeChangeBuildsTheDocumentOnTheWorker) {
    host.use_maker = true;
    auto v = open();
    ASSERT_TRUE(wait_pages(*v));
    const auto old_doc = v->doc;
    tk.call({v->mode_box, "set", "Instructor"});
    tk.call({"event", "generate", v->mode_box, "<<ComboboxSelected>>"});
    EXPECT_TRUE(v->busy);
    EXPECT_EQ(v->doc, old_doc);
    ASSERT_TRUE(wait_pages(*v));
    EXPECT_TRUE(host.rebuilt.empty());
    EXPECT_EQ(host.adopted, (std::vector<std::string>{"instructor"}));
    EXPECT_NE(host.maker_thread.load(), std::this_thread::get_id());
    EXPECT_NE(host.maker_thread.load(), std::thread::id());
    ASSERT_NE(v->doc, old_doc);
    EXPECT_EQ(v->doc->mode, "instructor");
    EXPECT_EQ(host.doc_, v->doc);
    EXPECT_FALSE(v->nav_keys.empty());
}

TEST_F(ViewerTest, AModeChangeKeepsTheZoomThePersonChose) {
    auto v = open();
    ASSERT_TRUE(wait_pages(*v));
    v->step_zoom(-1);
    v->step_zoom(-1);
    v->flush_zoom();
    const double chosen = v->zoom;
    const std::string shown = text_of(v->zoom_label);
    for (const char* mode : {"Compact", "Instructor"}) {
        SCOPED_TRACE(mode);
        tk.call({v->mode_box, "set", mode});
        tk.call({"event", "generate", v->mode_box, "<<ComboboxSelected>>"});
        ASSERT_TRUE(v->busy);
        ASSERT_TRUE(wait_pages(*v));
        tk.update();
        EXPECT_DOUBLE_EQ(v->zoom, chosen);
        EXPECT_EQ(text_of(v->zoom_label), shown);
        ASSERT_TRUE(test_support::pump_until(tk, [&] { return shows_photo(*v, 0); }, 60000));
        const auto first = tk.call({v->canvas, "find", "withtag", "page"}).as_list();
        ASSERT_GE(first.size(), 2u);
        const auto image = tk.call({v->canvas, "itemcget", first[1], "-image"}).str();
        EXPECT_EQ(tk.call({"image", "width", image}).as_int(), static_cast<int>(1224 * chosen));
    }
}

TEST_F(ViewerTest, OnlyTheLatestLayoutIsDelivered) {
    auto v = open();
    auto second = app::commands::build_solution(test_support::simple_beam(),
                                                *app::commands::run_analysis(test_support::simple_beam(),
                                                                             "classical_equilibrium"),
                                                "compact");
    v->render_async(second);
    ASSERT_TRUE(wait_pages(*v));
    EXPECT_EQ(v->doc, second);
    EXPECT_EQ(tk.call({v->nav, "size"}).as_int(), static_cast<long long>(v->nav_keys.size()));
    // The pages are the compact document's: the same count as laying it out.
    EXPECT_EQ(v->pages->size(), pl::layout(second, sv::BASE_SCALE).size());
}

TEST_F(ViewerTest, ALayoutThatFailsAfterItsFirstPagesShowedTakesThemAwayAndSaysSo) {
    // The cover is shown while the rest is laid out; the layout then fails
    // at the first figure.  The pages on show were the start of a document
    // that will not come: they go, and the window says the pages could not
    // be prepared, as when nothing had been shown.
    std::atomic<bool> cover_shown{false};
    pl::set_figure_renderer(
        [&cover_shown](const core::Value&, int, int, double, const std::vector<std::string>&) -> pl::Image {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (!cover_shown.load() && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            throw std::runtime_error("renderer broke");
        });
    auto v = open();
    ASSERT_TRUE(test_support::pump_until(tk, [&] { return v->pages && !v->pages->empty(); }, 60000));
    cover_shown = true;
    ASSERT_TRUE(test_support::pump_until(tk, [&] { return !v->busy; }, 60000));
    EXPECT_TRUE(v->pages->empty());
    EXPECT_EQ(tk.call({v->canvas, "itemcget", v->status_item, "-text"}).str(),
              "The solution pages could not be prepared.");
    EXPECT_EQ(tk.call({v->canvas, "find", "withtag", "page"}).as_list().size(), 0u);
}

TEST_F(ViewerTest, FailingLayoutSaysSoAndLogs) {
    pl::set_figure_renderer([](const core::Value&, int, int, double, const std::vector<std::string>&) -> pl::Image {
        throw std::runtime_error("renderer broke");
    });
    auto v = open();
    ASSERT_TRUE(test_support::pump_until(tk, [&] { return !v->busy; }, 60000));
    EXPECT_EQ(tk.call({v->canvas, "itemcget", v->status_item, "-text"}).str(),
              "The solution pages could not be prepared.");
    EXPECT_EQ(tk.call({v->mode_box, "cget", "-state"}).str(), "readonly");
    const auto log = utils::applog::log_path();
    ASSERT_TRUE(log.has_value());
    std::ifstream in(*log);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("Solution page layout failed"), std::string::npos);
}

TEST_F(ViewerTest, RefreshFailureWhilePagesShowGoesToTheStatusLine) {
    auto v = open();
    ASSERT_TRUE(wait_pages(*v));
    pl::set_figure_renderer([](const core::Value&, int, int, double, const std::vector<std::string>&) -> pl::Image {
        throw std::runtime_error("renderer broke");
    });
    v->refresh_appearance();
    ASSERT_TRUE(test_support::pump_until(tk, [&] { return !v->busy; }, 60000));
    ASSERT_FALSE(host.statuses.empty());
    EXPECT_EQ(host.statuses.back(), "The solution pages could not be prepared.");
}

TEST_F(ViewerTest, StaleNoticeShowsOnceAndGoes) {
    auto v = open();
    EXPECT_NE(tk.call({"winfo", "manager", v->stale_label}).str(), "pack");
    host.stale = std::string(app::commands::STALE_SOLUTION_MESSAGE);
    v->update_stale_notice();
    v->update_stale_notice();
    EXPECT_EQ(text_of(v->stale_label), "\u26a0 Model changed since this solution \u2014 run the analysis again.");
    const auto packed = tk.call({"pack", "slaves", v->frame}).as_strings();
    EXPECT_EQ(std::count(packed.begin(), packed.end(), v->stale_label.path()), 1);
    // Directly above the tabs.
    const auto at = std::find(packed.begin(), packed.end(), v->stale_label.path());
    ASSERT_NE(at + 1, packed.end());
    EXPECT_EQ(*(at + 1), v->book.path());
    host.stale.reset();
    v->update_stale_notice();
    EXPECT_NE(tk.call({"winfo", "manager", v->stale_label}).str(), "pack");
}

TEST_F(ViewerTest, QuizTabAndPracticeFirstLock) {
    utils::preferences::update("export", core::Value::Map{{"quiz_solution", core::Value(true)}});
    utils::preferences::update("general", core::Value::Map{{"practice_first", core::Value(true)}});
    auto v = open();
    EXPECT_TRUE(v->quiz_tab_shown);
    EXPECT_EQ(tk.call({v->book, "index", v->quiz}).as_int(), 1);
    EXPECT_EQ(tk.call({v->book, "tab", v->quiz, "-text"}).str(), "Quiz-type solution");
    EXPECT_EQ(tk.call({v->book, "select"}).str(), v->practice.path());
    for (const auto& t : {v->detail, v->tables, v->interactive, v->animate, v->quiz})
        EXPECT_EQ(tk.call({v->book, "tab", t, "-state"}).str(), "disabled") << t.path();
    for (const auto& t : {v->diagrams, v->practice})
        EXPECT_EQ(tk.call({v->book, "tab", t, "-state"}).str(), "normal") << t.path();
    tk.update();
    EXPECT_EQ(host.statuses.back(), "Showing: Practice");

    v->give_up_practice_first();
    EXPECT_EQ(tk.call({v->book, "tab", v->detail, "-state"}).str(), "normal");
    tk.call({v->book, "select", v->quiz});
    tk.update();
    EXPECT_EQ(host.statuses.back(), "Showing: Quiz-type solution");
    const auto placed_whole = [&] {
        return v->quiz_laid_out && v->quiz_pages && !v->quiz_pages->empty() &&
               tk.call({v->quiz_canvas, "find", "withtag", "all"}).as_list().size() == 2 * v->quiz_pages->size();
    };
    ASSERT_TRUE(test_support::pump_until(tk, placed_whole, 120000));
    // The page tools show only on the Detailed solution tab.
    EXPECT_EQ(tk.call({"winfo", "manager", v->page_tools}).str(), "");
    tk.call({v->book, "select", v->detail});
    tk.update();
    EXPECT_EQ(tk.call({"winfo", "manager", v->page_tools}).str(), "pack");
    ASSERT_TRUE(wait_pages(*v));
}

// The viewer says it is idle only once both solutions have done all they do
// unasked: not while its layout runs or a zoom waits, nor while the quiz is
// laid out; once idle, every sheet in view shows its page.
TEST_F(ViewerTest, IdleOnlyOnceBothSolutionsHaveDoneAllTheyDoUnasked) {
    utils::preferences::update("export", core::Value::Map{{"quiz_solution", core::Value(true)}});
    // (Asked before the event loop runs: a beam's layout may end within the first update.)
    auto v = ui_tk::show(host, tk.root());
    const auto view_shown = [&](const tk::Widget& c) {
        const double w = tk.call({"winfo", "width", c}).as_double(), h = tk.call({"winfo", "height", c}).as_double();
        const double x = tk.call({c, "canvasx", 0}).as_double(), y = tk.call({c, "canvasy", 0}).as_double();
        for (const auto& item : tk.call({c, "find", "overlapping", x, y, x + w, y + h}).as_strings())
            for (const auto& tag : tk.call({c, "gettags", item}).as_strings())
                if (tag == "pending") return false;
        return true;
    };
    const auto idle = [&] { return v->idle(); };
    EXPECT_TRUE(v->busy);
    EXPECT_FALSE(v->idle());
    ASSERT_TRUE(test_support::wait_until(tk, "the viewer idle", idle, 120000));
    EXPECT_FALSE(v->busy);
    EXPECT_GT(v->converted_pages(), 0);
    EXPECT_TRUE(view_shown(v->canvas));
    // A zoom waits, then the sheets are placed and converted again.
    v->step_zoom(1);
    EXPECT_FALSE(v->idle());
    ASSERT_TRUE(test_support::wait_until(tk, "the viewer idle after the zoom", idle, 120000));
    EXPECT_TRUE(view_shown(v->canvas));
    // Asked as soon as the tab's change is handled: a whole update may run
    // long enough on a busy machine for the quiz to be laid out and shown.
    tk.call({v->book, "select", v->quiz});
    const auto quiz_begun = [&] { return tk.call({"winfo", "exists", v->quiz.child("canvas")}).as_bool(); };
    ASSERT_TRUE(test_support::wait_until(tk, "the quiz tab filled", quiz_begun, 120000));
    EXPECT_FALSE(v->idle());
    ASSERT_TRUE(test_support::wait_until(tk, "the viewer idle with the quiz", idle, 120000));
    EXPECT_TRUE(v->quiz_laid_out);
    EXPECT_GT(v->quiz_converted_pages(), 0);
    EXPECT_FALSE(v->quiz_converting());
}

// Pages that come before the window has its size wait for it: the viewer is
// not idle until they are placed and those in view show, in both tabs.
TEST_F(ViewerTest, NotIdleWhilePagesWaitForTheWindowsSize) {
    utils::preferences::update("export", core::Value::Map{{"quiz_solution", core::Value(true)}});
    tk.call({"wm", "withdraw", "."});
    auto v = ui_tk::show(host, tk.root());
    tk.call({v->book, "select", v->quiz});
    tk.update();
    ASSERT_TRUE(wait_pages(*v));
    ASSERT_TRUE(test_support::wait_until(tk, "the quiz laid out", [&] { return v->quiz_laid_out; }, 120000));
    ASSERT_LE(tk.call({"winfo", "width", v->canvas}).as_int(), 1);
    ASSERT_LE(tk.call({"winfo", "width", v->quiz_canvas}).as_int(), 1);
    EXPECT_FALSE(v->idle());
    tk.call({"wm", "deiconify", "."});
    ASSERT_TRUE(test_support::wait_until(tk, "the viewer idle once shown", [&] { return v->idle(); }, 120000));
    EXPECT_GT(tk.call({"winfo", "width", v->quiz_canvas}).as_int(), 100);
    EXPECT_EQ(tk.call({v->quiz_canvas, "find", "withtag", "all"}).as_list().size(), 2 * v->quiz_pages->size());
    EXPECT_GT(v->quiz_converted_pages(), 0);
    tk.call({v->book, "select", v->detail});
    ASSERT_TRUE(test_support::wait_until(tk, "the viewer idle on its pages", [&] { return v->idle(); }, 120000));
    EXPECT_GT(tk.call({"winfo", "width", v->canvas}).as_int(), 100);
    EXPECT_EQ(tk.call({v->canvas, "find", "withtag", "page"}).as_list().size(), 2 * v->pages->size());
    EXPECT_GT(v->converted_pages(), 0);
}

TEST_F(ViewerTest, VisiblePagesFirstThenTheRestWhileIdle) {
    auto v = open();
    ASSERT_TRUE(wait_pages(*v));
    // Delivered: only the sheets in view hold an image yet.
    const auto n = static_cast<int>(v->pages->size());
    const int height = static_cast<int>(tk.call({"winfo", "height", v->canvas}).as_int());
    const auto sizes = [&] {
        std::vector<sv::Size> out;
        for (const auto& p : *v->pages) out.push_back(sv::page_size(p.image.width(), p.image.height(), v->zoom));
        return out;
    }();
    const auto visible = sv::visible_pages(v->page_offsets, sizes, 0.0, height);
    ASSERT_LT(static_cast<int>(visible.size()), n);
    // (Pages handed over while the layout ran may have had those next to
    // the view converted too, as for a long document.)
    const auto near = sv::pages_near(visible.front(), visible.back(), sv::AHEAD_PAGES, n);
    // Their pixels come from workers, the sheets in view first.
    ASSERT_TRUE(test_support::pump_until(tk, [&] {
        return std::all_of(visible.begin(), visible.end(), [&](int k) { return shows_photo(*v, static_cast<std::size_t>(k)); });
    }, 60000));
    for (int k = 0; k < n; ++k) {
        if (std::find(near.begin(), near.end(), k) == near.end()) {
            EXPECT_FALSE(shows_photo(*v, static_cast<std::size_t>(k))) << k;
        }
    }
    // The others follow one by one while the window is idle.
    ASSERT_TRUE(test_support::pump_until(tk, [&] { return v->converted_pages() == n; }, 120000));
    const auto items = tk.call({v->canvas, "find", "withtag", "page"}).as_strings();
    ASSERT_EQ(static_cast<int>(items.size()), 2 * n);
    for (int k = 0; k < n; ++k) {
        const std::string image = tk.call({v->canvas, "itemcget", items[static_cast<std::size_t>(2 * k + 1)], "-image"}).str();
        ASSERT_FALSE(image.empty()) << k;
        EXPECT_EQ(tk.call({"image", "width", image}).as_int(), sizes[static_cast<std::size_t>(k)].w) << k;
        EXPECT_EQ(tk.call({"image", "height", image}).as_int(), sizes[static_cast<std::size_t>(k)].h) << k;
    }
    // A zoom step starts over: new photos, the visible ones first.
    v->step_zoom(-1);
    v->flush_zoom();
    EXPECT_LT(v->converted_pages(), n);
    ASSERT_TRUE(test_support::pump_until(tk, [&] { return v->converted_pages() == n; }, 120000));
}

TEST_F(ViewerTest, PanesFollowTheScreenResolution) {
    auto v = open();
    const double ppi = tk.call({"winfo", "fpixels", v->detail, "1i"}).as_double();
    const sv::DetailPanes want = sv::detail_panes(ppi);
    const tk::Widget pane = v->detail.child("pane");
    const auto panes = tk.call({pane, "panes"}).as_strings();
    ASSERT_EQ(panes.size(), 2u);
    EXPECT_EQ(tk.call({pane, "panecget", panes[0], "-minsize"}).as_int(), want.contents_min);
    EXPECT_EQ(tk.call({pane, "panecget", panes[0], "-width"}).as_int(), want.contents_width);
    EXPECT_EQ(tk.call({pane, "panecget", panes[1], "-minsize"}).as_int(), want.pages_min);
}

TEST_F(ViewerTest, NotesStripAndTabLook) {
    host.notes = {"Includes axial deformation.", "Loads on members were carried to the joints."};
    auto v = open();
    EXPECT_EQ(text_of(v->notes_label),
              "\u2139 Note: Includes axial deformation.\n\u2139 Note: Loads on members were carried to the joints.");
    const auto packed = tk.call({"pack", "slaves", v->frame}).as_strings();
    ASSERT_GE(packed.size(), 3u);
    EXPECT_EQ(packed[1], v->notes_label.path());  // under the toolbar, over the tabs
    // The wrap length follows the strip's width.
    tk.call({"event", "generate", v->notes_label, "<Configure>", "-width", 200});
    EXPECT_EQ(tk.call({v->notes_label, "cget", "-wraplength"}).as_int(), 300);
    tk.call({"event", "generate", v->notes_label, "<Configure>", "-width", 1000});
    EXPECT_EQ(tk.call({v->notes_label, "cget", "-wraplength"}).as_int(), 976);

    // The tab strip draws no focus element, and the open tab is white and bold.
    const std::string layout = tk.call({"ttk::style", "layout", "Results.TNotebook.Tab"}).str();
    EXPECT_NE(layout.find("Notebook.label"), std::string::npos) << layout;
    EXPECT_EQ(layout.find("focus"), std::string::npos) << layout;
    tk.update();
    // The strip is drawn: the tab pages start below the tab labels.
    const long long strip = tk.call({"winfo", "rooty", v->detail}).as_int() - tk.call({"winfo", "rooty", v->book}).as_int();
    EXPECT_GT(strip, 20) << layout;
    EXPECT_EQ(tk.call({v->book, "identify", "tab", 30, strip / 2 + 3}).str(), "0");
    EXPECT_EQ(tk.call({"ttk::style", "map", "Results.TNotebook.Tab", "-background"}).as_strings(),
              (std::vector<std::string>{"selected", "#ffffff", "disabled", "#e5e9ed", "active", "#e9eef2"}));
    EXPECT_EQ(tk.call({"ttk::style", "lookup", "Results.TNotebook.Tab", "-foreground", "selected"}).str(), "#1e3a5f");
    EXPECT_EQ(tk.call({"ttk::style", "lookup", "Results.TNotebook", "-tabmargins"}).str(), "10 6 10 0");
}

TEST_F(ViewerTest, WithoutNotesTheTabsFollowTheToolbar) {
    auto v = open();
    const auto packed = tk.call({"pack", "slaves", v->frame}).as_strings();
    ASSERT_EQ(packed.size(), 2u);
    EXPECT_EQ(packed[1], v->book.path());
}

TEST_F(ViewerTest, LocalKeysTagEachWidgetOnce) {
    auto v = open();
    v->install_local_keys();
    v->install_local_keys();
    for (const auto& w : {v->frame, v->canvas, v->nav, v->mode_box}) {
        const auto tags = tk.call({"bindtags", w}).as_strings();
        ASSERT_FALSE(tags.empty());
        EXPECT_EQ(tags.front(), v->key_tag) << w.path();
        EXPECT_EQ(std::count(tags.begin(), tags.end(), v->key_tag), 1) << w.path();
    }
}

TEST_F(ViewerTest, WheelScrollsTheCanvasOverEveryWidgetInIt) {
    auto v = open();
    const tk::Widget area = v->diagrams.child("area");
    tk.call({"canvas", area, "-width", 400, "-height", 200, "-scrollregion", tk::Obj::list({0, 0, 400, 4000})});
    tk.call({"pack", area, "-fill", "both", "-expand", 1});
    const tk::Widget card = area.child("card");
    tk.call({"frame", card});
    const tk::Widget caption = card.child("caption");
    tk.call({"label", caption, "-text", "Figure"});
    tk.call({"pack", caption});
    tk.call({area, "create", "window", 10, 10, "-anchor", "nw", "-window", card});
    tk.call({v->book, "select", v->diagrams});
    tk.update();
    v->bind_diagram_wheel(area);
    v->bind_diagram_wheel(area);
    // One handler per widget, added to what the widget bound before.
    auto handlers = [&](const tk::Widget& w) {
        const std::string script = tk.call({"bind", w, "<Button-4>"}).str();
        return std::count(script.begin(), script.end(), '\n') + (script.empty() ? 0 : 1);
    };
    EXPECT_EQ(handlers(area), 1);
    EXPECT_EQ(handlers(caption), 1);
    const tk::Widget later = card.child("later");
    tk.call({"label", later, "-text", "added later"});
    tk.call({"pack", later});
    tk.update();
    v->bind_diagram_wheel(area);
    EXPECT_EQ(handlers(later), 1);
    EXPECT_EQ(handlers(caption), 1);

    auto top = [&] { return tk.call({area, "yview"}).as_doubles().front(); };
    tk.call({"event", "generate", caption, "<Button-5>", "-x", 2, "-y", 2});
    tk.update();
    EXPECT_GT(top(), 0.0);  // towards the user: down
    const double after_down = top();
    tk.call({"event", "generate", later, "<Button-4>", "-x", 2, "-y", 2});
    tk.update();
    EXPECT_LT(top(), after_down);
    // Control+wheel is left to the widget: no scrolling.
    const double before = top();
    tk.call({"event", "generate", caption, "<Button-5>", "-state", 4, "-x", 2, "-y", 2});
    tk.update();
    EXPECT_DOUBLE_EQ(top(), before);
    // A widget made again under a destroyed one's name is bound again.
    tk.call({"destroy", later});
    tk.call({"label", later, "-text", "made again"});
    tk.call({"pack", later});
    v->bind_diagram_wheel(area);
    EXPECT_EQ(handlers(later), 1);
}

TEST_F(ViewerTest, ClosingTheWindowStopsTheViewerAndTellsTheHost) {
    const tk::Widget holder = tk.root().child("holder");
    tk.call({"frame", holder});
    tk.call({"pack", holder, "-fill", "both", "-expand", 1});
    auto first = ui_tk::show(host, holder);
    EXPECT_EQ(host.kept, first);
    std::weak_ptr<ui_tk::SolutionViewer> weak_first = first;
    first.reset();
    // A second viewer in the same place replaces the first, which ends.
    auto second = ui_tk::show(host, holder);
    EXPECT_EQ(host.kept, second);
    EXPECT_EQ(host.closed, 1);
    EXPECT_TRUE(weak_first.expired());
    EXPECT_TRUE(second->busy);
    std::weak_ptr<ui_tk::SolutionViewer> weak_second = second;
    second.reset();
    // Its window goes while the layout runs: the host lets go, and the
    // viewer ends with it; the running layout is stopped and no poll runs.
    tk.call({"destroy", holder});
    EXPECT_EQ(host.closed, 2);
    EXPECT_EQ(host.kept, nullptr);
    EXPECT_TRUE(weak_second.expired());
    test_support::pump_for(tk, 400);
}

// Not a check: with $QV_VIEWER_SHOT_DIR set, screenshots of the finished
// window for a person to look at (fit width, 200 %, a hover highlight, the
// quiz tab), taken with ImageMagick's `import` on the test's display.
TEST_F(ViewerTest, ScreenshotTour) {
    const char* dir = std::getenv("QV_VIEWER_SHOT_DIR");
    if (!dir || !*dir) GTEST_SKIP() << "set QV_VIEWER_SHOT_DIR to take screenshots";
    utils::preferences::update("export", core::Value::Map{{"quiz_solution", core::Value(true)}});
    host.notes = {"Includes axial deformation; the classical methods assume axially rigid members, so their "
                  "results can differ slightly (typically well under 2 %)."};
    host.stale = std::string(app::commands::STALE_SOLUTION_MESSAGE);
    auto v = open();
    ASSERT_TRUE(wait_pages(*v));
    auto shot = [&](const std::string& name) {
        test_support::pump_for(tk, 1500);
        const std::string cmd = "import -window root '" + std::string(dir) + "/" + name + ".png'";
        EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    };
    shot("1-fit-width");
    v->set_zoom(10);
    v->flush_zoom();
    shot("2-zoom-200");
    // Hover over a free-body equation that names elements of a figure.
    v->fit_width();
    v->flush_zoom();
    test_support::pump_for(tk, 300);
    // The equation closest to a figure on its page, both brought into view.
    const pl::Region* eq = nullptr;
    const pl::Region* fig = nullptr;
    std::size_t on_page = 0;
    auto centre = [](const pl::Region& r) { return (r.bbox[1] + r.bbox[3]) / 2; };
    for (std::size_t k = 0; k < v->pages->size(); ++k)
        for (const auto& f : (*v->pages)[k].painted()->regions) {
            if (f.kind != "figure" || !f.figure) continue;
            for (const auto& r : (*v->pages)[k].painted()->regions)
                if (r.kind == "equation" && !r.highlights.empty() &&
                    (!eq || std::abs(centre(r) - centre(f)) < std::abs(centre(*eq) - centre(*fig)))) {
                    eq = &r;
                    fig = &f;
                    on_page = k;
                }
        }
    ASSERT_NE(eq, nullptr);
    const auto [x, y] = v->page_offsets[on_page];
    const auto region = tk.call({v->canvas, "cget", "-scrollregion"}).as_doubles();
    const double first = std::min(fig->bbox[1], eq->bbox[1]);
    tk.call({v->canvas, "yview", "moveto", std::max(0.0, y + first * v->zoom - 30) / region[3]});
    test_support::pump_for(tk, 300);
    const double cx = x + (eq->bbox[0] + eq->bbox[2]) / 2 * v->zoom;
    const double cy = y + (eq->bbox[1] + eq->bbox[3]) / 2 * v->zoom;
    const double top = tk.call({v->canvas, "canvasy", 0}).as_double();
    const double left = tk.call({v->canvas, "canvasx", 0}).as_double();
    tk.call({"event", "generate", v->canvas, "<Motion>", "-x", static_cast<int>(cx - left), "-y",
             static_cast<int>(cy - top), "-warp", 1});
    tk.update();
    const bool hovered = v->highlight_page.has_value();
    EXPECT_TRUE(hovered);
    // The highlighted figure is drawn on a worker: shown once it is back.
    EXPECT_TRUE(test_support::wait_until(tk, "the highlight drawn", [&] { return v->highlights_under_way() == 0; },
                                         60000));
    shot("3-hover");
    tk.call({v->book, "select", v->quiz});
    // Pages that arrive before the canvas has its size are placed by its
    // first <Configure>.
    auto placed = [&] {
        if (!v->quiz_pages) return false;
        const auto box = tk.call({v->quiz_canvas, "bbox", "all"}).as_ints();
        return box.size() == 4 && box[2] - box[0] > 500;
    };
    ASSERT_TRUE(test_support::pump_until(tk, placed, 120000));
    shot("4-quiz");
    // The quiz pages fill the canvas width (20 px each side).
    const auto box = tk.call({v->quiz_canvas, "bbox", "all"}).as_ints();
    ASSERT_EQ(box.size(), 4u);
    EXPECT_NEAR(box[0], 20, 1);
    EXPECT_NEAR(box[2], tk.call({"winfo", "width", v->quiz_canvas}).as_int() - 20, 1);
}

}  // namespace
