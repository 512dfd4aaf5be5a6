// Internal to the solution viewer (src/ui_tk/solution_viewer*_tk.cpp
// alone): what its files share.  solution_viewer_workers_tk.cpp holds the
// worker threads and the hooks the workers call; solution_viewer_tk.cpp the
// viewer's construction, toolbar and layout runs; solution_viewer_pages_tk.cpp
// zoom, placement, the sheets' conversions, contents and the hover
// highlight; solution_viewer_tabs_tk.cpp the tabs, the quiz-style pages and
// show().
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/gfx/rgb_image.hpp"
#include "ui_tk/hook_slot.hpp"
#include "ui_tk/solution_viewer_tk.hpp"

namespace ui_tk::viewer_parts {

// Lets go of `pages` on core::parallel's release thread: the pages of a
// large frame's solution, thousands with their blocks and paintings, take
// longer to free than an event may last.
void let_go(solution_viewer::PagesPtr& pages);

// Lets go of `doc` on a worker of its own: a large frame's worked solution
// takes longer to free than an event may last, though its figures and
// tables go on several threads.  With no thread to be had it goes here.
void let_go(solution::schema::DocumentPtr& doc);

// What a run's slot still holds once the window has taken what it shows
// (or never will): let go off this thread.  The slot stays with the poll
// that last read it until the next run's poll replaces it.
void empty_run(solution_viewer::RunState& state);

// "1 page", "12 pages".
std::string page_count(int pages);

// The image at w x h (Lanczos when the size differs) as RGBA bytes; w and
// h must be at least 1 (they are taken as 1 below that).
std::vector<std::uint8_t> sheet_rgba(const platform::gfx::RgbImage& image, int w, int h);

// Told when a sheet, a quiz sheet or a hover highlight has been converted.
HookSlot& page_decode_observer();
HookSlot& quiz_decode_observer();
HookSlot& highlight_observer();

template <class F>
void ignore_tk(F&& fn) {
    try {
        fn();
    } catch (const platform::tk::TclError&) {
    }
}

}  // namespace ui_tk::viewer_parts

namespace ui_tk {

struct SolutionViewer::Conversion {
    // A sheet's first photo; a hover highlight drawn onto a sheet's page,
    // or the page put back without it (the photo refilled); a quiz sheet.
    enum class Kind { sheet, highlight, quiz };
    Kind kind = Kind::sheet;
    int page = 0;
    int epoch = 0;
    solution_viewer::PagesPtr pages;  // the pages it was made for (and kept alive by)
    // The size it is made at, at least 1 x 1.  Like the fields above, set
    // before its worker starts and never written after: the worker and the
    // window thread both read it.
    int w = 1, h = 1;
    // A highlight: the keys it lights (none: the page put back).  A later
    // one of the same page overtakes it.
    std::optional<std::vector<std::string>> keys;
    std::atomic<bool> overtaken{false};
    std::mutex mutex;
    bool done = false;
    std::exception_ptr error;
    std::vector<std::uint8_t> rgba;  // empty when given up

    // The worker's answer, handed to the window thread's poll.
    void finish(std::vector<std::uint8_t> pixels, std::exception_ptr failure) {
        std::lock_guard lock(mutex);
        rgba = std::move(pixels);
        error = failure;
        done = true;
    }
    // The worker's part: the pixels `make` answers, none where the job is
    // `gone` before it starts; what `make` throws is handed on with them.
    template <class Gone, class Make>
    void produce(Gone&& gone, Make&& make) {
        std::vector<std::uint8_t> pixels;
        std::exception_ptr failure;
        if (!gone()) {
            try {
                pixels = make();
            } catch (...) {
                failure = std::current_exception();
            }
        }
        finish(std::move(pixels), failure);
    }
};

}  // namespace ui_tk
