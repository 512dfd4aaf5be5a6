// The solution viewer's worker threads against slow pages: a stand-in
// figure renderer that sleeps makes every figure slow whatever the
// machine.  The window keeps serving its events while pages are painted
// (their sheets say "Laying out…" meanwhile), the workers stop within a
// page when the program ends and are joined, and a thread that cannot be
// started is not waited for.  With a slow pagination the first pages show
// while the rest are laid out, and give way to the final pages after; the quiz
// tab's first pages show the same way.  The document is the worked solution of a
// two-storey, two-bay frame, with a free body figure on most pages (the
// hover highlight's, a simply supported beam's).  With
// $QUORVANE_SHOT_DIR a screenshot of a sheet still being painted is taken
// there.
#include "ui_tk/solution_viewer_tk.hpp"

#include "app/commands.hpp"
#include "core/parallel.hpp"
#include "solution/quiz.hpp"
#include "utils/preferences.hpp"
#include "platform/gfx/resample.hpp"
#include "support/frame_viewer_host.hpp"
#include "support/gui.hpp"
#include "support/structures.hpp"
#include "ui_tk/sketch_block.hpp"
#include "ui_tk/solved_viewer_host.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <condition_variable>
#include <limits>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace pl = ui_tk::paged_layout;
namespace sv = ui_tk::solution_viewer;
namespace tk = platform::tk;
using Clock = std::chrono::steady_clock;

namespace {

// Draws every figure as a blank image after sleeping `pause` ms.
class SleepingRenderer {
public:
    SleepingRenderer() {
        pl::set_figure_renderer([this](const core::Value&, int w, int h, double s, const std::vector<std::string>&) {
            calls.fetch_add(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(pause.load()));
            return pl::Image(std::max(1, static_cast<int>(w * s)), std::max(1, static_cast<int>(h * s)));
        });
    }
    ~SleepingRenderer() { pl::set_figure_renderer({}); }
    SleepingRenderer(const SleepingRenderer&) = delete;
    SleepingRenderer& operator=(const SleepingRenderer&) = delete;
    std::atomic<int> pause{0};
    std::atomic<int> calls{0};
};

// A blank block of no height whose measure takes `ms` milliseconds.
// Where a layout's pauses wait: from the `hold_from`-th pause on, until
// the test opens the gate (or a minute has gone), so that what a test
// looks at while the layout runs is there however slow the machine is.
// Where a layout's pauses wait: from the `hold_from`-th pause on, until
// the test opens the gate (or a minute has gone), so that what a test
// looks at while the layout runs is there however slow the machine is.
// The pauses share it with the test: a layout cancelled at a test's end
// may still run its pauses after the test has let go of its own.
struct PauseState {
    std::atomic<int> measured{0};
    std::atomic<int> pauses{-1};
    std::mutex m;
    std::condition_variable cv;
    int hold_from = std::numeric_limits<int>::max();
    bool open = false;
    void wait_at(int k) {
        std::unique_lock<std::mutex> lock(m);
        if (k < hold_from) return;
        cv.wait_for(lock, std::chrono::seconds(60), [this] { return open; });
    }
    void hold(int from) {
        const std::lock_guard<std::mutex> lock(m);
        hold_from = from;
    }
    void release() {
        {
            const std::lock_guard<std::mutex> lock(m);
            open = true;
        }
        cv.notify_all();
    }
};

class Pause : public pl::Block {
public:
    Pause(int ms, std::shared_ptr<PauseState> state) : ms_(ms), state_(std::move(state)) {}
    double height(double) const override {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms_));
        state_->wait_at(state_->measured.fetch_add(1));
        return 0.0;
    }
    void draw(pl::Page&, double, double, double, const pl::DrawContext*) const override {}

private:
    int ms_;
    std::shared_ptr<PauseState> state_;
};

// The viewer's layouts take the document's own units with a pause unit
// after each unit that does not keep with the next: the pagination takes
// `ms` per unit whatever the machine, and its pages are the document's.
class SlowUnits {
public:
    explicit SlowUnits(int ms) {
        sv::set_units_source([state = state_, ms](const solution::schema::DocumentPtr& doc) {
            std::vector<pl::Unit> out;
            int n = 0;
            for (pl::Unit& u : pl::units(doc, doc->mode)) {
                const bool keeps = !u.empty() && u.back()->keep_with_next;
                out.push_back(std::move(u));
                if (keeps) continue;
                pl::Unit pause;
                pause.push_back(std::make_unique<Pause>(ms, state));
                out.push_back(std::move(pause));
                ++n;
            }
            state->pauses.store(n);
            return out;
        });
    }
    ~SlowUnits() {
        state_->release();
        sv::set_units_source({});
    }
    SlowUnits(const SlowUnits&) = delete;
    SlowUnits& operator=(const SlowUnits&) = delete;

private:
    std::shared_ptr<PauseState> state_ = std::make_shared<PauseState>();

public:
    std::atomic<int>& measured = state_->measured;
    std::atomic<int>& pauses = state_->pauses;
    // Holds the layout at its `from`-th pause until release().
    void hold(int from) { state_->hold(from); }
    void release() { state_->release(); }
};

class FrameHost : public test_support::FrameViewerHost {
public:
    explicit FrameHost(tk::Interp& t) : FrameViewerHost(t, 2) {}
};

using paged_layout_test::Sketch;

int figures_on(const pl::Page& painted) {
    return static_cast<int>(
        std::count_if(painted.regions.begin(), painted.regions.end(), [](const pl::Region& r) { return r.kind == "figure"; }));
}

class ViewerWorkersTest : public ::testing::Test {
protected:
    void SetUp() override {
        tk.call({"wm", "geometry", ".", "1200x820+0+0"});
        tk.call({"wm", "deiconify", "."});
    }
    void TearDown() override {
        renderer.pause.store(0);
        sv::set_thread_starter({});
        EXPECT_TRUE(ui_tk::shutdown_layout_workers(std::chrono::seconds(60)));
    }
    // Whether sheet k of the canvas shows a photo.
    bool shows_photo(const ui_tk::SolutionViewer& v, std::size_t k) {
        const auto items = tk.call({v.canvas, "find", "withtag", "page"}).as_strings();
        if (2 * k + 1 >= items.size()) return false;
        return !tk.call({v.canvas, "itemcget", items[2 * k + 1], "-image"}).str().empty();
    }
    // The "Laying out…" texts on the canvas.
    std::vector<std::string> pending_texts(const ui_tk::SolutionViewer& v) {
        std::vector<std::string> out;
        for (const auto& item : tk.call({v.canvas, "find", "withtag", "pending"}).as_strings())
            out.push_back(tk.call({v.canvas, "itemcget", item, "-text"}).str());
        return out;
    }
    void shot(const std::string& name) { test_support::screenshot(tk, name); }

    test_support::PrivateFolders folders;
    tk::Interp tk;
    FrameHost host{tk};
    SleepingRenderer renderer;
};

// A timer that fires every 10 ms and keeps the longest wait between two
// of its turns: how long the window would not have answered.
class Ticker {
public:
    explicit Ticker(tk::Interp& t) : tk_(t), last_(Clock::now()) { arm(); }
    double longest_ms() const { return longest_; }

private:
    void arm() {
        timer_ = tk_.after(10, [this] {
            const auto now = Clock::now();
            longest_ = std::max(longest_, std::chrono::duration<double, std::milli>(now - last_).count());
            last_ = now;
            arm();
        });
    }
    tk::Interp& tk_;
    Clock::time_point last_;
    double longest_ = 0.0;
    tk::Timer timer_;
};

}  // namespace

TEST_F(ViewerWorkersTest, TheWindowAnswersWhilePagesArePaintedAndTheirSheetsSaySo) {
    auto v = ui_tk::show(host, tk.root());
    ASSERT_TRUE(test_support::wait_until(tk, "the first pages shown", [&] {
        return v->pages && v->pages->size() > 4 && shows_photo(*v, 0) && shows_photo(*v, 1);
    }, 120000));
    // Wait until the whole short document is converted (fast figures),
    // then make figures slow and ask for every page again at another zoom.
    ASSERT_TRUE(test_support::wait_until(tk, "every page converted", [&] {
        return v->converted_pages() == static_cast<int>(v->pages->size());
    }, 120000));
    for (const pl::Page& p : *v->pages) p.unpaint();
    const int pause_ms = 3000;
    renderer.pause.store(pause_ms);
    const int before = renderer.calls.load();
    const std::size_t last = v->pages->size() - 1;

    Ticker ticker(tk);
    // At 150 % a sheet is its page's image, not resampled: what the window
    // does meanwhile is quick.
    v->set_zoom(1.0);
    v->flush_zoom();
    // The first content page in view: its figure is the first one drawn.
    const auto region = tk.call({v->canvas, "cget", "-scrollregion"}).as_doubles();
    ASSERT_EQ(region.size(), 4u);
    tk.call({v->canvas, "yview", "moveto", v->page_offsets[1].y / region[3]});
    // While it is painted its sheet says so.
    ASSERT_TRUE(test_support::wait_until(tk, "a slow figure under way", [&] { return renderer.calls.load() > before; },
                                         60000));
    EXPECT_FALSE((*v->pages)[1].is_painted());
    const auto on_sheet = tk.call({v->canvas, "find", "withtag", "pending1"}).as_strings();
    ASSERT_EQ(on_sheet.size(), 1u);
    EXPECT_EQ(tk.call({v->canvas, "itemcget", on_sheet[0], "-text"}).str(), "Laying out\u2026");
    for (const auto& text : pending_texts(*v)) EXPECT_EQ(text, "Laying out\u2026");
    shot("viewer-laying-out");
    // Two slow figures later the window has gone on answering all along.
    ASSERT_TRUE(test_support::wait_until(tk, "two slow figures drawn", [&] {
        return renderer.calls.load() > before + 2;
    }, 60000));
    std::printf("longest wait of the window: %.0f ms\n", ticker.longest_ms());
    EXPECT_LT(ticker.longest_ms(), pause_ms / 2.0);
    // Once everything is painted again every sheet shows its photo and no
    // sheet is left saying "Laying out…".
    renderer.pause.store(0);
    ASSERT_TRUE(test_support::wait_until(tk, "every page shown again", [&] {
        return v->converted_pages() == static_cast<int>(v->pages->size());
    }, 120000));
    EXPECT_TRUE(shows_photo(*v, last));
    EXPECT_TRUE(pending_texts(*v).empty());
}

TEST_F(ViewerWorkersTest, ShutdownDuringASlowPageStopsItWithinTheFigureAndJoins) {
    // A page of four small figures of 1 s each: longer than the
    // shutdown's 3 s, so the worker must stop inside the page.
    constexpr int SKETCHES = 4;
    const auto pages = std::make_shared<const std::vector<pl::Page>>(
        pl::detail::layout_with(host.doc_, 1.0, {}, [] {
            std::vector<pl::Unit> units(1);
            for (int k = 0; k < SKETCHES; ++k) units[0].push_back(std::make_unique<Sketch>());
            return units;
        }));
    ASSERT_EQ(pages->size(), 2u);
    renderer.pause.store(1000);
    auto gen = std::make_shared<std::atomic<int>>(1);
    auto finished = std::make_shared<std::atomic<bool>>(false);
    sv::start_paint_worker(pages, {1}, gen, 1, finished);
    ASSERT_TRUE(test_support::pump_until(tk, [&] { return renderer.calls.load() > 0; }, 60000));
    EXPECT_TRUE(ui_tk::shutdown_layout_workers(std::chrono::seconds(3)));
    EXPECT_EQ(sv::running_workers(), 0);
    EXPECT_TRUE(finished->load());
    EXPECT_LT(renderer.calls.load(), SKETCHES);
    EXPECT_FALSE((*pages)[1].is_painted());
    // After a complete shutdown workers start again, and the page stopped
    // half-way is painted whole when asked for.
    renderer.pause.store(0);
    EXPECT_EQ(figures_on(*(*pages)[1].painted()), SKETCHES);
    EXPECT_TRUE(sv::start_output_worker([] {}));
}

TEST_F(ViewerWorkersTest, AThreadThatCannotStartIsNotCountedAndFailsTheLayout) {
    sv::set_thread_starter([](std::function<void()>) -> std::thread {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again), "no thread");
    });
    bool ran = false;
    EXPECT_FALSE(sv::start_output_worker([&ran] { ran = true; }));
    EXPECT_EQ(sv::running_workers(), 0);
    // The viewer tells the layout failed instead of preparing for ever.
    auto v = ui_tk::show(host, tk.root());
    ASSERT_TRUE(test_support::wait_until(tk, "the failure shown", [&] {
        const auto items = tk.call({v->canvas, "find", "all"}).as_strings();
        return std::any_of(items.begin(), items.end(), [&](const std::string& item) {
            return tk.call({v->canvas, "type", item}).str() == "text" &&
                   tk.call({v->canvas, "itemcget", item, "-text"}).str() == "The solution pages could not be prepared.";
        });
    }));
    EXPECT_FALSE(v->busy);
    EXPECT_EQ(sv::running_workers(), 0);
    // Nothing is waited for at exit.
    const auto start = Clock::now();
    EXPECT_TRUE(ui_tk::shutdown_layout_workers(std::chrono::seconds(5)));
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(4));
    EXPECT_FALSE(ran);
}

TEST_F(ViewerWorkersTest, TheFirstPagesShowWhileTheRestIsLaidOutThenGiveWayToTheFinalOnes) {
    // The pages of the document laid out at once, to compare with.
    const auto whole = pl::layout(host.doc_, sv::BASE_SCALE);
    ASSERT_GT(whole.size(), 6u);
    // The photo of sheet k against page `page` at the sheet's size, over
    // the right half of the footer, where "Page n of N" is written.
    const auto footer_shows = [&](const ui_tk::SolutionViewer& v, std::size_t k, const pl::Page& page) {
        const auto items = tk.call({v.canvas, "find", "withtag", "page"}).as_strings();
        if (2 * k + 1 >= items.size()) return false;
        const std::string photo = tk.call({v.canvas, "itemcget", items[2 * k + 1], "-image"}).str();
        if (photo.empty()) return false;
        const sv::Size size = sv::page_size(page.image.width(), page.image.height(), v.zoom);
        const pl::Image image = page.image.decode();
        const pl::Image sheet = image.width() == size.w && image.height() == size.h
                                    ? image
                                    : platform::gfx::resize_lanczos3(image, size.w, size.h);
        const double f = sv::BASE_SCALE * v.zoom;
        for (int y = static_cast<int>(995 * f); y < static_cast<int>(1025 * f); ++y)
            for (int x = static_cast<int>(408 * f); x < static_cast<int>(720 * f); ++x) {
                const auto rgb = tk.call({photo, "get", x, y}).as_ints();
                const platform::gfx::Rgb8 want = sheet.at(x, y);
                if (rgb.size() < 3 || rgb[0] != want.r || rgb[1] != want.g || rgb[2] != want.b) return false;
            }
        return true;
    };

    // (The first content page is there after 5 of the 69 pauses; the
    // layout waits at the 20th until the early pages have been looked at.)
    SlowUnits slow(60);
    slow.hold(20);
    const auto start = Clock::now();
    auto v = ui_tk::show(host, tk.root());
    ASSERT_TRUE(test_support::wait_until(tk, "the first content page shown", [&] {
        return v->pages && v->pages->size() > 1 && shows_photo(*v, 0) && shows_photo(*v, 1);
    }, 60000));
    std::printf("first content page shown after %.0f ms, %d of %d pauses\n",
                std::chrono::duration<double, std::milli>(Clock::now() - start).count(), slow.measured.load(), slow.pauses.load());
    // The rest is still being laid out: the pages shown so far are the
    // first ones, their footers without the total.
    EXPECT_TRUE(v->busy);
    EXPECT_LT(v->pages->size(), whole.size());
    EXPECT_LT(slow.measured.load(), slow.pauses.load());
    EXPECT_FALSE(footer_shows(*v, 1, whole[1]));
    EXPECT_EQ(tk.call({v->page_label_widget, "cget", "-text"}).str(), "Cover page");
    // Down to the foot of the first content page: its number without a
    // total, on the toolbar too.
    const auto to_footer = [&] {
        const auto region = tk.call({v->canvas, "cget", "-scrollregion"}).as_doubles();
        ASSERT_EQ(region.size(), 4u);
        const double foot = v->page_offsets[1].y + sv::page_size(whole[1].image.width(), whole[1].image.height(), v->zoom).h;
        tk.call({v->canvas, "yview", "moveto", (foot - 500) / region[3]});
        tk.update();
    };
    to_footer();
    EXPECT_EQ(tk.call({v->page_label_widget, "cget", "-text"}).str(), "Page 1");
    shot("viewer-first-pages-early");

    // More pages come while the layout runs, then the final ones: the
    // same as the document laid out at once.
    slow.release();
    ASSERT_TRUE(test_support::wait_until(tk, "every page laid out", [&] { return !v->busy; }, 120000));
    ASSERT_EQ(v->pages->size(), whole.size());
    for (std::size_t k = 0; k < whole.size(); ++k)
        EXPECT_TRUE((*v->pages)[k].image.decode().same_pixels(whole[k].image.decode())) << k;
    // The sheet of the first content page shows the final page, "of N"
    // in its footer, once a worker has painted it.
    auto last_look = Clock::now();
    ASSERT_TRUE(test_support::wait_until(tk, "the final first content page shown", [&] {
        if (Clock::now() - last_look < std::chrono::milliseconds(100)) return false;
        last_look = Clock::now();
        return footer_shows(*v, 1, whole[1]);
    }, 60000));
    to_footer();
    EXPECT_EQ(tk.call({v->page_label_widget, "cget", "-text"}).str(),
              "Page 1 of " + std::to_string(whole.size() - 1));
    shot("viewer-first-pages-final");
}

// A long layout shows its progress along the viewer's foot, beside a
// Cancel that stops it: the worker ends, the pages laid out so far stay on
// show, the status line says how many, and the toolbar's tools are as when
// idle.
TEST_F(ViewerWorkersTest, ALongLayoutShowsItsProgressAndCancelStopsIt) {
    FrameHost host(tk);
    SlowUnits slow(60);
    auto v = ui_tk::show(host, tk.root());
    const auto progress = [&] { return tk.call({v->layout_note, "cget", "-text"}).str(); };
    const auto tools_shown = [&] { return !tk.call({"winfo", "manager", v->layout_tools}).str().empty(); };
    EXPECT_TRUE(tools_shown());
    ASSERT_TRUE(test_support::wait_until(tk, "two content pages laid out", [&] {
        return v->pages && v->pages->size() > 2 && progress() != sv::layout_progress_text(0) &&
               progress() != sv::layout_progress_text(1);
    }, 60000));
    EXPECT_TRUE(v->busy);
    EXPECT_TRUE(tk.call({"winfo", "ismapped", v->layout_cancel}).as_bool());
    shot("viewer-layout-progress");
    tk.call({v->layout_cancel, "invoke"});
    EXPECT_FALSE(v->busy);
    EXPECT_FALSE(tools_shown());
    EXPECT_EQ(tk.call({v->export_btns.front(), "cget", "-state"}).str(), "normal");
    EXPECT_TRUE(host.status.starts_with("Layout stopped: ")) << host.status;
    EXPECT_TRUE(host.status.ends_with(" pages laid out.")) << host.status;
    const std::size_t shown = v->pages->size();
    ASSERT_TRUE(test_support::wait_until(tk, "the layout's worker to end", [] {
        return !sv::long_work_running();
    }, 5000));
    // Far fewer units were measured than the document has: it stopped.
    EXPECT_LT(slow.measured.load(), slow.pauses.load());
    tk.update();
    EXPECT_EQ(v->pages->size(), shown);
    // A change of mode lays the document out again, the tools back on show.
    tk.call({v->mode_box, "set", "Compact"});
    v->change_mode();
    EXPECT_TRUE(v->busy);
    EXPECT_TRUE(tools_shown());
}

// While a layout runs, a viewer in its own window at the size it opens at
// gives each control of its toolbar, and the layout's progress and Cancel,
// at least the room it asks for, even with the longest page label and page
// count of a large frame.  The pages stay where they are as the progress
// goes, and the tabs keep their size (the other tabs' plots and figures
// are not laid out again).
TEST_F(ViewerWorkersTest, WhileALayoutRunsEveryToolbarControlHasItsRoomAtTheDefaultWidth) {
    FrameHost host(tk);
    SlowUnits slow(60);
    auto v = ui_tk::show(host);
    const tk::Widget top(tk.call({"winfo", "toplevel", v->frame}).str());
    ASSERT_TRUE(test_support::wait_for_size(tk, v->toolbar, 1000, 20));
    ASSERT_TRUE(test_support::wait_until(tk, "the first pages shown while the layout runs", [&] {
        return v->busy && v->pages && v->pages->size() >= 2;
    }, 60000));
    // A large frame's counts (the poll and the page label write these
    // again at their next turns; the check below comes first).
    tk.call({v->layout_note, "configure", "-text", sv::layout_progress_text(2999)});
    tk.call({v->page_label_widget, "configure", "-text", sv::page_label(2998, 3000)});
    tk.call({"update", "idletasks"});
    EXPECT_EQ(tk.call({"winfo", "width", top}).as_int(), 1200);
    ASSERT_TRUE(tk.call({"winfo", "ismapped", v->layout_cancel}).as_bool());
    std::vector<tk::Widget> controls{v->mode_box, v->layout_note, v->layout_cancel, v->print_btn, v->page_label_widget};
    for (const auto& b : v->export_btns) controls.push_back(b);
    for (const std::string& c : tk.call({"winfo", "children", v->page_tools}).as_strings()) controls.emplace_back(c);
    for (const tk::Widget& c : controls) {
        const long long given = tk.call({"winfo", "width", c}).as_int();
        const long long asked = tk.call({"winfo", "reqwidth", c}).as_int();
        EXPECT_TRUE(tk.call({"winfo", "ismapped", c}).as_bool()) << c.path();
        EXPECT_GE(given, asked) << c.path() << " (" << tk.call({"winfo", "class", c}).str() << ") is squeezed";
    }
    tk.call({"raise", top});
    shot("viewer-toolbar-busy");
    const long long canvas_top = tk.call({"winfo", "rooty", v->canvas}).as_int();
    const long long tabs_height = tk.call({"winfo", "height", v->book}).as_int();
    tk.call({v->layout_cancel, "invoke"});
    tk.call({"update", "idletasks"});
    EXPECT_TRUE(tk.call({"winfo", "manager", v->layout_tools}).str().empty());
    EXPECT_EQ(tk.call({"winfo", "rooty", v->canvas}).as_int(), canvas_top);
    EXPECT_EQ(tk.call({"winfo", "height", v->book}).as_int(), tabs_height);
    tk.call({"destroy", top});
}

TEST_F(ViewerWorkersTest, TheQuizTabShowsItsFirstPagesWhileTheRestIsLaidOut) {
    utils::preferences::update("export", core::Value::Map{{"quiz_solution", core::Value(true)}});
    const auto quiz_doc = std::make_shared<const solution::schema::SolutionDocument>(
        solution::quiz::quiz_document(*host.doc_));
    const auto whole = pl::layout(quiz_doc, sv::BASE_SCALE);
    ASSERT_GT(whole.size(), 4u);
    // The sheets on the quiz canvas: a white rectangle and a photo per page.
    const auto sheets = [&](const ui_tk::SolutionViewer& v) {
        return tk.call({v.quiz_canvas, "find", "withtag", "all"}).as_list().size() / 2;
    };

    SlowUnits slow(60);
    auto v = ui_tk::show(host, tk.root());
    ASSERT_TRUE(v->quiz_tab_shown);
    tk.call({v->book, "select", v->quiz});
    tk.update();
    // The cover and the first content page show while the rest of the
    // quiz is still being laid out, painted before they are handed over.
    ASSERT_TRUE(test_support::wait_until(tk, "the quiz's first pages shown", [&] {
        return v->quiz_pages && v->quiz_pages->size() >= 2 && sheets(*v) == v->quiz_pages->size();
    }, 120000));
    EXPECT_FALSE(v->quiz_laid_out);
    EXPECT_LT(v->quiz_pages->size(), whole.size());
    for (std::size_t k = 0; k < sv::FIRST_PAINTED_PAGES; ++k) EXPECT_TRUE((*v->quiz_pages)[k].is_painted()) << k;
    shot("viewer-quiz-first-pages");
    // Then every page.
    ASSERT_TRUE(test_support::wait_until(tk, "the whole quiz shown", [&] {
        return v->quiz_laid_out && sheets(*v) == v->quiz_pages->size();
    }, 120000));
    ASSERT_EQ(v->quiz_pages->size(), whole.size());
    // Only the pages near the view get photos, one an event; the last page
    // gets its photo once the view is scrolled down to it.  The pages
    // painted for their photos are not kept painted (a long quiz scrolled
    // through would hold every page): only the first ones stay.
    const auto last_image = [&] {
        const auto items = tk.call({v->quiz_canvas, "find", "withtag", "all"}).as_strings();
        return tk.call({v->quiz_canvas, "itemcget", tk::Obj(items.back()), "-image"}).str();
    };
    const auto painted = [&] {
        std::size_t n = 0;
        for (const pl::Page& p : *v->quiz_pages) n += p.is_painted() ? 1 : 0;
        return n;
    };
    ASSERT_TRUE(test_support::wait_until(
        tk, "the pages near the view converted",
        [&] { return v->quiz_converted_pages() > 0 && !v->quiz_converting(); }, 60000));
    EXPECT_LT(std::size_t(v->quiz_converted_pages()), whole.size());
    EXPECT_LE(painted(), sv::FIRST_PAINTED_PAGES);
    EXPECT_EQ(last_image(), "");
    tk.call({v->quiz_canvas, "yview", "moveto", 1.0});
    ASSERT_TRUE(test_support::wait_until(tk, "the last page converted", [&] { return !last_image().empty(); }, 60000));
    EXPECT_LE(painted(), sv::FIRST_PAINTED_PAGES);
    // Every page the same as the quiz laid out at once.
    for (std::size_t k = 0; k < whole.size(); ++k)
        EXPECT_TRUE((*v->quiz_pages)[k].image.decode().same_pixels(whole[k].image.decode())) << k;
}

namespace {

// Records the thread of every call of one of the viewer's decode hooks
// (by default the Detailed solution's); while `hold` is set the calls wait
// (up to 20 s) until it is cleared, and so do those numbered below
// `hold_below` (counting from 0).
struct DecodeWatch {
    using Setter = void (*)(std::function<void()>);
    explicit DecodeWatch(Setter set = sv::set_page_decode_observer) : set_(set) {
        set_([this] {
            std::size_t index;
            {
                std::lock_guard lock(mutex);
                index = threads.size();
                threads.push_back(std::this_thread::get_id());
            }
            const auto until = Clock::now() + std::chrono::seconds(20);
            while ((hold.load() || index < hold_below.load()) && Clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        });
    }
    ~DecodeWatch() { set_({}); }
    DecodeWatch(const DecodeWatch&) = delete;
    DecodeWatch& operator=(const DecodeWatch&) = delete;
    std::size_t count() {
        std::lock_guard lock(mutex);
        return threads.size();
    }
    // Whether every call so far came from a thread other than this one.
    bool all_off_this_thread() {
        std::lock_guard lock(mutex);
        return std::none_of(threads.begin(), threads.end(),
                            [](const std::thread::id& id) { return id == std::this_thread::get_id(); });
    }
    std::mutex mutex;
    std::vector<std::thread::id> threads;
    std::atomic<bool> hold{false};
    std::atomic<std::size_t> hold_below{0};

private:
    Setter set_;
};

// Sheet k's rectangle and the photo on it ("" when none).
std::pair<std::vector<double>, std::string> sheet(tk::Interp& tk, const ui_tk::SolutionViewer& v, std::size_t k) {
    const auto items = tk.call({v.canvas, "find", "withtag", "page"}).as_strings();
    if (2 * k + 1 >= items.size()) return {};
    return {tk.call({v.canvas, "coords", items[2 * k]}).as_doubles(),
            tk.call({v.canvas, "itemcget", items[2 * k + 1], "-image"}).str()};
}

}  // namespace

TEST_F(ViewerWorkersTest, PagesAreDecodedAndResampledOffTheWindowThreadWithTheirOwnPixels) {
    DecodeWatch watch;
    auto v = ui_tk::show(host, tk.root());
    ASSERT_TRUE(test_support::wait_until(tk, "every page converted", [&] {
        return v->pages && !v->pages->empty() && v->converted_pages() == static_cast<int>(v->pages->size());
    }, 120000));
    {
        std::lock_guard lock(watch.mutex);
        ASSERT_GE(watch.threads.size(), v->pages->size());
        for (const auto& id : watch.threads) EXPECT_NE(id, std::this_thread::get_id());
    }
    // The photo of the first content page holds its page's pixels at the
    // sheet's size: the page resampled, row for row, in its own colours.
    const auto [rect, photo] = sheet(tk, *v, 1);
    ASSERT_EQ(rect.size(), 4u);
    ASSERT_FALSE(photo.empty());
    const int w = static_cast<int>(std::lround(rect[2] - rect[0]));
    const int h = static_cast<int>(std::lround(rect[3] - rect[1]));
    EXPECT_EQ(tk.call({"image", "width", photo}).as_int(), w);
    EXPECT_EQ(tk.call({"image", "height", photo}).as_int(), h);
    const pl::Image page = (*v->pages)[1].image.decode();
    const pl::Image want = page.width() == w && page.height() == h ? page : platform::gfx::resize_lanczos3(page, w, h);
    int differing = 0;
    for (int y = 0; y < h; y += 37)
        for (int x = 0; x < w; x += 29) {
            const auto got = tk.call({photo, "get", x, y}).as_ints();
            const std::uint32_t px = want.words()[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + x];
            if (got.size() != 3 || got[0] != int((px >> 16) & 255) || got[1] != int((px >> 8) & 255) ||
                got[2] != int(px & 255))
                ++differing;
        }
    EXPECT_EQ(differing, 0);
}

TEST_F(ViewerWorkersTest, AConversionOvertakenByAZoomIsDroppedAndTheSheetSaysLayingOutMeanwhile) {
    DecodeWatch watch;
    auto v = ui_tk::show(host, tk.root());
    ASSERT_TRUE(test_support::wait_until(tk, "every page converted", [&] {
        return v->pages && !v->pages->empty() && v->converted_pages() == static_cast<int>(v->pages->size());
    }, 120000));
    // The conversions at 100 % are held on their workers; the window goes
    // on answering and the sheets in view say "Laying out…".
    watch.hold.store(true);
    const std::size_t before = watch.count();
    v->set_zoom(1.0);
    v->flush_zoom();
    Ticker ticker(tk);
    ASSERT_TRUE(test_support::wait_until(tk, "a conversion held", [&] { return watch.count() > before; }, 60000));
    ASSERT_TRUE(test_support::pump_until(tk, [&] { return ticker.longest_ms() > 0.0; }, 10000));
    EXPECT_EQ(v->converted_pages(), 0);
    EXPECT_FALSE(pending_texts(*v).empty());
    for (const auto& text : pending_texts(*v)) EXPECT_EQ(text, "Laying out\u2026");
    // A newer zoom overtakes them: what they made is never shown.
    v->set_zoom(0.5);
    v->flush_zoom();
    watch.hold.store(false);
    ASSERT_TRUE(test_support::wait_until(tk, "every page converted again", [&] {
        return v->converted_pages() == static_cast<int>(v->pages->size());
    }, 120000));
    for (std::size_t k = 0; k < v->pages->size(); ++k) {
        const auto [rect, photo] = sheet(tk, *v, k);
        ASSERT_EQ(rect.size(), 4u);
        ASSERT_FALSE(photo.empty()) << "sheet " << k;
        EXPECT_EQ(tk.call({"image", "width", photo}).as_int(), std::lround(rect[2] - rect[0])) << "sheet " << k;
        EXPECT_EQ(tk.call({"image", "height", photo}).as_int(), std::lround(rect[3] - rect[1])) << "sheet " << k;
    }
    EXPECT_TRUE(pending_texts(*v).empty());
    EXPECT_LT(ticker.longest_ms(), 5000.0);

    // Closed while a conversion is held: the conversion ends unused.
    watch.hold.store(true);
    const std::size_t again = watch.count();
    v->set_zoom(1.0);
    v->flush_zoom();
    ASSERT_TRUE(test_support::wait_until(tk, "a conversion held", [&] { return watch.count() > again; }, 60000));
    tk.call({"destroy", v->frame});
    EXPECT_FALSE(v->alive());
    watch.hold.store(false);
    EXPECT_TRUE(ui_tk::shutdown_layout_workers(std::chrono::seconds(30)));
    v.reset();
    tk.update();
}

namespace {

// The sheets of the quiz canvas: per page its rectangle and the photo on
// it ("" when none).
std::vector<std::pair<std::vector<double>, std::string>> quiz_sheets(tk::Interp& tk, const ui_tk::SolutionViewer& v) {
    std::vector<std::pair<std::vector<double>, std::string>> out;
    const auto items = tk.call({v.quiz_canvas, "find", "all"}).as_strings();
    for (std::size_t k = 0; k + 1 < items.size(); k += 2)
        out.emplace_back(tk.call({v.quiz_canvas, "coords", items[k]}).as_doubles(),
                         tk.call({v.quiz_canvas, "itemcget", items[k + 1], "-image"}).str());
    return out;
}

// Whether every photo on the quiz canvas has its sheet's size.
bool quiz_photos_fit(tk::Interp& tk, const ui_tk::SolutionViewer& v) {
    for (const auto& [rect, photo] : quiz_sheets(tk, v)) {
        if (photo.empty()) continue;
        if (rect.size() != 4 || tk.call({"image", "width", photo}).as_int() != std::lround(rect[2] - rect[0]) ||
            tk.call({"image", "height", photo}).as_int() != std::lround(rect[3] - rect[1]))
            return false;
    }
    return true;
}

// How many samples (every 29th column of every 37th row) of `photo`
// differ from `page` resampled to the photo's w × h.
int differing_samples(tk::Interp& tk, const std::string& photo, const pl::Image& page, int w, int h) {
    const pl::Image want = page.width() == w && page.height() == h ? page : platform::gfx::resize_lanczos3(page, w, h);
    int differing = 0;
    for (int y = 0; y < h; y += 37)
        for (int x = 0; x < w; x += 29) {
            const auto got = tk.call({photo, "get", x, y}).as_ints();
            const platform::gfx::Rgb8 px = want.at(x, y);
            if (got.size() != 3 || got[0] != px.r || got[1] != px.g || got[2] != px.b) ++differing;
        }
    return differing;
}

}  // namespace

// The quiz-type solution's pages are decoded and resampled on display
// workers too: held there, the window goes on answering and the sheets
// wait; a conversion made for the width the quiz had before a resize is
// dropped, and every photo shown has its sheet's size and its page's
// pixels.
TEST_F(ViewerWorkersTest, QuizPagesAreDecodedOffTheWindowThreadAndThoseForAnOldWidthAreDropped) {
    utils::preferences::update("export", core::Value::Map{{"quiz_solution", core::Value(true)}});
    DecodeWatch watch(sv::set_quiz_decode_observer);
    auto v = ui_tk::show(host, tk.root());
    tk.call({v->book, "select", v->quiz});
    ASSERT_TRUE(test_support::wait_until(tk, "the quiz's pages near the view converted", [&] {
        return v->quiz_laid_out && v->quiz_converted_pages() > 0 && !v->quiz_converting();
    }, 120000));
    EXPECT_GE(watch.count(), std::size_t(v->quiz_converted_pages()));
    EXPECT_TRUE(watch.all_off_this_thread());
    // The first sheet's photo: its page resampled to the sheet, row for row.
    {
        const auto sheets = quiz_sheets(tk, *v);
        ASSERT_FALSE(sheets.empty());
        const auto& [rect, photo] = sheets.front();
        ASSERT_EQ(rect.size(), 4u);
        ASSERT_FALSE(photo.empty());
        const int w = static_cast<int>(std::lround(rect[2] - rect[0]));
        const int h = static_cast<int>(std::lround(rect[3] - rect[1]));
        EXPECT_EQ(differing_samples(tk, photo, v->quiz_pages->front().image.decode(), w, h), 0);
    }

    // Narrower: the sheets change size and their conversions are held.
    watch.hold.store(true);
    const std::size_t before = watch.count();
    Ticker ticker(tk);
    ASSERT_TRUE(test_support::resize_window(tk, tk.root(), 900, 820));
    ASSERT_TRUE(test_support::wait_until(tk, "a quiz conversion held", [&] { return watch.count() > before; }, 60000));
    ASSERT_TRUE(test_support::pump_until(tk, [&] { return ticker.longest_ms() > 0.0; }, 10000));
    EXPECT_TRUE(quiz_photos_fit(tk, *v));
    // Narrower again before they are through: theirs are never shown.
    ASSERT_TRUE(test_support::resize_window(tk, tk.root(), 700, 820));
    watch.hold.store(false);
    ASSERT_TRUE(test_support::wait_until(tk, "the quiz converted again", [&] {
        return v->quiz_converted_pages() > 0 && !v->quiz_converting();
    }, 60000));
    EXPECT_TRUE(quiz_photos_fit(tk, *v));
    EXPECT_TRUE(watch.all_off_this_thread());
    EXPECT_LT(ticker.longest_ms(), 5000.0);
}

namespace {

// Draws every figure filled with one colour whose red falls by one for
// each highlighted element: a figure drawn with more elements highlighted
// (a hover) is darker than the same figure on its page.
pl::Image keyed_fill(const core::Value&, int w, int h, double s, const std::vector<std::string>& highlights) {
    const auto red = static_cast<std::uint8_t>(200 - std::min<std::size_t>(highlights.size(), 150));
    return pl::Image(std::max(1, static_cast<int>(w * s)), std::max(1, static_cast<int>(h * s)), {red, 220, 240});
}

}  // namespace

// The hover highlight is drawn on a display worker: the hovered state
// changes at once, the window goes on answering while the figure is drawn,
// the photo then shows the figure with the equation's elements added, and
// leaving puts the page back.  A highlight overtaken by leaving before it
// is through is never shown.
TEST_F(ViewerWorkersTest, AHoverHighlightIsDrawnOffTheWindowThreadAndLeavingPutsThePageBack) {
    pl::set_figure_renderer(keyed_fill);
    DecodeWatch watch(sv::set_highlight_observer);
    // A simply supported beam solved by equilibrium: its free body figure
    // shares a page with the equations that name its forces.
    test_support::SolvedViewerHost beam(tk, test_support::simple_beam(), "classical_equilibrium");
    auto v = ui_tk::show(beam, tk.root());
    ASSERT_TRUE(test_support::wait_until(tk, "every page converted", [&] {
        return v->pages && !v->busy && !v->pages->empty() &&
               v->converted_pages() == static_cast<int>(v->pages->size());
    }, 120000));
    // An equation with elements to highlight and the figure nearest it on
    // its page, the one the highlight is drawn on.
    std::size_t on = 0;
    std::optional<pl::Region> eq, fig;
    for (std::size_t k = 0; k < v->pages->size() && !eq; ++k) {
        const auto painted = (*v->pages)[k].painted();
        for (const pl::Region& r : painted->regions) {
            if (r.kind != "equation" || r.highlights.empty()) continue;
            const double centre = (r.bbox[1] + r.bbox[3]) / 2;
            for (const pl::Region& f : painted->regions)
                if (f.kind == "figure" && f.figure &&
                    (!fig || std::abs((f.bbox[1] + f.bbox[3]) / 2 - centre) <
                                 std::abs((fig->bbox[1] + fig->bbox[3]) / 2 - centre)))
                    fig = f;
            if (fig) {
                eq = r;
                on = k;
                break;
            }
        }
    }
    ASSERT_TRUE(eq && fig) << "no page holds a figure and an equation that highlights";
    const auto [x, y] = v->page_offsets[on];
    const double cx = x + (eq->bbox[0] + eq->bbox[2]) / 2 * v->zoom;
    const double cy = y + (eq->bbox[1] + eq->bbox[3]) / 2 * v->zoom;
    // The red of the sheet's photo at the figure's centre, and what the
    // page has there without and with the highlight.
    const auto red_at_figure = [&] {
        const auto [rect, photo] = sheet(tk, *v, on);
        if (photo.empty()) return -1;
        const auto rgb = tk.call({photo, "get", static_cast<int>((fig->bbox[0] + fig->bbox[2]) / 2 * v->zoom),
                                  static_cast<int>((fig->bbox[1] + fig->bbox[3]) / 2 * v->zoom)})
                             .as_ints();
        return rgb.size() == 3 ? static_cast<int>(rgb[0]) : -1;
    };
    const int plain = 200 - static_cast<int>(fig->figure->highlights.size());
    const int lit = plain - static_cast<int>(eq->highlights.size());
    ASSERT_NEAR(red_at_figure(), plain, 1);

    // Hovered while the drawing is held on its worker.
    watch.hold.store(true);
    Ticker ticker(tk);
    v->hover_at(cx, cy);
    ASSERT_TRUE(v->highlight_page.has_value());
    EXPECT_EQ(v->highlight_page->first, static_cast<int>(on));
    EXPECT_EQ(v->highlight_page->second, eq->highlights);
    ASSERT_TRUE(test_support::wait_until(tk, "the highlight held", [&] { return watch.count() > 0; }, 60000));
    ASSERT_TRUE(test_support::pump_until(tk, [&] { return ticker.longest_ms() > 0.0; }, 10000));
    EXPECT_NEAR(red_at_figure(), plain, 1);
    watch.hold.store(false);
    ASSERT_TRUE(test_support::wait_until(tk, "the highlight shown", [&] { return std::abs(red_at_figure() - lit) <= 1; },
                                         60000));
    // Leaving: the page as it was, its pixels those of the page itself.
    v->hover_at(-100, -100);
    EXPECT_FALSE(v->highlight_page.has_value());
    ASSERT_TRUE(test_support::wait_until(tk, "the page put back", [&] { return std::abs(red_at_figure() - plain) <= 1; },
                                         60000));
    {
        const auto [rect, photo] = sheet(tk, *v, on);
        ASSERT_EQ(rect.size(), 4u);
        const int w = static_cast<int>(std::lround(rect[2] - rect[0]));
        const int h = static_cast<int>(std::lround(rect[3] - rect[1]));
        EXPECT_EQ(differing_samples(tk, photo, (*v->pages)[on].image.decode(), w, h), 0);
    }

    // Hovered and left again while the highlight is held: once it is
    // through, the page shows without it.
    watch.hold_below.store(watch.count() + 1);
    v->hover_at(cx, cy);
    ASSERT_TRUE(test_support::wait_until(tk, "the highlight held", [&] { return watch.count() >= watch.hold_below.load(); },
                                         60000));
    v->hover_at(-100, -100);
    ASSERT_TRUE(test_support::wait_until(tk, "the page put back", [&] { return v->highlights_under_way() == 1; }, 60000));
    watch.hold_below.store(0);
    ASSERT_TRUE(test_support::wait_until(tk, "the overtaken highlight through", [&] {
        return v->highlights_under_way() == 0;
    }, 60000));
    EXPECT_NEAR(red_at_figure(), plain, 1);
    EXPECT_TRUE(watch.all_off_this_thread());
    EXPECT_LT(ticker.longest_ms(), 5000.0);
}

namespace {

// Where the pages' blocks are freed once `armed`: each unit the viewer's
// layouts take ends in a blank block of no height that records, as it is
// destroyed, the thread it is destroyed on.
struct FreedWatch {
    std::mutex mutex;
    std::vector<std::thread::id> threads;
    std::atomic<bool> armed{false};
    std::atomic<int> layouts{0};
};

class Marker : public pl::Block {
public:
    explicit Marker(std::shared_ptr<FreedWatch> watch) : watch_(std::move(watch)) {}
    ~Marker() override {
        if (!watch_->armed.load()) return;
        std::lock_guard lock(watch_->mutex);
        watch_->threads.push_back(std::this_thread::get_id());
    }
    double height(double) const override { return 0.0; }
    void draw(pl::Page&, double, double, double, const pl::DrawContext*) const override {}

private:
    std::shared_ptr<FreedWatch> watch_;
};

}  // namespace

// Closing the viewer lets go of its pages and the quiz's on another
// thread: the window's last event does not wait while thousands of pages
// of a large frame are freed.
TEST_F(ViewerWorkersTest, ClosingFreesTheDetailedAndQuizPagesOffTheWindowThread) {
    utils::preferences::update("export", core::Value::Map{{"quiz_solution", core::Value(true)}});
    const auto watch = std::make_shared<FreedWatch>();
    sv::set_units_source([watch](const solution::schema::DocumentPtr& doc) {
        std::vector<pl::Unit> out = pl::units(doc, doc->mode);
        for (pl::Unit& u : out) u.push_back(std::make_unique<Marker>(watch));
        watch->layouts.fetch_add(1);
        return out;
    });
    auto v = ui_tk::show(host, tk.root());
    tk.call({v->book, "select", v->quiz});
    ASSERT_TRUE(test_support::wait_until(tk, "both solutions laid out", [&] {
        return !v->busy && v->pages && !v->pages->empty() && v->quiz_laid_out;
    }, 120000));
    // No worker may still hold a page: the pages are the viewer's alone.
    ASSERT_TRUE(ui_tk::shutdown_layout_workers(std::chrono::seconds(60)));
    EXPECT_EQ(watch->layouts.load(), 2);
    // The window closed: its frame, which holds the viewer last, goes.
    const tk::Widget frame = v->frame;
    host.kept.reset();
    v.reset();
    watch->armed.store(true);
    tk.call({"destroy", frame});
    core::parallel::release_pending();
    sv::set_units_source({});
    std::lock_guard lock(watch->mutex);
    EXPECT_FALSE(watch->threads.empty());
    EXPECT_EQ(std::count(watch->threads.begin(), watch->threads.end(), std::this_thread::get_id()), 0)
        << "of " << watch->threads.size() << " blocks freed";
}

namespace {

// A frame's host whose documents of another mode are made on the viewer's
// worker, as the main window's are; each document it hands out records,
// as it is freed, the thread it is freed on.
class MakingHost : public FrameHost {
public:
    MakingHost(tk::Interp& t, std::shared_ptr<FreedWatch> docs) : FrameHost(t), docs_(std::move(docs)) {
        doc_ = watched(doc_);
    }
    std::function<solution::schema::DocumentPtr()> document_maker(std::string_view) override {
        // The maker holds a copy of its own, not the document on show.
        return [this, base = std::make_shared<const solution::schema::SolutionDocument>(*doc_)] {
            return watched(base);
        };
    }
    void adopt_document(std::string_view, const solution::schema::DocumentPtr& doc) override { doc_ = doc; }

private:
    solution::schema::DocumentPtr watched(const solution::schema::DocumentPtr& base) const {
        return solution::schema::DocumentPtr(new solution::schema::SolutionDocument(*base),
                                             [docs = docs_](const solution::schema::SolutionDocument* d) {
                                                 {
                                                     std::lock_guard lock(docs->mutex);
                                                     docs->threads.push_back(std::this_thread::get_id());
                                                 }
                                                 delete d;
                                             });
    }
    std::shared_ptr<FreedWatch> docs_;
};

}  // namespace

// A change of mode lets go of the document and the pages it replaces off
// the window's thread: neither the poll that takes the new document nor the
// next run's start waits while a large frame's solution is freed.
TEST_F(ViewerWorkersTest, AModeChangeFreesTheDocumentAndPagesItReplacesOffTheWindowThread) {
    const auto pages = std::make_shared<FreedWatch>();
    const auto docs = std::make_shared<FreedWatch>();
    sv::set_units_source([pages](const solution::schema::DocumentPtr& doc) {
        std::vector<pl::Unit> out = pl::units(doc, doc->mode);
        for (pl::Unit& u : out) u.push_back(std::make_unique<Marker>(pages));
        return out;
    });
    MakingHost host(tk, docs);
    auto v = ui_tk::show(host, tk.root());
    const auto shown = [&] { return !v->busy && v->pages && !v->pages->empty(); };
    ASSERT_TRUE(test_support::wait_until(tk, "the first layout shown", shown, 120000));
    core::parallel::release_pending();
    pages->armed.store(true);
    // Student → Compact → Student: the first document, then the second,
    // is replaced.
    for (const char* mode : {"Compact", "Student"}) {
        const auto* before = host.doc_.get();  // not held: freed by the viewer
        tk.call({v->mode_box, "set", mode});
        v->change_mode();
        ASSERT_TRUE(v->busy);
        ASSERT_TRUE(test_support::wait_until(tk, std::string("the ") + mode + " layout shown", [&] {
            return shown() && host.doc_.get() != before && v->doc == host.doc_;
        }, 120000));
    }
    ASSERT_TRUE(test_support::wait_until(tk, "the viewer's workers to end", [] { return sv::running_workers() == 0; },
                                         60000));
    core::parallel::release_pending();
    sv::set_units_source({});
    const auto here = std::this_thread::get_id();
    {
        std::lock_guard lock(docs->mutex);
        EXPECT_EQ(docs->threads.size(), 2u);
        EXPECT_EQ(std::count(docs->threads.begin(), docs->threads.end(), here), 0)
            << "of " << docs->threads.size() << " documents freed";
    }
    std::lock_guard lock(pages->mutex);
    EXPECT_FALSE(pages->threads.empty());
    EXPECT_EQ(std::count(pages->threads.begin(), pages->threads.end(), here), 0)
        << "of " << pages->threads.size() << " blocks freed";
}
