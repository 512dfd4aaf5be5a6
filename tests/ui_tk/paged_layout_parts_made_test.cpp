// A large frame's figures drawn in parts have their parts made as the
// layout comes to them, not all before it begins: the layout hands out its
// cover and reports its first work before its own thread has made any
// figure's parts, and makes each figure's parts once.
#include "ui_tk/paged_layout.hpp"
#include "ui_tk/paged_layout_figures.hpp"

#include "app/commands.hpp"
#include "support/document_figures.hpp"
#include "support/same_pages.hpp"
#include "support/structures.hpp"
#include "support/worked_solutions.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace pl = ui_tk::paged_layout;
namespace sch = solution::schema;

namespace {

// A frame of six storeys and eight bays with a load on every beam: its
// free body and diagrams are drawn in parts.
sch::DocumentPtr frame_document() {
    static const sch::DocumentPtr doc = [] {
        return test_support::worked_solution(test_support::storey_frame(6, 8, 3.5, 6.0, 10.0, 10.0, 0.0));
    }();
    return doc;
}

// Each figure parted, on which thread, and whether the cover had been
// handed out (or the first work reported) by then.
struct Parting {
    const sch::Figure* whole;
    std::thread::id thread;
    bool after_cover;
    bool after_first_report;
};
std::mutex partings_mutex;
std::vector<Parting> partings;
std::atomic<bool> cover_handed{false}, first_reported{false};

void record_parting(const sch::Figure& whole) {
    const std::lock_guard hold(partings_mutex);
    partings.push_back({&whole, std::this_thread::get_id(), cover_handed.load(), first_reported.load()});
}

struct PartingRecord {
    PartingRecord() {
        partings.clear();
        cover_handed = false;
        first_reported = false;
        pl::set_parts_made_hook(&record_parting);
    }
    ~PartingRecord() { pl::set_parts_made_hook(nullptr); }
};

}  // namespace

TEST(FigureParts, TheLayoutBeginsBeforeItMakesAnyFiguresPartsAndMakesEachOnce) {
    const sch::DocumentPtr doc = frame_document();
    ASSERT_TRUE(doc);
    // (The figures the pages show, each drawn in parts or whole.)
    const auto shown = test_support::figures_of(*doc, doc->mode);
    const auto in_parts = std::count_if(shown.begin(), shown.end(),
                                        [](const sch::Figure* f) { return pl::figure_part_count(*f) > 1; });
    ASSERT_GT(in_parts, 1);

    const PartingRecord record;
    pl::LayoutOptions options;
    int handed = 0;
    options.early_page = [&](const pl::Page&) {
        if (++handed == 1) cover_handed = true;
    };
    std::int64_t last = -1, total = -1;
    options.work = [&](std::int64_t done, std::int64_t whole) {
        first_reported = true;
        EXPECT_GT(done, last);
        if (total >= 0) { EXPECT_EQ(whole, total); }
        last = done, total = whole;
    };
    const std::thread::id layout_thread = std::this_thread::get_id();
    const std::vector<pl::Page> pages = pl::layout(doc, 1.0, options);
    EXPECT_GT(pages.size(), 10u);
    EXPECT_EQ(last, total);

    const std::lock_guard hold(partings_mutex);
    std::map<const sch::Figure*, int> times;
    for (const Parting& p : partings) {
        ++times[p.whole];
        // (The helpers may part the first figures while the cover is
        // handed out; the layout's own thread parts none before.)
        if (p.thread == layout_thread) {
            EXPECT_TRUE(p.after_cover) << p.whole->caption;
            EXPECT_TRUE(p.after_first_report) << p.whole->caption;
        }
    }
    EXPECT_EQ(static_cast<int>(times.size()), in_parts);
    for (const auto& [whole, n] : times) EXPECT_EQ(n, 1) << whole->caption;
}

// A small frame's diagrams are tried whole before the layout parts them,
// and a layout with no bar draws the figures meanwhile on the threads the
// trials leave idle: its pages are those of a layout with a bar, which
// draws every figure once the trials are made.
TEST(FigureParts, ALayoutWithNoBarGivesThePagesOfALayoutWithOne) {
    const auto model = test_support::storey_frame(5, 5, 3.5, 6.0, 8.0, 15.0);
    const auto run = app::commands::run_analysis(model, "direct_stiffness");
    ASSERT_TRUE(run->ok) << run->message;
    // (A diagram the trial keeps whole, and one it parts.  The trials'
    // answers are kept by figure: each layout below has a document of its
    // own, whose figures it tries.)
    const sch::DocumentPtr probe = app::commands::build_solution(model, *run, "student");
    ASSERT_TRUE(probe);
    const auto shown = test_support::figures_of(*probe, probe->mode);
    const auto tried = [](const sch::Figure* f) { return pl::detail::parts_wanted(*f) > 1; };
    ASSERT_TRUE(std::any_of(shown.begin(), shown.end(),
                            [&](const sch::Figure* f) { return tried(f) && pl::figure_part_count(*f) == 1; }));
    ASSERT_TRUE(std::any_of(shown.begin(), shown.end(),
                            [&](const sch::Figure* f) { return tried(f) && pl::figure_part_count(*f) > 1; }));
    const sch::DocumentPtr doc = app::commands::build_solution(model, *run, "student"),
                           again = app::commands::build_solution(model, *run, "student");
    pl::LayoutOptions with_bar;
    with_bar.work = [](std::int64_t, std::int64_t) {};
    const std::vector<pl::Page> plain = pl::layout(doc, 1.0), barred = pl::layout(again, 1.0, with_bar);
    ASSERT_EQ(plain.size(), barred.size());
    for (std::size_t k = 0; k < plain.size(); ++k) {
        const auto a = plain[k].painted()->image.decode(), b = barred[k].painted()->image.decode();
        ASSERT_EQ(a.width(), b.width()) << "page " << k + 1;
        ASSERT_EQ(a.height(), b.height()) << "page " << k + 1;
        EXPECT_TRUE(std::equal(a.words(), a.words() + static_cast<std::size_t>(a.width()) * a.height(), b.words()))
            << "page " << k + 1;
        plain[k].unpaint(), barred[k].unpaint();
    }
}

namespace {

// A trial held until the layout has handed out its first content page (or
// a deadline has passed, which the test reports).
std::mutex gate_mutex;
std::condition_variable gate_opened;
bool first_content_page = false;
std::atomic<int> trials_held{0};
std::atomic<bool> trial_timed_out{false};

void hold_trial(const sch::Figure&) {
    ++trials_held;
    std::unique_lock hold(gate_mutex);
    if (!gate_opened.wait_for(hold, std::chrono::seconds(10), [] { return first_content_page; }))
        trial_timed_out = true;
}

struct TrialGate {
    TrialGate() {
        first_content_page = false;
        trials_held = 0;
        trial_timed_out = false;
        pl::set_whole_trial_hook(&hold_trial);
    }
    ~TrialGate() { pl::set_whole_trial_hook(nullptr); }
    static void open() {
        {
            const std::lock_guard hold(gate_mutex);
            first_content_page = true;
        }
        gate_opened.notify_all();
    }
};

}  // namespace

// A small frame's diagrams are tried whole far down its document: its
// first content page, which holds none of them, is handed out while their
// trials are still under way, with the bar the viewer shows and without.
TEST(FigureParts, ASmallFramesFirstPageDoesNotWaitForItsDiagramsTrials) {
    const auto model = test_support::storey_frame(5, 5, 3.5, 6.0, 8.0, 15.0);
    const auto run = app::commands::run_analysis(model, "direct_stiffness");
    ASSERT_TRUE(run->ok) << run->message;
    for (const bool bar : {true, false}) {
        SCOPED_TRACE(bar ? "with a bar" : "without a bar");
        // (A document of its own, whose figures are tried anew.)
        const sch::DocumentPtr doc = app::commands::build_solution(model, *run, "student");
        ASSERT_TRUE(doc);
        const TrialGate gate;
        pl::LayoutOptions options;
        if (bar) options.work = [](std::int64_t, std::int64_t) {};
        int handed = 0;
        options.early_page = [&](const pl::Page&) {
            if (++handed == 2) TrialGate::open();
        };
        const std::vector<pl::Page> pages = pl::layout(doc, 1.0, options);
        EXPECT_GT(pages.size(), 2u);
        EXPECT_GT(trials_held.load(), 0);
        EXPECT_FALSE(trial_timed_out.load());
    }
}

namespace {

// A trial held until a part of its figure has been drawn (or a deadline
// has passed: the layout then goes on as it would).
std::mutex part_mutex;
std::condition_variable part_drawn;
std::vector<std::string> parts_drawn;  // the captions of the parts drawn

bool is_part_of(const std::string& part, const std::string& whole) {
    return part.size() > whole.size() && part.compare(0, whole.size(), whole) == 0;
}

void hold_till_a_part_is_drawn(const sch::Figure& whole) {
    std::unique_lock hold(part_mutex);
    part_drawn.wait_for(hold, std::chrono::seconds(5), [&] {
        return std::any_of(parts_drawn.begin(), parts_drawn.end(),
                           [&](const std::string& part) { return is_part_of(part, whole.caption); });
    });
}

}  // namespace

// A small frame's diagrams tried whole, each trial made only once a part
// of its diagram has been drawn (the helpers, with nothing else to draw,
// draw the parts meanwhile): the pages are those the trials' answers give
// (the same document laid out again, the answers known, draws no part
// before them), the parts are told of for the diagrams drawn in parts
// alone, each once, and the bar moves forward to its whole.
TEST(FigureParts, PartsDrawnWhileTheirTrialIsMadeLeaveThePagesTheTrialGives) {
    const auto model = test_support::storey_frame(5, 5, 3.5, 6.0, 8.0, 15.0);
    const sch::DocumentPtr doc = test_support::worked_solution(model);
    ASSERT_TRUE(doc);
    std::vector<pl::Page> held;
    {
        const PartingRecord record;
        {
            const std::lock_guard hold(part_mutex);
            parts_drawn.clear();
        }
        pl::detail::set_figure_drawing_hook([](const sch::Figure& f, bool done) {
            if (!done) return;
            {
                const std::lock_guard hold(part_mutex);
                parts_drawn.push_back(f.caption);
            }
            part_drawn.notify_all();
        });
        pl::set_whole_trial_hook(&hold_till_a_part_is_drawn);
        pl::LayoutOptions options;
        std::int64_t last = -1, total = -1;
        options.work = [&](std::int64_t done, std::int64_t whole) {
            EXPECT_GT(done, last);
            last = done, total = whole;
        };
        held = pl::layout(doc, 1.0, options);
        pl::set_whole_trial_hook(nullptr);
        pl::detail::set_figure_drawing_hook({});
        EXPECT_EQ(last, total);

        // (The trials' answers are kept now.)
        const auto shown = test_support::figures_of(*doc, doc->mode);
        std::set<const sch::Figure*> in_parts, tried_whole;
        for (const sch::Figure* f : shown) {
            if (pl::figure_part_count(*f) > 1) in_parts.insert(f);
            else if (pl::detail::parts_wanted(*f) > 1) tried_whole.insert(f);
        }
        ASSERT_FALSE(in_parts.empty());
        ASSERT_FALSE(tried_whole.empty());
        const std::lock_guard hold(partings_mutex);
        std::map<const sch::Figure*, int> times;
        for (const Parting& p : partings) ++times[p.whole];
        for (const sch::Figure* f : in_parts) EXPECT_EQ(times[f], 1) << f->caption;
        for (const sch::Figure* f : tried_whole) EXPECT_EQ(times.count(f), 0u) << f->caption;
    }
    const std::vector<pl::Page> known = pl::layout(doc, 1.0);
    test_support::expect_same_pages(held, known);
}

namespace {

// A small frame's diagrams, each drawn whole by a helper while its trial
// is made: each trial held until its whole's drawing has begun, and that
// drawing held at its beginning until the trial has answered (each with a
// deadline), so that every whole is under way when its trial answers.
struct Tried {
    int parts = 1;
    bool began = false;            // its whole's drawing
    bool answered = false;         // its trial, when the drawing went on
    bool ended = false;            // the drawing, after the answer
    bool ended_stopped = false;    // by a stop (an exception on its way)
    bool waited_too_long = false;  // the layout's end waited past its deadline for it
};
std::mutex tried_mutex;
std::condition_variable tried_changed;
std::map<const sch::Figure*, Tried> tried;

bool trial_answered(const sch::Figure& f, int parts) { return !pl::detail::whole_trial_pending(f, parts); }

void hold_till_the_whole_is_drawn(const sch::Figure& f) {
    std::unique_lock hold(tried_mutex);
    const auto at = tried.find(&f);
    if (at == tried.end()) return;
    tried_changed.wait_for(hold, std::chrono::seconds(10), [&] { return at->second.began; });
}

void on_drawing(const sch::Figure& f, bool done) {
    std::unique_lock hold(tried_mutex);
    const auto at = tried.find(&f);
    if (at == tried.end()) return;
    Tried& t = at->second;
    if (!done) {
        if (t.began) return;
        t.began = true;
        tried_changed.notify_all();
        // (Polled: the answer is kept as the trial ends.)
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!trial_answered(f, t.parts) && std::chrono::steady_clock::now() < deadline)
            tried_changed.wait_for(hold, std::chrono::milliseconds(1));
        t.answered = trial_answered(f, t.parts);
        return;
    }
    if (!t.answered || t.ended) return;
    t.ended = true;
    t.ended_stopped = std::uncaught_exceptions() > 0;
    tried_changed.notify_all();
}

}  // namespace

// A small frame's diagram drawn whole while its trial is made stops at its
// next stop point once the trial parts it (its drawing is not used), while
// a whole the trial keeps is drawn to its end; the pages are those of a
// layout that draws no whole it does not use.
TEST(FigureParts, AWholeDrawnWhileItsTrialPartsItStopsThere) {
    const auto model = test_support::storey_frame(5, 5, 3.5, 6.0, 8.0, 15.0);
    const sch::DocumentPtr doc = test_support::worked_solution(model);
    ASSERT_TRUE(doc);
    {
        const std::lock_guard hold(tried_mutex);
        tried.clear();
        for (const sch::Figure* f : test_support::figures_of(*doc, doc->mode))
            if (const int n = pl::detail::parts_wanted(*f); n > 1 && pl::detail::whole_trial_pending(*f, n))
                tried[f].parts = n;
    }
    ASSERT_FALSE(tried.empty());
    pl::detail::set_figure_drawing_hook(&on_drawing);
    pl::set_whole_trial_hook(&hold_till_the_whole_is_drawn);
    pl::LayoutOptions options;
    // (The layout's last word on its pages comes once every figure it
    // uses is settled: a whole whose trial parted it and whose drawing
    // still runs is waited for here, for at most a deadline.)
    options.progress = [](int) {
        std::unique_lock hold(tried_mutex);
        for (auto& [f, t] : tried)
            if (t.answered && !t.ended && trial_answered(*f, t.parts) && !pl::whole_holds_labels(*f, t.parts))
                t.waited_too_long = !tried_changed.wait_for(hold, std::chrono::seconds(10), [&] { return t.ended; });
    };
    const std::vector<pl::Page> held = pl::layout(doc, 1.0, options);
    pl::set_whole_trial_hook(nullptr);
    pl::detail::set_figure_drawing_hook({});

    int parted = 0, kept = 0;
    {
        const std::lock_guard hold(tried_mutex);
        for (const auto& [f, t] : tried) {
            SCOPED_TRACE(f->caption);
            ASSERT_TRUE(t.began);
            ASSERT_TRUE(t.answered);
            EXPECT_TRUE(t.ended);
            EXPECT_FALSE(t.waited_too_long);
            if (pl::figure_part_count(*f) > 1) {
                ++parted;
                EXPECT_TRUE(t.ended_stopped);
            } else {
                ++kept;
                EXPECT_FALSE(t.ended_stopped);
            }
        }
    }
    EXPECT_GT(parted, 0);
    EXPECT_GT(kept, 0);
    const std::vector<pl::Page> known = pl::layout(doc, 1.0);
    test_support::expect_same_pages(held, known);
}

namespace {

// Each trial held until its layout has been cancelled (or a deadline has
// passed, which the test reports).
std::mutex cancel_mutex;
std::condition_variable cancel_asked;
bool layout_cancelled = false;
std::atomic<bool> held_too_long{false};
std::atomic<int> trials_waiting{0};

void hold_till_cancelled(const sch::Figure&) {
    ++trials_waiting;
    std::unique_lock hold(cancel_mutex);
    if (!cancel_asked.wait_for(hold, std::chrono::seconds(10), [] { return layout_cancelled; })) held_too_long = true;
}

}  // namespace

// A small frame's layout cancelled while its diagrams' trials are under
// way: the trials stop with it (their answers are not kept, so a later
// layout tries them anew), and that later layout's pages are the same.
TEST(FigureParts, TrialsUnderWayStopWithTheirCancelledLayout) {
    const auto model = test_support::storey_frame(5, 5, 3.5, 6.0, 8.0, 15.0);
    const auto run = app::commands::run_analysis(model, "direct_stiffness");
    ASSERT_TRUE(run->ok) << run->message;
    const sch::DocumentPtr doc = app::commands::build_solution(model, *run, "student");
    ASSERT_TRUE(doc);
    std::map<const sch::Figure*, int> tried_figures;
    for (const sch::Figure* f : test_support::figures_of(*doc, doc->mode))
        if (const int n = pl::detail::parts_wanted(*f); n > 1 && pl::detail::whole_trial_pending(*f, n))
            tried_figures[f] = n;
    ASSERT_FALSE(tried_figures.empty());
    layout_cancelled = false;
    held_too_long = false;
    trials_waiting = 0;
    pl::set_whole_trial_hook(&hold_till_cancelled);
    // (Cancelled once every trial thread holds a trial, each let go then.)
    const int threads = std::min<int>(static_cast<int>(tried_figures.size()),
                                      static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 12u)));
    pl::LayoutOptions options;
    options.cancelled = [&] {
        if (trials_waiting.load() < threads) return false;
        {
            const std::lock_guard hold(cancel_mutex);
            layout_cancelled = true;
        }
        cancel_asked.notify_all();
        return true;
    };
    EXPECT_THROW(pl::layout(doc, 1.0, options), pl::LayoutCancelled);
    pl::set_whole_trial_hook(nullptr);
    EXPECT_FALSE(held_too_long.load());
    int left = 0;
    for (const auto& [f, n] : tried_figures) left += pl::detail::whole_trial_pending(*f, n) ? 1 : 0;
    EXPECT_GT(left, 0);
    const std::vector<pl::Page> again = pl::layout(doc, 1.0);
    const sch::DocumentPtr fresh = app::commands::build_solution(model, *run, "student");
    test_support::expect_same_pages(again, pl::layout(fresh, 1.0));
}
