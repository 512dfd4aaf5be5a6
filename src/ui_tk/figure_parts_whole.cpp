// Whether a figure that a page would draw in parts holds every label drawn
// whole: the whole is tried first, at the page's size as the PDF draws it
// (with the room a document figure may grow into), and a figure it leaves
// nothing out of is drawn whole.  A part shows less of the structure, at
// another scale, and a support between two parts in both: parts are for
// figures the whole cannot hold.
#include "ui_tk/paged_layout_parts.hpp"

#include "ui_tk/figure_render.hpp"
#include "ui_tk/paged_layout_figures.hpp"
#include "ui_tk/paged_layout_page.hpp"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "core/errors.hpp"

namespace ui_tk::paged_layout {

namespace {

// The scale the trial is drawn at: the PDF's.
constexpr double TRIAL_SCALE = detail::WHOLE_TRIAL_SCALE;
// The figures whose whole is tried: those parted in a few parts, or of a
// few members however many parts (a small frame's diagrams, which the
// parting's room for each bay overrates, cost little to try).  A figure of
// many members parted in many (a large frame's, a long truss's) leaves
// labels out whole, and trying it would draw each such figure of a large
// document once more for nothing.
constexpr int MOST_PARTS_TRIED = 8;
constexpr std::size_t MOST_MEMBERS_TRIED = 120;

// The trials made, by figure: a layout asks of a figure when it lays it
// out and again when it makes its parts, an export once more.  A figure
// is known by its address and its scene's entries (a figure freed and
// another made at its address has other entries).
struct Trial {
    const void* nodes = nullptr;
    const void* members = nullptr;
    std::string caption;
    bool whole = false;
};
std::mutex trials_mutex;
std::unordered_map<const solution::schema::Figure*, Trial> trials;
constexpr std::size_t TRIALS_KEPT = 512;

Trial key_of(const solution::schema::Figure& figure) {
    Trial t;
    t.nodes = figure.scene.find("nodes");
    t.members = figure.scene.find("members");
    t.caption = figure.caption;
    return t;
}

// Whether a figure parted in `parts` has its whole tried.
bool tried(const solution::schema::Figure& figure, int parts) {
    if (parts <= 1) return false;
    if (parts > MOST_PARTS_TRIED) {
        const core::Value* members = figure.scene.find("members");
        if (members == nullptr || !members->is_list() || members->as_list().size() > MOST_MEMBERS_TRIED) return false;
    }
    return true;
}

// The answer kept for `figure`, if any.
std::optional<bool> kept_answer(const solution::schema::Figure& figure, const Trial& key) {
    const std::lock_guard hold(trials_mutex);
    if (const auto it = trials.find(&figure); it != trials.end() && it->second.nodes == key.nodes &&
                                               it->second.members == key.members && it->second.caption == key.caption)
        return it->second.whole;
    return std::nullopt;
}

std::atomic<WholeTrialHook> whole_trial_hook{nullptr};

}  // namespace

void set_whole_trial_hook(WholeTrialHook hook) { whole_trial_hook.store(hook, std::memory_order_release); }

bool detail::whole_trial_pending(const solution::schema::Figure& figure, int parts) {
    return tried(figure, parts) && !kept_answer(figure, key_of(figure));
}

namespace {

// whole_holds_labels, the trial drawn as a page's figure into `settled`
// where that is given.
bool holds_labels(const solution::schema::Figure& figure, int parts,
                  std::optional<detail::SettledFigure>* settled) {
    if (parts <= 1) return true;
    if (!tried(figure, parts)) return false;
    const Trial key = key_of(figure);
    if (const std::optional<bool> kept = kept_answer(figure, key)) return *kept;
    if (const WholeTrialHook hook = whole_trial_hook.load(std::memory_order_acquire)) hook(figure);
    bool whole = false;
    try {
        const auto [w, h] = FigureBlock::first_size(figure);
        if (settled != nullptr) {
            // (Drawn as the page draws it, with the same room to grow, the
            // labels it leaves out are those the trial counts.)
            std::int64_t left_out = 0;
            *settled = detail::settle_figure(figure, w, h, TRIAL_SCALE, false, &left_out);
            whole = left_out == 0;
        } else {
            whole = figure_render::document_labels_left_out(figure.scene.value(), w, h, TRIAL_SCALE,
                                                            figure.highlights, FIGURE_MAX_W, figure_room(h)) == 0;
        }
    } catch (const core::Error&) {
        // A scene the renderer cannot read is drawn whole: drawing it
        // reports the fault.
        whole = true;
    }
    Trial made = key;
    made.whole = whole;
    const std::lock_guard hold(trials_mutex);
    if (trials.size() >= TRIALS_KEPT) trials.clear();
    trials.insert_or_assign(&figure, std::move(made));
    return whole;
}

}  // namespace

bool whole_holds_labels(const solution::schema::Figure& figure, int parts) {
    return holds_labels(figure, parts, nullptr);
}

bool detail::whole_holds_labels_settled(const solution::schema::Figure& figure, int parts,
                                        std::optional<SettledFigure>& settled) {
    settled.reset();
    return holds_labels(figure, parts, &settled);
}

}  // namespace ui_tk::paged_layout
