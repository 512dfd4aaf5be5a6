// The page records: a page's image (kept packed, or painted when first
// asked), its painting once or afresh, the turn of a page asked for first,
// and how deep a thread holds RENDER_LOCK.
#include "ui_tk/paged_layout.hpp"

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <optional>

namespace ui_tk::paged_layout {

int page_px(double pt, double s) { return static_cast<int>(std::trunc(pt * PT * s)); }

PageImage::PageImage(Image raster) : width_(raster.width()), height_(raster.height()), raster_(std::move(raster)) {}

PageImage::PageImage(int w, int h, std::shared_ptr<const detail::PagePainting> painting)
    : width_(w), height_(h), deferred_(std::move(painting)) {}

Image& PageImage::raster() {
    if (deferred_) {
        raster_ = deferred_->page()->image.decode();
        deferred_.reset();
    } else if (!raster_) {
        raster_ = packed_.unpack();
        packed_ = platform::gfx::PackedImage();
    }
    return *raster_;
}

Image PageImage::decode() const {
    if (deferred_) return deferred_->page()->image.decode();
    return raster_ ? *raster_ : packed_.unpack();
}

void PageImage::pack() {
    if (!raster_) return;
    packed_ = platform::gfx::PackedImage(*raster_);
    detail::recycle_raster(std::move(*raster_));
    raster_.reset();
}

std::size_t PageImage::memory_bytes() const {
    if (deferred_) return deferred_->done() ? deferred_->page()->image.memory_bytes() : 0;
    return raster_ ? static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) * 4 : packed_.size_bytes();
}

std::shared_ptr<const Page> Page::painted() const {
    if (const auto* painting = image.deferred()) return painting->page();
    return std::shared_ptr<const Page>(std::shared_ptr<const Page>(), this);
}

bool Page::is_painted() const {
    const auto* painting = image.deferred();
    return painting == nullptr || painting->done();
}

void Page::unpaint() const {
    if (const auto* painting = image.deferred()) painting->forget();
}

std::optional<Page> Page::paint_once() const {
    const auto* painting = image.deferred();
    if (painting == nullptr || painting->done()) return std::nullopt;
    return painting->fresh();
}

namespace detail {

PagePainting::PagePainting(std::function<Page(bool)> paint) : paint_(std::move(paint)) {}

PagePainting::~PagePainting() = default;

namespace {
// The paintings under a PaintFirst under way now, and the others waiting
// for their turn behind them.
std::mutex turn_mutex;
std::condition_variable turn_changed;
int first_under_way = 0;  // guarded by turn_mutex
std::atomic<int> first_paintings{0};
thread_local int paint_first_depth = 0;
}  // namespace

bool painting_waits() { return first_paintings.load() > 0; }

int& render_lock_depth() {
    thread_local int depth = 0;
    return depth;
}

namespace {

// Pages are painted side by side on as many threads as ask: a painting
// reads only its page's blocks, which nothing changes once placed, and
// the typesetting, fonts and figures it calls are safe on any thread.
// A page asked for first goes ahead of the others that have not begun:
// they wait until it is painted.  (A thread that holds RENDER_LOCK, a
// layout painting the pages it hands out, goes on.)  One lives for the
// painting's time.
class PaintingTurn {
public:
    PaintingTurn() : first_(PaintFirst::active()) {
        if (first_) {
            std::lock_guard turn(turn_mutex);
            ++first_under_way;
            first_paintings.fetch_add(1);
        } else if (render_lock_depth() == 0) {
            std::unique_lock turn(turn_mutex);
            turn_changed.wait(turn, [] { return first_under_way == 0; });
        }
    }
    ~PaintingTurn() {
        if (!first_) return;
        {
            std::lock_guard turn(turn_mutex);
            --first_under_way;
            first_paintings.fetch_sub(1);
        }
        turn_changed.notify_all();
    }
    PaintingTurn(const PaintingTurn&) = delete;
    PaintingTurn& operator=(const PaintingTurn&) = delete;

private:
    bool first_;
};

}  // namespace

Page PagePainting::fresh() const {
    const PaintingTurn turn;
    return paint_(false);
}

std::shared_ptr<const Page> PagePainting::page() const {
    {
        std::lock_guard hold(slot_);
        if (page_) return page_;
    }
    const PaintingTurn turn;
    // One painting of a page at a time: a thread asking while another
    // paints it waits for that painting, and paints the page itself when
    // that one gave up (an error, or a stop of that thread's).
    {
        std::unique_lock hold(slot_);
        painted_.wait(hold, [this] { return page_ != nullptr || !under_way_; });
        if (page_) return page_;
        under_way_ = true;
    }
    struct Claim {
        const PagePainting& painting;
        ~Claim() {
            {
                std::lock_guard hold(painting.slot_);
                painting.under_way_ = false;
            }
            painting.painted_.notify_all();
        }
    } claim{*this};
    auto painted = std::make_shared<const Page>(paint_(true));
    std::lock_guard hold(slot_);
    page_ = painted;
    return painted;
}

bool PagePainting::done() const {
    std::lock_guard hold(slot_);
    return page_ != nullptr;
}

void PagePainting::forget() const {
    std::shared_ptr<const Page> gone;
    std::lock_guard hold(slot_);
    gone.swap(page_);
}

}  // namespace detail

PaintFirst::PaintFirst() { ++detail::paint_first_depth; }
PaintFirst::~PaintFirst() { --detail::paint_first_depth; }
bool PaintFirst::active() { return detail::paint_first_depth > 0; }

}  // namespace ui_tk::paged_layout
