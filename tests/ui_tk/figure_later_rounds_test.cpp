// A document figure's size and the labels it leaves out are known before
// the last rounds of its making (a diagram's letters taken off its bands)
// have run: those rounds are left to its painting, or to whoever asks
// first, and the drawing painted is the one the whole chain draws at once.
// Checked on the diagrams of seeded storey frames whose letters the values
// push over the bands: the drawing painted through the rounds left for
// later against the drawing of the chain run whole; the size and labels
// left out given before the rounds began (by layout_grown and by a page's
// figure block); a painting stopped inside the rounds leaves them to the
// next painter, and painters asking at once get one run.
#include "support/structures.hpp"
#include "ui_tk/figure_render_detail.hpp"

#include "app/commands.hpp"
#include "platform/gfx/rgb_image.hpp"
#include "solution/schema.hpp"
#include "solution/scene_keys.hpp"
#include "support/document_figures.hpp"
#include "ui_tk/figure_canvas.hpp"
#include "ui_tk/paged_layout.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fr = ui_tk::figure_render;
namespace dt = ui_tk::figure_render::detail;
namespace pl = ui_tk::paged_layout;
namespace sch = solution::schema;
using platform::gfx::RgbImage;

std::int64_t left_out(const ui_tk::figure_render::RenderContext& c) {
    return c.values_left_out + c.reactions_left_out + c.letters_left_out + c.load_labels_left_out +
           c.forces_left_out;
}

bool same_pixels(const RgbImage& a, const RgbImage& b) {
    return a.width() == b.width() && a.height() == b.height() &&
           std::equal(a.words(), a.words() + static_cast<std::ptrdiff_t>(a.width()) * a.height(), b.words());
}

dt::CanvasFactory recorded() {
    return [](int w, int h) { return std::unique_ptr<ui_tk::figure_render::Canvas>(new ui_tk::figure_render::RecordedCanvas(w, h)); };
}

fr::RenderOptions page_options(int h) {
    return {.document = true, .max_width = pl::FIGURE_MAX_W, .max_height = pl::figure_room(h)};
}

// A diagram figure of a seeded storey frame and the scale it is drawn at,
// whose making leaves rounds for later there.
struct Found {
    std::string name;
    sch::DocumentPtr doc;
    std::shared_ptr<const sch::Figure> figure;
    int w = 0, h = 0;
    double s = 1.0;
};

// Seeded storey frames (three to five bays and storeys, their loads
// varied); of each, the diagram figures that leave rounds for later at the
// viewer's scale and the PDF's, until `most` are found.
const std::vector<Found>& found(std::size_t most = 4) {
    static const std::vector<Found> all = [most] {
        std::vector<Found> out;
        std::mt19937 rng(20270103);
        for (int tries = 0; tries < 6 && out.size() < most; ++tries) {
            const int n = std::uniform_int_distribution<int>(3, 5)(rng);
            const double lateral = std::uniform_real_distribution<double>(5.0, 15.0)(rng);
            const double udl = std::uniform_real_distribution<double>(8.0, 20.0)(rng);
            const auto model = test_support::storey_frame(n, n, 3.5, 6.0, lateral, udl);
            const auto run = app::commands::run_analysis(model, "direct_stiffness");
            if (!run->ok) continue;
            const sch::DocumentPtr doc = app::commands::build_solution(model, *run, "student");
            for (const sch::Figure* f : test_support::figures_of(*doc)) {
                if (f->scene.find(solution::scene_keys::DIAGRAM) == nullptr) continue;
                const auto figure = std::make_shared<const sch::Figure>(*f);
                const auto [w, h] = pl::FigureBlock::first_size(*figure);
                for (const double s : {1.5, 2.0}) {
                    if (out.size() >= most) break;
                    ui_tk::figure_render::RenderContext ctx;
                    dt::LaterRounds later{std::make_shared<const core::Value>(figure->scene.value()), {}};
                    dt::render_on(*later.scene, w, h, s, figure->highlights, recorded(), &ctx, page_options(h),
                                  &later);
                    if (later.rounds)
                        out.push_back({std::to_string(n) + " x " + std::to_string(n) + " frame, " + figure->caption +
                                           (s == 1.5 ? " at scale 1.5" : " at scale 2"),
                                       doc, figure, w, h, s});
                }
            }
        }
        return out;
    }();
    return all;
}

TEST(FigureLaterRounds, SeededFramesHaveDiagramsWhoseLettersAreTakenOffTheirBandsLater) {
    EXPECT_GE(found().size(), 2u) << "diagrams of the seeded frames that leave rounds for later";
}

// The rounds left for later draw what the chain run at once draws: the
// same size, the same labels left out, the same pixels, and layout_grown
// gives its size and labels left out before they have begun.
TEST(FigureLaterRounds, TheDrawingPaintedThroughTheRoundsLeftIsTheOneTheChainDrawsAtOnce) {
    ASSERT_FALSE(found().empty());
    for (const Found& c : found()) {
        SCOPED_TRACE(c.name);
        const core::Value scene = c.figure->scene.value();
        ui_tk::figure_render::RenderContext whole_ctx;
        auto [whole, whole_band] =
            dt::render_on(scene, c.w, c.h, c.s, c.figure->highlights, recorded(), &whole_ctx, page_options(c.h));
        const RgbImage at_once = static_cast<const ui_tk::figure_render::RecordedCanvas&>(*whole).draw();

        ui_tk::figure_render::RenderContext laid_ctx;
        dt::LaterRounds later{std::make_shared<const core::Value>(scene), {}};
        auto [laid, laid_band] = dt::render_on(scene, c.w, c.h, c.s, c.figure->highlights, recorded(), &laid_ctx,
                                               page_options(c.h), &later);
        ASSERT_TRUE(later.rounds);
        EXPECT_EQ(laid_ctx.drawn_width, whole_ctx.drawn_width);
        EXPECT_EQ(laid_ctx.drawn_height, whole_ctx.drawn_height);
        EXPECT_EQ(left_out(laid_ctx), left_out(whole_ctx));
        EXPECT_EQ(left_out(laid_ctx), 0);
        auto better = later.rounds();
        const auto& finished = better ? *better->first : *laid;
        EXPECT_EQ(better ? better->second : laid_band, whole_band);
        EXPECT_TRUE(same_pixels(static_cast<const ui_tk::figure_render::RecordedCanvas&>(finished).draw(), at_once));

        // (layout_grown: its size and labels left out before the rounds.)
        const std::int64_t begun = dt::later_rounds_begun();
        const fr::GrownDrawing grown =
            fr::layout_grown(scene, c.w, c.h, c.s, c.figure->highlights, page_options(c.h));
        EXPECT_EQ(dt::later_rounds_begun(), begun) << "rounds run before the size was given";
        EXPECT_TRUE(grown.finish) << "no rounds left for later";
        EXPECT_EQ(grown.width, std::max(c.w, whole_ctx.drawn_width));
        EXPECT_EQ(grown.height, std::max(c.h, whole_ctx.drawn_height));
        EXPECT_EQ(grown.left_out, left_out(whole_ctx));
        EXPECT_EQ(grown.left_out,
                  fr::document_labels_left_out(scene, c.w, c.h, c.s, c.figure->highlights, pl::FIGURE_MAX_W,
                                               pl::figure_room(c.h)));
        const RgbImage painted = grown.paint();
        EXPECT_EQ(dt::later_rounds_begun(), begun + 1);
        if (at_once.width() == painted.width() && at_once.height() == painted.height()) {
            EXPECT_TRUE(same_pixels(painted, at_once));
        }
        EXPECT_TRUE(same_pixels(painted, fr::render(scene, c.w, c.h, c.s, c.figure->highlights, page_options(c.h))));
    }
}

// A page's figure block knows its size, for the page's break, while the
// rounds are left; its painting runs them and paints the chain's drawing.
TEST(FigureLaterRounds, APagesFigureBlockIsSizedBeforeTheRoundsAndPaintsTheChainsDrawing) {
    ASSERT_FALSE(found().empty());
    const Found& c = found().front();
    const pl::FigureBlock block(c.figure);
    const std::int64_t begun = dt::later_rounds_begun();
    const double height = block.height(c.s);
    EXPECT_EQ(dt::later_rounds_begun(), begun) << "the block waited for the rounds before giving its height";
    const auto [gw, gh] =
        fr::document_size(c.figure->scene.value(), c.w, c.h, c.s, c.figure->highlights, pl::FIGURE_MAX_W,
                          pl::figure_room(c.h));
    EXPECT_EQ(block.w(), std::max(c.w, gw));
    EXPECT_EQ(block.h(), std::max(c.h, gh));
    EXPECT_GT(height, block.h() * c.s);
    pl::Page page{RgbImage(static_cast<int>(pl::PAGE_W * c.s), static_cast<int>(height + 40.0 * c.s))};
    block.draw(page, 0.0, 0.0, c.s, nullptr);
    EXPECT_EQ(dt::later_rounds_begun(), begun + 1);
}

// A painting stopped inside the rounds leaves them to the next painter,
// which paints the chain's drawing; painters asking at once share one run.
TEST(FigureLaterRounds, RoundsStoppedAreRunAgainByTheNextPainterAndPaintersAtOnceShareOneRun) {
    ASSERT_FALSE(found().empty());
    const Found& c = found().front();
    const core::Value scene = c.figure->scene.value();
    const RgbImage at_once = fr::render(scene, c.w, c.h, c.s, c.figure->highlights, page_options(c.h));
    {
        const fr::GrownDrawing grown =
            fr::layout_grown(scene, c.w, c.h, c.s, c.figure->highlights, page_options(c.h));
        ASSERT_TRUE(grown.finish);
        const std::int64_t begun = dt::later_rounds_begun();
        // (Stopped at its third stop point, inside the rounds.)
        std::thread([&] {
            int asked = 0;
            const pl::PaintStop stop([&asked] { return ++asked > 2; });
            EXPECT_THROW(grown.paint(), pl::LayoutCancelled);
        }).join();
        EXPECT_EQ(dt::later_rounds_begun(), begun + 1);
        RgbImage again = at_once;
        std::thread([&] { again = grown.paint(); }).join();
        EXPECT_EQ(dt::later_rounds_begun(), begun + 2) << "the rounds stopped were not run again";
        EXPECT_TRUE(same_pixels(again, at_once));
        EXPECT_TRUE(same_pixels(grown.paint(), at_once));
        grown.finish();
        EXPECT_EQ(dt::later_rounds_begun(), begun + 2) << "rounds run again once done";
    }
    {
        const fr::GrownDrawing grown =
            fr::layout_grown(scene, c.w, c.h, c.s, c.figure->highlights, page_options(c.h));
        const std::int64_t begun = dt::later_rounds_begun();
        std::atomic<int> ready{0};
        std::vector<std::thread> painters;
        std::vector<char> same(6, 0);
        for (std::size_t k = 0; k < same.size(); ++k)
            painters.emplace_back([&, k] {
                ready.fetch_add(1);
                while (ready.load() < static_cast<int>(same.size())) std::this_thread::yield();
                if (k % 2 == 0) grown.finish();
                same[k] = same_pixels(grown.paint(), at_once) ? 1 : 0;
            });
        for (std::thread& t : painters) t.join();
        EXPECT_EQ(dt::later_rounds_begun(), begun + 1) << "painters at once each ran the rounds";
        for (std::size_t k = 0; k < same.size(); ++k) EXPECT_TRUE(same[k]) << "painter " << k;
    }
}

// A document laid out at the scale of a diagram that leaves rounds for
// later shows on its page the drawing render draws (the chain's, above):
// the rounds run by the layout's idle helpers or by the page's painting.
TEST(FigureLaterRounds, ALaidOutPageShowsTheChainsDrawingOfAFigureWhoseRoundsWereLeft) {
    ASSERT_FALSE(found().empty());
    const Found& c = found().front();
    const std::vector<pl::Page> pages = pl::layout(c.doc, c.s);
    int shown = 0;
    for (const pl::Page& page : pages) {
        const auto painted = page.painted();
        for (const pl::Region& region : painted->regions) {
            if (region.kind != "figure" || !region.figure || region.figure->caption != c.figure->caption) continue;
            ++shown;
            const RgbImage drawn =
                fr::render(c.figure->scene.value(), c.w, c.h, c.s, c.figure->highlights, page_options(c.h));
            const auto x0 = static_cast<int>(region.bbox[0]), y0 = static_cast<int>(region.bbox[1]);
            ASSERT_EQ(static_cast<int>(region.bbox[2]) - x0, drawn.width());
            ASSERT_EQ(static_cast<int>(region.bbox[3]) - y0, drawn.height());
            const RgbImage image = painted->image.decode();
            int differ = 0;
            for (int y = 0; y < drawn.height(); ++y)
                for (int x = 0; x < drawn.width(); ++x)
                    if ((image.words()[static_cast<std::ptrdiff_t>(y0 + y) * image.width() + x0 + x] ^
                         drawn.words()[static_cast<std::ptrdiff_t>(y) * drawn.width() + x]) &
                        0xFFFFFFu)
                        ++differ;
            EXPECT_EQ(differ, 0) << "pixels of " << c.name << " on its page unlike its drawing";
        }
    }
    EXPECT_EQ(shown, 1) << c.name;
}

}  // namespace
