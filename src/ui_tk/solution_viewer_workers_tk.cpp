#include "ui_tk/solution_viewer_parts.hpp"

#include <condition_variable>
#include <functional>
#include <list>
#include <stdexcept>
#include <thread>
#include <utility>

#include "core/numtext.hpp"
#include "core/parallel.hpp"
#include "mathtex/fonts.hpp"
#include "utils/applog.hpp"

namespace ui_tk {

namespace tk = platform::tk;
namespace sv = solution_viewer;
namespace pl = paged_layout;

using viewer_parts::highlight_observer;
using viewer_parts::let_go;
using viewer_parts::page_count;
using viewer_parts::page_decode_observer;
using viewer_parts::quiz_decode_observer;

// ---------------------------------------------------------------------------
// Workers

namespace {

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

}  // namespace

namespace viewer_parts {

void let_go(sv::PagesPtr& pages) { core::parallel::release_later(std::exchange(pages, nullptr)); }

void let_go(solution::schema::DocumentPtr& doc) {
    if (!doc) return;
    launch_worker([held = std::exchange(doc, nullptr)]() mutable { held.reset(); }, false);
}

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

std::string page_count(int pages) {
    return core::num::integer(pages) + (pages == 1 ? " page" : " pages");
}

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

}  // namespace viewer_parts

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
            opts.work = [state](std::int64_t done, std::int64_t total) {
                state->work.store(total > 0 ? static_cast<int>(10000 * std::clamp<std::int64_t>(done, 0, total) / total)
                                            : 0);
            };
            // The first `painted_pages` early pages are painted here too (what
            // shows first); the others when they come near the view.
            if (state->early_pages)
                opts.early_page = [state, cancelled = opts.cancelled, painted_pages,
                                   handed = std::size_t{0}](const pl::Page& page) mutable {
                    if (state->paint_early && handed++ < painted_pages) {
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

}  // namespace ui_tk
