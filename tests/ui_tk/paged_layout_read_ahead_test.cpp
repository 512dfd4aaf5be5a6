// While the pagination waits for a figure that a helper draws, it reads
// the units after it and measures their words: the pages are those of a
// pagination that waits idle, and the pagination reads on while a figure
// is being drawn.
#include "ui_tk/paged_layout.hpp"
#include "ui_tk/paged_layout_figures.hpp"

#include "app/commands.hpp"
#include "support/document_figures.hpp"
#include "support/same_pages.hpp"
#include "support/structures.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace pl = ui_tk::paged_layout;
namespace sch = solution::schema;

namespace {

// The pagination reads ahead, or not, for a scope.
struct ReadsAhead {
    explicit ReadsAhead(bool on) { pl::detail::set_pagination_reads_ahead(on); }
    ~ReadsAhead() { pl::detail::set_pagination_reads_ahead(true); }
    ReadsAhead(const ReadsAhead&) = delete;
    ReadsAhead& operator=(const ReadsAhead&) = delete;
};

// A worked solution of `model`, made anew for each layout: the trials of
// its figures' wholes are made by that layout, and are under way while it
// reads ahead.
sch::DocumentPtr solution_of(const model::structure::StructuralModel& model) {
    const auto run = app::commands::run_analysis(model, "direct_stiffness");
    EXPECT_TRUE(run->ok) << run->message;
    return app::commands::build_solution(model, *run, "student");
}

}  // namespace

// Documents with figures drawn whole, in parts and tried whole (the 5 × 5
// frame's diagrams, whose trials the reading ahead does not wait for), at
// the viewer's scale and the PDF's.
TEST(PaginationReadsAhead, ThePagesAreThoseOfAPaginationThatWaitsIdle) {
    struct Case {
        std::string name;
        std::function<model::structure::StructuralModel()> model;
    };
    const std::vector<Case> cases = {
        {"a portal frame", [] { return test_support::storey_frame(1, 1, 3.5, 6.0, 10.0, 10.0); }},
        {"a 5 x 5 frame", [] { return test_support::storey_frame(5, 5, 3.5, 6.0, 8.0, 15.0); }},
        {"a continuous beam", [] { return test_support::continuous_beam_with_a_couple(); }},
        {"a gable frame", [] { return test_support::gable_frame(); }},
    };
    for (const Case& c : cases)
        for (const double s : {1.5, 2.0}) {
            SCOPED_TRACE(c.name + " at " + std::to_string(s));
            const auto model = c.model();
            std::vector<pl::Page> idle;
            {
                const ReadsAhead off(false);
                idle = pl::layout(solution_of(model), s);
            }
            const std::vector<pl::Page> reading = pl::layout(solution_of(model), s);
            test_support::expect_same_pages(reading, idle);
        }
}

// The document's last figure, drawn by a helper, is held until the
// pagination has read the last unit (or a deadline has passed): the
// pagination, waiting for it past the first content page, reads on to the
// document's end meanwhile.
TEST(PaginationReadsAhead, WhileAFigureIsDrawnThePaginationReadsToTheEnd) {
    const sch::DocumentPtr doc = solution_of(test_support::storey_frame(1, 1, 3.5, 6.0, 10.0, 10.0));
    ASSERT_TRUE(doc);
    const auto figures = test_support::figures_of(*doc, doc->mode);
    ASSERT_GT(figures.size(), 2u);
    const std::string last = figures.back()->caption;
    std::mutex mutex;
    std::condition_variable ended_cv;
    bool ended = false;
    std::atomic<int> held{0};
    std::atomic<bool> timed_out{false};
    const std::thread::id layout_thread = std::this_thread::get_id();
    pl::detail::set_figure_drawing_hook([&](const sch::Figure& figure, bool done) {
        if (done || figure.caption != last || std::this_thread::get_id() == layout_thread) return;
        std::unique_lock hold(mutex);
        if (ended) return;
        ++held;
        if (!ended_cv.wait_for(hold, std::chrono::seconds(5), [&] { return ended; })) timed_out = true;
    });
    struct Unhook {
        ~Unhook() { pl::detail::set_figure_drawing_hook({}); }
    } unhook;
    auto source = std::make_shared<pl::DocumentUnits>(doc, doc->mode);
    const std::vector<pl::Page> pages = pl::detail::layout_streamed(doc, 1.5, {}, [&]() -> std::optional<pl::Unit> {
        std::optional<pl::Unit> u = source->next();
        if (!u) {
            {
                const std::lock_guard hold(mutex);
                ended = true;
            }
            ended_cv.notify_all();
        }
        return u;
    });
    EXPECT_GT(pages.size(), 2u);
    EXPECT_GT(held.load(), 0);
    EXPECT_FALSE(timed_out.load());
}
