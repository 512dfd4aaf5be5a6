// The work a layout does ahead while it would wait: the pagination reads
// the units after a figure that a helper draws and measures their words,
// the helpers, once they have no figure left to draw, paint the cover
// and the first content page's blocks, and spare threads draw the larger
// sizes the trials and the first figures are likely to try.  The pages
// are those of a layout that does none of it (waiting idle, leaving all
// its painting for later, drawing each try in turn),
// painted once or anew, and the pagination reads on while a figure is
// being drawn.
#include "ui_tk/paged_layout.hpp"
#include "ui_tk/paged_layout_figures.hpp"

#include "layout_documents.hpp"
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
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace pl = ui_tk::paged_layout;
namespace sch = solution::schema;

namespace {

// One of the layout's switches set for a scope (on again after it).
template <void (*set)(bool)>
struct Switched {
    explicit Switched(bool on) { set(on); }
    ~Switched() { set(true); }
    Switched(const Switched&) = delete;
    Switched& operator=(const Switched&) = delete;
};
using ReadsAhead = Switched<pl::detail::set_pagination_reads_ahead>;
using PaintsAhead = Switched<pl::detail::set_first_pages_painted_ahead>;
using TriesAhead = Switched<pl::detail::set_tries_drawn_ahead>;
using TwinsAlike = Switched<pl::detail::set_twins_settled_alike>;

// Each layout lays out a worked solution made anew for it: the trials of
// its figures' wholes are made by that layout, and are under way while it
// reads ahead.  Its documents have figures drawn whole, in parts and tried
// whole (the 5 × 5 frame's diagrams, whose trials the reading ahead does
// not wait for).
using layout_test::Case;
using layout_test::document_of;
using layout_test::figure_cases;

}  // namespace

// At the viewer's scale and the PDF's.
TEST(PaginationReadsAhead, ThePagesAreThoseOfAPaginationThatWaitsIdle) {
    for (const Case& c : figure_cases())
        for (const double s : {1.5, 2.0}) {
            SCOPED_TRACE(c.name + " at " + std::to_string(s));
            const auto model = c.model();
            std::vector<pl::Page> idle;
            {
                const ReadsAhead off(false);
                idle = pl::layout(document_of(model), s);
            }
            const std::vector<pl::Page> reading = pl::layout(document_of(model), s);
            test_support::expect_same_pages(reading, idle);
        }
}

TEST(FirstPagesPaintedAhead, ThePagesAreThoseOfALayoutThatPaintsThemLater) {
    for (const Case& c : figure_cases())
        for (const double s : {1.5, 2.0}) {
            SCOPED_TRACE(c.name + " at " + std::to_string(s));
            const auto model = c.model();
            std::vector<pl::Page> later;
            {
                const PaintsAhead off(false);
                later = pl::layout(document_of(model), s);
            }
            const std::vector<pl::Page> ahead = pl::layout(document_of(model), s);
            ASSERT_GT(ahead.size(), 2u);
            // (Painted anew first: the blocks painted ahead serve one
            // painting, and the next paints them again.)
            for (std::size_t k = 0; k < 2; ++k) {
                const std::optional<pl::Page> fresh = ahead[k].paint_once(), known = later[k].paint_once();
                if (!fresh || !known) continue;
                EXPECT_TRUE(fresh->image.decode().same_pixels(known->image.decode())) << "page " << k + 1;
            }
            test_support::expect_same_pages(ahead, later);
        }
}

// (The trials and the figures the pagination comes to first hand their
// larger sizes to spare threads.)
TEST(TriesDrawnAhead, ThePagesAreThoseOfALayoutThatDrawsEveryTryInTurn) {
    for (const Case& c : figure_cases())
        for (const double s : {1.5, 2.0}) {
            SCOPED_TRACE(c.name + " at " + std::to_string(s));
            const auto model = c.model();
            std::vector<pl::Page> in_turn;
            {
                const TriesAhead off(false);
                in_turn = pl::layout(document_of(model), s);
            }
            const std::vector<pl::Page> ahead = pl::layout(document_of(model), s);
            test_support::expect_same_pages(ahead, in_turn);
        }
}

// Lays `doc` out streamed at 1.5, each figure a helper draws that `holds`
// picks held until the pagination has read the last unit (or five seconds
// have passed): how many were held, and whether one waited out its deadline.
struct HeldLayout {
    std::size_t pages = 0;
    int held = 0;
    bool timed_out = false;
};
HeldLayout layout_holding(const sch::DocumentPtr& doc, const std::function<bool(const sch::Figure&)>& holds) {
    std::mutex mutex;
    std::condition_variable ended_cv;
    bool ended = false;
    std::atomic<int> held{0};
    std::atomic<bool> timed_out{false};
    const std::thread::id layout_thread = std::this_thread::get_id();
    pl::detail::set_figure_drawing_hook([&](const sch::Figure& figure, bool done) {
        if (done || std::this_thread::get_id() == layout_thread || !holds(figure)) return;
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
    return {pages.size(), held.load(), timed_out.load()};
}

// Every figure a helper draws is held until the pagination has read the
// last unit (or a deadline has passed): the pagination, waiting for them,
// reads on to the document's end meanwhile.  (Whichever figures the
// helpers take: on a busy machine the layout may draw the last ones
// itself before a helper comes to them.)
TEST(PaginationReadsAhead, WhileAFigureIsDrawnThePaginationReadsToTheEnd) {
    const sch::DocumentPtr doc = document_of(test_support::storey_frame(1, 1, 3.5, 6.0, 10.0, 10.0));
    ASSERT_TRUE(doc);
    ASSERT_GT(test_support::figures_of(*doc, doc->mode).size(), 2u);
    const HeldLayout laid = layout_holding(doc, [](const sch::Figure&) { return true; });
    EXPECT_GT(laid.pages, 2u);
    EXPECT_GT(laid.held, 0);
    EXPECT_FALSE(laid.timed_out);
}

// A small frame's member figures draw the whole frame with the rest of its
// members faded, each its own member in full: their blocks take the size
// of the first one's, and each page still shows each figure's own member.
// (A gable frame's figures of a few members, a portal's of three, and a
// 3 × 3 frame's, whose faded members run under the labels of the whole.)
TEST(TwinsSettledAlike, ThePagesAreThoseOfALayoutThatDrawsEachFigureForItsSize) {
    const std::vector<Case> cases = {
        {"a portal frame", [] { return test_support::storey_frame(1, 1, 3.5, 6.0, 10.0, 10.0); }},
        {"a 3 x 3 frame", [] { return test_support::storey_frame(3, 3, 3.5, 6.0, 10.0, 10.0); }},
        {"a gable frame", [] { return test_support::gable_frame(); }},
    };
    for (const Case& c : cases)
        for (const double s : {1.5, 2.0}) {
            SCOPED_TRACE(c.name + " at " + std::to_string(s));
            const auto model = c.model();
            const sch::DocumentPtr doc = document_of(model);
            std::size_t members = 0;
            for (const sch::Figure* f : test_support::figures_of(*doc, doc->mode))
                if (f->caption.ends_with(" highlighted.")) ++members;
            ASSERT_GE(members, 3u);
            std::vector<pl::Page> each;
            {
                const TwinsAlike off(false);
                each = pl::layout(document_of(model), s);
            }
            const std::vector<pl::Page> alike = pl::layout(doc, s);
            test_support::expect_same_pages(alike, each);
        }
}

// A layout whose pages wait for the page count (no page handed out early)
// reads ahead from the start: every figure a helper draws is held until
// the pagination has read the last unit (or a deadline has passed), the
// first page's among them.
TEST(PaginationReadsAhead, WhileTheFirstPageWaitsForAFigureThePaginationReadsToTheEnd) {
    for (const Case& c : figure_cases()) {
        SCOPED_TRACE(c.name);
        const sch::DocumentPtr doc = document_of(c.model());
        ASSERT_TRUE(doc);
        const HeldLayout laid = layout_holding(doc, [](const sch::Figure&) { return true; });
        EXPECT_GT(laid.pages, 2u);
        EXPECT_GT(laid.held, 0);
        EXPECT_FALSE(laid.timed_out);
    }
}
