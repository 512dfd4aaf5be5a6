// A document figure's larger sizes drawn ahead on spare threads
// (figure_render::TriesAhead) while it is drawn at the size asked: the
// figure is the one drawn with every try made in turn, whether the spare
// threads draw the tries at once, never begin them before the drawing
// ends (they then find them given up, and draw nothing), or are not
// there.  Checked on the crowded figures of a 5 × 5 frame, whole (the
// structure, which grows twice and is brought back from a larger canvas)
// and in parts (a moment diagram's, brought back), painted and counted.
#include "ui_tk/figure_render.hpp"

#include "app/commands.hpp"
#include "platform/gfx/rgb_image.hpp"
#include "solution/schema.hpp"
#include "support/document_figures.hpp"
#include "support/structures.hpp"
#include "support/worked_solutions.hpp"
#include "ui_tk/paged_layout.hpp"
#include "ui_tk/paged_layout_figures.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fr = ui_tk::figure_render;
namespace pl = ui_tk::paged_layout;
namespace sch = solution::schema;

// Spare threads that draw each try as soon as it is offered (`at_once`),
// or keep every try till they go, then run them all: by then the drawing
// that offered them has ended.
class TestSpare : public fr::SpareThreads {
public:
    explicit TestSpare(bool at_once) : at_once_(at_once) {
        if (at_once_)
            for (int k = 0; k < 3; ++k) threads_.emplace_back([this] { run(); });
    }
    ~TestSpare() override {
        {
            const std::lock_guard hold(mutex_);
            stopping_ = true;
        }
        offered_cv_.notify_all();
        for (std::thread& t : threads_) t.join();
        for (const auto& job : jobs_) job();
    }
    void offer(std::function<void()> job) override {
        ++offered;
        {
            const std::lock_guard hold(mutex_);
            jobs_.push_back(std::move(job));
        }
        offered_cv_.notify_one();
    }
    std::atomic<int> offered{0};

private:
    void run() {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock hold(mutex_);
                offered_cv_.wait(hold, [this] { return stopping_ || !jobs_.empty(); });
                if (jobs_.empty()) return;
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            job();
        }
    }
    bool at_once_;
    std::mutex mutex_;
    std::condition_variable offered_cv_;
    bool stopping_ = false;
    std::deque<std::function<void()>> jobs_;
    std::vector<std::thread> threads_;
};

// The worked solution of a 5 × 5 frame.
const sch::SolutionDocument& frame_document() {
    static const auto doc = [] {
        return test_support::worked_solution(test_support::storey_frame(5, 5, 3.5, 6.0, 8.0, 15.0));
    }();
    return *doc;
}

// The structure figure and the first two parts of the moment diagram of a
// 5 × 5 frame.
std::vector<std::shared_ptr<const sch::Figure>> crowded_figures() {
    std::vector<std::shared_ptr<const sch::Figure>> out;
    const std::vector<const sch::Figure*> all = test_support::figures_of(frame_document());
    out.emplace_back(std::shared_ptr<void>(), all.front());
    for (const sch::Figure* f : all)
        if (f->kind == "bmd") {
            auto parts = pl::detail::parts_when_parted(std::shared_ptr<const sch::Figure>(std::shared_ptr<void>(), f),
                                                       false);
            for (std::size_t k = 0; k < parts.size() && k < 2; ++k) out.push_back(parts[k]);
            break;
        }
    return out;
}

struct Drawn {
    int w = 0, h = 0;
    std::int64_t left_out = 0;
    platform::gfx::RgbImage image{1, 1};
    std::pair<int, int> size;  // document_size, measured without drawing
};

Drawn drawn(const sch::Figure& figure, double s) {
    const auto [w, h] = pl::FigureBlock::first_size(figure);
    const fr::RenderOptions page{.document = true, .max_width = pl::FIGURE_MAX_W, .max_height = pl::figure_room(h)};
    fr::GrownDrawing laid = fr::layout_grown(figure.scene.value(), w, h, s, figure.highlights, page);
    Drawn out{laid.width, laid.height, laid.left_out, laid.paint(), {}};
    out.size = fr::document_size(figure.scene.value(), w, h, s, figure.highlights, pl::FIGURE_MAX_W, pl::figure_room(h));
    return out;
}

}  // namespace

TEST(TriesAhead, TheFigureIsTheOneDrawnWithEveryTryInTurn) {
    const auto figures = crowded_figures();
    ASSERT_GE(figures.size(), 3u);
    int offered = 0;
    for (const double s : {1.5, 2.0})
        for (std::size_t k = 0; k < figures.size(); ++k) {
            const sch::Figure& figure = *figures[k];
            SCOPED_TRACE(figure.caption + " at " + std::to_string(s));
            const Drawn alone = drawn(figure, s);
            for (const bool at_once : {true, false}) {
                SCOPED_TRACE(at_once ? "tries drawn at once" : "tries begun after the drawing");
                Drawn ahead;
                {
                    TestSpare spare(at_once);
                    {
                        const fr::TriesAhead tries(&spare);
                        ahead = drawn(figure, s);
                    }
                    offered += spare.offered.load();
                }
                EXPECT_EQ(ahead.w, alone.w);
                EXPECT_EQ(ahead.h, alone.h);
                EXPECT_EQ(ahead.left_out, alone.left_out);
                EXPECT_EQ(ahead.size, alone.size);
                EXPECT_TRUE(ahead.image.same_pixels(alone.image));
            }
        }
    // (The structure grows: its larger sizes were handed ahead.)
    EXPECT_GT(offered, 0);
}

// A figure that leaves nothing out at the size asked is drawn there, and
// its larger sizes are not asked for: of them, only its first growth (half
// as large again) is handed ahead while it is drawn, never also the
// largest size the page gives.  (Both were, and the spare threads drew the
// largest for nothing for most of a frame's figures.)
TEST(TriesAhead, AFigureThatFitsHandsAheadOnlyItsFirstGrowth) {
    int fitting = 0;
    for (const sch::Figure* figure : test_support::figures_of(frame_document())) {
        if (figure->kind == "bmd" || figure->kind == "sfd" || figure->kind == "afd") continue;  // (drawn in parts)
        SCOPED_TRACE(figure->caption);
        const auto [w, h] = pl::FigureBlock::first_size(*figure);
        const fr::RenderOptions page{.document = true, .max_width = pl::FIGURE_MAX_W, .max_height = pl::figure_room(h)};
        // (The tries are kept till the drawing ends: it draws every size
        // itself, and the count of those offered is the drawing's alone.)
        TestSpare spare(false);
        fr::GrownDrawing laid;
        {
            const fr::TriesAhead tries(&spare);
            laid = fr::layout_grown(figure->scene.value(), w, h, 1.5, figure->highlights, page);
        }
        if (laid.width != w || laid.height != h || laid.left_out != 0) continue;
        ++fitting;
        EXPECT_LE(spare.offered.load(), 1);
    }
    // (Most of the frame's member figures fit.)
    EXPECT_GT(fitting, 5);
}

// A figure that leaves more labels out than its first growth has room for
// (a 5 × 5 frame's moment diagram drawn whole at the PDF's scale: some
// hundred values) hands the largest size ahead too, drawn beside that
// growth: it is asked for next.
TEST(TriesAhead, AFigureTooCrowdedForItsFirstGrowthHandsAheadTheLargestSize) {
    const sch::Figure* moments = nullptr;
    for (const sch::Figure* figure : test_support::figures_of(frame_document()))
        if (figure->kind == "bmd") moments = figure;
    ASSERT_NE(moments, nullptr);
    const auto [w, h] = pl::FigureBlock::first_size(*moments);
    const fr::RenderOptions page{.document = true, .max_width = pl::FIGURE_MAX_W, .max_height = pl::figure_room(h)};
    TestSpare spare(false);
    fr::GrownDrawing laid;
    {
        const fr::TriesAhead tries(&spare);
        laid = fr::layout_grown(moments->scene.value(), w, h, 2.0, moments->highlights, page);
    }
    ASSERT_GT(laid.left_out, 0);
    EXPECT_GE(spare.offered.load(), 2);
}
