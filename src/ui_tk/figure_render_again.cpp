// The renderer's drawings again: render_at (one render at a size and its
// passes, drawn on from a pass kept before its reactions where only their
// values' size changes) and render_on (a document figure drawn again,
// larger, with its letters off the bands, its tries handed to spare
// threads); the passes themselves are in figure_render.cpp.
#include "ui_tk/figure_render.hpp"
#include "ui_tk/figure_diagrams_parts.hpp"
#include "ui_tk/figure_render_passes.hpp"

#include "core/errors.hpp"
#include "core/numtext.hpp"
#include "platform/gfx/resample.hpp"
#include "solution/numbers.hpp"
#include "solution/scene_keys.hpp"
#include "ui_tk/fonts.hpp"
#include "ui_tk/paged_layout.hpp"
#include "utils/preferences.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <limits>
#include <mutex>
#include <numbers>
#include <set>
#include <string_view>
#include <tuple>
#include <unordered_map>

namespace ui_tk::figure_render {

namespace k = solution::scene_keys;

using namespace pass;

namespace detail {

namespace {

// Whether the point loads of a part of a figure drawn in parts are written
// by their names from the start, their value given once in the legend: so
// they are where they all have one value, in every part alike.  (Each part
// chose for itself which it needed, and a part of a few loads wrote them
// in full beside parts that named theirs.)
bool loads_by_name(const Scene& scene) {
    if (!scene.part_of) return false;
    std::optional<std::string> value;
    for (const SceneLoad& ld : scene.loads) {
        if (ld.type != k::TYPE_POINT) continue;
        const std::string label = ld.label.value_or("");
        const auto at_eq = label.find(" = ");
        // (A load named alone, at the joints the part ends at, has its
        // value in the next part.)
        if (at_eq == std::string::npos && !trim(label).empty()) continue;
        if (at_eq == std::string::npos || trim(std::string_view(label).substr(0, at_eq)).empty()) return false;
        const std::string v = label.substr(at_eq + 3);
        if (value && *value != v) return false;
        value = v;
    }
    return value.has_value();
}

// One render at width x height (times s): the passes of render_on.  A
// document figure drawn larger than asked keeps the rows (of a crowded
// truss) chosen at the size asked, `asked` (in pixels): its page block is
// as tall as those rows.
std::pair<std::unique_ptr<Canvas>, int> render_at(const core::Value& scene_value, int width, int height, double s,
                                                  const std::vector<std::string>& highlights,
                                                  const CanvasFactory& make, RenderContext* last_ctx,
                                                  RenderOptions options, std::optional<std::pair<int, int>> asked = {},
                                                  bool letters_on_leaders = false,
                                                  const std::set<std::string>& letters_first = {},
                                                  const std::shared_ptr<const FoundMarks>& found = nullptr,
                                                  const std::vector<Box>& letters_keep_off = {}) {
    const int W = trunc_int(width * s), H = trunc_int(height * s);
    const auto [rows_w, rows_h] = asked.value_or(std::pair{W, H});
    // (What a drawing of this size found before its passes, where given,
    // is taken as found: the scene as drawn and its marks.)
    const bool found_here = found && found->same(&scene_value, W, H, rows_w, rows_h, s, options, highlights);
    std::shared_ptr<FoundMarks> made;
    if (!found_here) {
        made = std::make_shared<FoundMarks>();
        Scene drawn = as_drawn(read_scene(scene_value), W, H, s);
        const std::size_t joints = drawn.nodes.size();
        made->scene = std::make_shared<const Scene>(options.document && options.in_rows
                                                        ? detail::drawn_rows(std::move(drawn), rows_w, rows_h, s)
                                                        : std::move(drawn));
        // (Rows draw the joints their ends are at again.)
        made->scene_in_rows = made->scene->nodes.size() > joints;
    }
    const std::shared_ptr<const FoundMarks> kept_found = found_here ? found : made;
    const Scene& scene = *kept_found->scene;
    const std::set<std::string> hl(highlights.begin(), highlights.end());
    RenderContext ctx;
    ctx.in_rows = kept_found->scene_in_rows;
    ctx.document = options.document;
    ctx.drawn_larger = options.drawn_larger;
    ctx.lead_across = options.lead_across;
    ctx.notes_below = options.notes_below;
    ctx.letters_on_leaders = letters_on_leaders;
    ctx.letters_first = letters_first;
    ctx.letters_keep_off = letters_keep_off;
    ctx.view_scene = &scene;
    ctx.short_all = loads_by_name(scene);
    auto canvas = make(W, H);
    if (found_here) {
        ctx.view = found->view;
        ctx.marks = found->marks;
        ctx.discs = found->discs;
        ctx.reaction_shafts = found->reaction_shafts;
    } else {
        collect_marks(ctx, scene, W, H, s, hl, canvas->measurer());
        made->scene_value = &scene_value;
        made->W = W, made->H = H, made->rows_w = rows_w, made->rows_h = rows_h, made->s = s;
        made->document = options.document, made->in_rows = options.in_rows;
        made->lead_across = options.lead_across, made->notes_below = options.notes_below;
        made->highlights = highlights;
        made->view = ctx.view;
        made->marks = ctx.marks;
        made->discs = ctx.discs;
        made->reaction_shafts = ctx.reaction_shafts;
    }
    // The marks depend on nothing a pass drawn again changes (the
    // reactions' size, the rings kept off the letters): they are found once
    // for every pass of this size.
    const draw::placement::Indexed<draw::placement::Seg>& marks = kept_found->marks;
    const draw::placement::Indexed<draw::placement::Box>& discs = kept_found->discs;
    const std::vector<std::pair<Pt, Pt>>& reaction_shafts = kept_found->reaction_shafts;
    stop_point();
    // Where a load label needs the short labels, the pass places them all
    // again in their short form, from where it stood before the first.
    // (The pass as it stood before its reactions is kept, with the rings
    // its letters kept off: one drawn again with those rings, its
    // reactions' values at another size, goes on from there.)
    auto kept = std::make_unique<PassCheckpoint>();
    std::vector<std::pair<Pt, Pt>> kept_rings = ctx.rings_before;
    ctx.stop_when_short = true;
    // (Each pass of this render whose smallest reaction value is smaller
    // than its size is drawn again with its values at that size, below: a
    // value smaller than a pass's size is written at one of the sizes its
    // places are tried at, none below 9 px (times s, truncated), and
    // written there it is the smallest the pass writes.)
    const double least_reaction = std::trunc(9.0 * s);
    ctx.reaction_stop_size = least_reaction;
    int band = run_pass(ctx, *canvas, scene, s, hl, scene.reactions.empty() ? nullptr : kept.get());
    ctx.stop_when_short = false;
    // The reactions' values are written in one size: where one of them had
    // to take a smaller size, the figure is drawn again with all of them
    // at that size.  And where a moment's ring, turned in the drawing pass
    // to leave a couple's name its room, runs through a joint letter placed
    // before it, the figure is drawn again with the letters kept off the
    // rings where that pass and those before it drew them (a letter moved
    // may move the name, and the ring with it), a few times at most.
    const auto ring_on_letter = [](const RenderContext& c) {
        for (const Box& b : c.letter_boxes)
            for (const auto& [p, q] : c.moment_rings)
                if (draw::placement::seg_hits_box(p, q, b)) return true;
        return false;
    };
    // (The rows the lever arms would take, which the labels of a pass
    // drawn again keep off: see below.)
    std::vector<std::pair<Pt, Pt>> arm_rows;
    // The figure drawn again from its marks, its reactions' values at
    // `size` (none: as each finds room), the rings given kept off the
    // letters.
    // `stop_size`: the pass's reaction_stop_size.
    const auto draw_again = [&](std::optional<double> size, std::vector<std::pair<Pt, Pt>> rings, double stop_size) {
        if (kept->taken && rings == kept_rings) {
            stop_point();
            auto [again, on, drawn_band] = resume_pass(*kept, size, scene, s, stop_size);
            again.stop_when_short = false;
            return std::tuple{std::move(again), std::move(on), drawn_band};
        }
        RenderContext again;
        again.reaction_size = size;
        again.rings_before = std::move(rings);
        again.view_scene = ctx.view_scene;
        again.view = ctx.view;
        again.document = ctx.document;
        again.drawn_larger = ctx.drawn_larger;
        again.lead_across = ctx.lead_across;
        again.notes_below = ctx.notes_below;
        again.letters_on_leaders = ctx.letters_on_leaders;
        again.letters_first = ctx.letters_first;
        again.letters_keep_off = ctx.letters_keep_off;
        again.short_all = loads_by_name(scene);
        again.reaction_stop_size = stop_size;
        auto on = make(W, H);
        stop_point();
        again.marks = marks;
        again.arm_rows_before = arm_rows;
        again.discs = discs;
        again.reaction_shafts = reaction_shafts;
        again.stop_when_short = true;
        auto keep = std::make_unique<PassCheckpoint>();
        const std::vector<std::pair<Pt, Pt>> keep_rings = again.rings_before;
        const int drawn_band = run_pass(again, *on, scene, s, hl, keep.get());
        again.stop_when_short = false;
        if (keep->taken) kept = std::move(keep), kept_rings = keep_rings;
        return std::tuple{std::move(again), std::move(on), drawn_band};
    };
    // Where a lever arm's line was broken round a joint's letter or a
    // load's name, which a line passing reads as two lines, two arms, the
    // figure is drawn again with every label placed before the arms kept
    // off the rows the arms would take with those letters and names
    // elsewhere (each at another of its own places), at each of a few
    // choices of those rows, the nearest first: kept where fewer lines are
    // broken so and no more labels are left out, no more letters written
    // smaller or led from their joints, the first that writes the
    // loads as they were written, else the first that writes them all by
    // their names (their values in the legend) to leave the lines whole.
    const std::vector<std::vector<std::pair<Pt, Pt>>> arm_choices =
        ctx.arms_broken > 0 ? ctx.arm_rows : std::vector<std::vector<std::pair<Pt, Pt>>>{};
    if (!arm_choices.empty()) {
        struct ArmsDrawn {
            RenderContext ctx;
            std::unique_ptr<Canvas> canvas;
            int band = 0;
            std::unique_ptr<PassCheckpoint> kept;
            std::vector<std::pair<Pt, Pt>> kept_rings, rows;
        };
        std::optional<ArmsDrawn> by_names;
        std::unique_ptr<PassCheckpoint> kept_before = std::move(kept);
        const std::vector<std::pair<Pt, Pt>> rings_kept_before = kept_rings;
        bool taken = false;
        for (const std::vector<std::pair<Pt, Pt>>& choice : arm_choices) {
            arm_rows = choice;
            kept = std::make_unique<PassCheckpoint>();
            auto [again, on, drawn_band] = draw_again(ctx.reaction_size, ctx.rings_before, least_reaction);
            if (again.arms_broken >= ctx.arms_broken || labels_left_out(again) > labels_left_out(ctx) ||
                again.letters_shrunk > ctx.letters_shrunk || again.letters_led > ctx.letters_led)
                continue;
            if (again.short_all == ctx.short_all) {
                ctx = std::move(again);
                canvas = std::move(on);
                band = drawn_band;
                taken = true;
                break;
            }
            if (!by_names)
                by_names = ArmsDrawn{std::move(again), std::move(on), drawn_band, std::move(kept), kept_rings, choice};
        }
        if (!taken && by_names) {
            ctx = std::move(by_names->ctx);
            canvas = std::move(by_names->canvas);
            band = by_names->band;
            kept = std::move(by_names->kept);
            kept_rings = by_names->kept_rings;
            arm_rows = by_names->rows;
        } else if (!taken) {
            arm_rows.clear();
            kept = std::move(kept_before);
            kept_rings = rings_kept_before;
        }
    }
    int ring_passes = 0;
    for (double at = std::trunc(12.0 * s);;) {
        const bool smaller = ctx.smallest_reaction_size > 0.0 && ctx.smallest_reaction_size < at;
        const bool off_rings = !smaller && ring_passes < 3 && ring_on_letter(ctx);
        if (!smaller && !off_rings) break;
        std::vector<std::pair<Pt, Pt>> rings = ctx.rings_before;
        if (smaller) {
            at = ctx.smallest_reaction_size;
        } else {
            ++ring_passes;
            rings.insert(rings.end(), ctx.moment_rings.begin(), ctx.moment_rings.end());
        }
        auto [again, on, drawn_band] =
            draw_again(smaller ? std::optional{at} : ctx.reaction_size, std::move(rings), least_reaction);
        ctx = std::move(again);
        canvas = std::move(on);
        band = drawn_band;
    }
    // A document figure leaves no reaction's value out for room, nor leads
    // one to a place nearer another support than its own, where the
    // values, all written a size smaller, leave room for it: each size down
    // to the least a value takes is tried until none is left out or so led,
    // and a drawing kept only where it leaves fewer labels out, or as many
    // and leads fewer values so, its values all at that one size.
    const auto worse = [](const RenderContext& a, const RenderContext& b) {
        return std::pair{labels_left_out(a), a.reactions_by_other} >=
               std::pair{labels_left_out(b), b.reactions_by_other};
    };
    if (ctx.document && (ctx.reactions_left_out > 0 || ctx.reactions_by_other > 0)) {
        const double least = std::max(std::trunc(9.0 * s), 6.0);
        for (double size = ctx.reaction_size.value_or(std::trunc(12.0 * s)) - 1.0;
             size >= least && (ctx.reactions_left_out > 0 || ctx.reactions_by_other > 0); size -= 1.0) {
            // (One that writes a value smaller is passed over: it stops
            // there.)
            auto [again, on, drawn_band] = draw_again(size, ctx.rings_before, size);
            if (again.smallest_reaction_size > 0.0 && again.smallest_reaction_size < size) continue;
            if (worse(again, ctx)) continue;
            ctx = std::move(again);
            canvas = std::move(on);
            band = drawn_band;
        }
    }
    if (!scene.nodes.empty()) {
        double x_lo = scene.nodes.front().x, x_hi = x_lo, y_lo = scene.nodes.front().y, y_hi = y_lo;
        for (const SceneNode& n : scene.nodes) {
            x_lo = std::min(x_lo, n.x), x_hi = std::max(x_hi, n.x);
            y_lo = std::min(y_lo, n.y), y_hi = std::max(y_hi, n.y);
        }
        ctx.flat = drawn_flat(x_hi - x_lo, y_hi - y_lo);
    }
    // The scene ends here: its view is not kept past it (but with what
    // was found before the passes, for a drawing of it again).
    ctx.view_scene = nullptr;
    ctx.view.reset();
    ctx.found_marks = kept_found;
    ctx.reaction_stop_size = 0.0;
    if (last_ctx != nullptr) *last_ctx = std::move(ctx);
    return {std::move(canvas), band};
}

// How a drawing kept was drawn, as letters_off_bands draws it again: its
// canvas's size, scale, options and the size its rows were chosen at, its
// letters' ways, and the letters over its bands and the labels it leaves
// out.
struct BandsAsked {
    int w = 0, h = 0;
    double s = 1.0;
    RenderOptions options;
    std::optional<std::pair<int, int>> rows_at;
    bool letters_on_leaders = false;
    std::set<std::string> letters_first;
    std::vector<std::string> letters_on_bands;
    std::int64_t left_out = 0;
    // Its end values tied to their members' other ends, and the letters
    // whose room kept them from their own (RenderContext::ends_far_tied,
    // letters_for_ends).
    std::set<std::string> ends_far_tied;
    std::set<std::string> letters_for_ends;
    // Where its diagram's values stand (with letters_for_ends alone), and
    // the boxes of those not to be moved.
    std::vector<DiagramLabelRecord> values;
    std::vector<Box> value_boxes;
    // What its render found before its passes (RenderContext::found_marks).
    std::shared_ptr<const FoundMarks> found;
};

// How many labels still left out are few enough for a figure to be drawn
// again for (render_on's last tries).
constexpr std::int64_t FEW_LEFT_OUT = 24;
// How many letters over a diagram's bands are few enough to be drawn again
// for (letters_off_bands).
constexpr std::size_t FEW_ON_BANDS = 24;

std::atomic<std::int64_t> rounds_begun{0};

// The boxes of a drawing's value texts but those of its end values tied to
// their members' other ends (RenderContext::ends_far_tied), which are to
// move.
std::vector<Box> values_staying(const RenderContext& ctx) {
    std::vector<Box> out;
    for (const Box& b : ctx.values.items()) {
        const Pt c{(b.x0 + b.x1) / 2.0, (b.y0 + b.y1) / 2.0};
        const bool moving = std::any_of(ctx.diagram_layout.begin(), ctx.diagram_layout.end(), [&](const DiagramLabelRecord& r) {
            return ctx.ends_far_tied.count(r.key) != 0 && std::hypot(r.x - c.x, r.y - c.y) <= 3.0;
        });
        if (!moving) out.push_back(b);
    }
    return out;
}

// Whether every value of `kept` but those of `moved` stands in `again` and
// no farther from its ordinate's end than there (a pixel, times s, for the
// rounding of its place), or, with `within`, no farther than that from it
// (px, times s) where it stood on a leader there and stands on one again.
bool no_value_farther(const std::vector<DiagramLabelRecord>& kept, const std::vector<DiagramLabelRecord>& again,
                      const std::set<std::string>& moved, double s, double within = 0.0) {
    std::unordered_map<std::string_view, const DiagramLabelRecord*> now;
    for (const DiagramLabelRecord& r : again) now[r.key] = &r;
    return std::all_of(kept.begin(), kept.end(), [&](const DiagramLabelRecord& r) {
        if (r.left_out || moved.count(r.key) != 0) return true;
        const auto it = now.find(r.key);
        if (it == now.end() || it->second->left_out) return false;
        const DiagramLabelRecord& q = *it->second;
        const double d = std::hypot(q.x - q.source_x, q.y - q.source_y);
        return d <= std::hypot(r.x - r.source_x, r.y - r.source_y) + 1.0 * s || (r.leader && q.leader && d <= within * s);
    });
}

// A document figure's diagram whose letter took a place over a band (its
// place off the bands by its joint taken by a value, placed before it),
// drawn again as kept (`kept`) with those letters placed before the
// values, which then keep off them: the drawing and its context where it
// leaves no more out and puts fewer letters over the bands; where a value
// moved so takes another letter's place, with that letter placed first
// too, once more.  (Only for a few such letters, in a figure that leaves
// few labels out: a large frame's would not all find room by their
// joints, and its figure is not drawn again.)  So too a diagram whose end
// value stands on a leader from nearer its member's other end, where only
// the room of a joint's letter kept it from a place by its own: drawn
// again with that letter placed first, beside its joint, and kept where
// that leaves no more out, puts no more letters over the bands and ties
// fewer values to their members' other ends, each other value standing no
// farther from its ordinate's end than it did, or, led to as it was, no
// farther than a leader reaches (the neighbour's value whose place by the
// joint the letter takes, led from a little farther off, reads as its
// own still, where the tied one read as its other end's).  None where
// neither drawing is better.
std::optional<std::pair<RenderContext, std::pair<std::unique_ptr<Canvas>, int>>> letters_off_bands(
    const core::Value& scene_value, const std::vector<std::string>& highlights, const CanvasFactory& make,
    const BandsAsked& kept) {
    std::set<std::string> first = kept.letters_first;
    first.insert(kept.letters_on_bands.begin(), kept.letters_on_bands.end());
    first.insert(kept.letters_for_ends.begin(), kept.letters_for_ends.end());
    for (int round = 0; round < 2; ++round) {
        RenderContext again;
        // (Where the letters placed first take a place the drawing kept
        // gave a value, tying it to its member's other end, or where that
        // is what they are placed first for, they are placed once more
        // keeping off where its values stood.)
        bool keep_off = false;
        for (int way = 0; way < 2; ++way) {
            stop_point();
            again = RenderContext{};
            auto drawn_again = render_at(scene_value, kept.w, kept.h, kept.s, highlights, make, &again, kept.options,
                                         kept.rows_at, kept.letters_on_leaders, first, kept.found,
                                         keep_off ? kept.value_boxes : std::vector<Box>{});
            const bool no_more_out = labels_left_out(again) <= kept.left_out;
            const bool fewer_on_bands = again.letters_on_bands.size() < kept.letters_on_bands.size();
            const bool no_new_ties = std::includes(kept.ends_far_tied.begin(), kept.ends_far_tied.end(),
                                                   again.ends_far_tied.begin(), again.ends_far_tied.end());
            if (no_more_out && fewer_on_bands && no_new_ties) return std::pair{std::move(again), std::move(drawn_again)};
            if (no_more_out && !kept.letters_for_ends.empty() &&
                again.letters_on_bands.size() <= kept.letters_on_bands.size() &&
                again.ends_far_tied.size() < kept.ends_far_tied.size() &&
                no_value_farther(kept.values, again.diagram_layout, kept.ends_far_tied, kept.s, diagram_parts::LEADER_REACH))
                return std::pair{std::move(again), std::move(drawn_again)};
            if (keep_off || kept.value_boxes.empty() ||
                !((no_more_out && fewer_on_bands && !no_new_ties) || !kept.letters_for_ends.empty()))
                break;
            keep_off = true;
        }
        const std::size_t had = first.size();
        first.insert(again.letters_on_bands.begin(), again.letters_on_bands.end());
        first.insert(again.letters_for_ends.begin(), again.letters_for_ends.end());
        if (first.size() == had || first.size() > FEW_ON_BANDS) break;
    }
    return std::nullopt;
}

// The spare threads the drawings on this thread hand their tries to.
thread_local SpareThreads* spare_here = nullptr;

// A size of a figure to be drawn (render_at's arguments but the figure's
// own), and one drawn ahead on a spare thread.
struct TryAsked {
    int w = 0, h = 0;
    RenderOptions options;
    std::optional<std::pair<int, int>> rows_at;
    bool letters_on_leaders = false;
    bool same(const TryAsked& o) const {
        return w == o.w && h == o.h && options.document == o.options.document &&
               options.max_width == o.options.max_width && options.max_height == o.options.max_height &&
               options.drawn_larger == o.options.drawn_larger && options.lead_across == o.options.lead_across &&
               options.notes_below == o.options.notes_below && rows_at == o.rows_at &&
               letters_on_leaders == o.letters_on_leaders;
    }
};
struct TryDrawn {
    TryAsked asked;
    std::mutex mutex;
    std::condition_variable ended;
    // queued: no thread has begun it; running: a spare thread draws it;
    // done: drawn (`drawn`, `ctx`); dropped: taken by its drawing, given
    // up, or stopped (the drawing draws the size itself).
    enum { queued, running, done, dropped } state = queued;
    std::atomic<bool> stop{false};
    std::optional<std::pair<std::unique_ptr<Canvas>, int>> drawn;
    RenderContext ctx;
};

// The tries of one render_on drawn ahead: offered to the spare threads of
// the drawing's thread (none: the drawing draws every size itself), taken
// as the drawing comes to them.  What the tries read (the scene, the
// highlights, the canvas factory) is the drawing's and lives while it
// does: it waits for a try under way as it ends.
class Tries {
public:
    Tries(const core::Value& scene, double s, const std::vector<std::string>& highlights, const CanvasFactory& make)
        : scene_(scene), s_(s), highlights_(highlights), make_(make), spare_(spare_here) {}
    ~Tries() {
        for (const auto& t : tries_) {
            std::unique_lock hold(t->mutex);
            if (t->state == TryDrawn::queued) t->state = TryDrawn::dropped;
            t->stop.store(true);
            t->ended.wait(hold, [&] { return t->state != TryDrawn::running; });
        }
    }
    Tries(const Tries&) = delete;
    Tries& operator=(const Tries&) = delete;

    bool spare() const { return spare_ != nullptr; }

    // Hands the size asked to a spare thread (nothing where there is none,
    // or it is handed already).
    void ahead(TryAsked asked) {
        if (spare_ == nullptr) return;
        for (const auto& t : tries_)
            if (t->asked.same(asked)) return;
        auto t = std::make_shared<TryDrawn>();
        t->asked = std::move(asked);
        tries_.push_back(t);
        spare_->offer([this, t] {
            {
                const std::lock_guard hold(t->mutex);
                if (t->state != TryDrawn::queued) return;
                t->state = TryDrawn::running;
            }
            // (A spare thread's stop, or the drawing's giving it up, ends
            // it at its next stop point; the drawing then draws the size
            // itself, if it still wants it.)
            const paged_layout::PaintStop stop([&t] { return t->stop.load(); });
            std::optional<std::pair<std::unique_ptr<Canvas>, int>> drawn;
            RenderContext ctx;
            try {
                drawn = draw(t->asked, &ctx);
            } catch (...) {
                drawn.reset();
            }
            const std::lock_guard hold(t->mutex);
            if (drawn) t->drawn = std::move(drawn), t->ctx = std::move(ctx);
            t->state = drawn ? TryDrawn::done : TryDrawn::dropped;
            t->ended.notify_all();
        });
    }

    // Gives up the sizes handed ahead that `wanted` says the drawing will
    // not ask for (none taken yet): one not begun is not drawn, one being
    // drawn stops at its next stop point, and one drawn is let go.
    template <typename Wanted>
    void give_up_unless(const Wanted& wanted) {
        for (const auto& t : tries_) {
            if (wanted(t->asked)) continue;
            const std::lock_guard hold(t->mutex);
            if (t->state == TryDrawn::queued || t->state == TryDrawn::done) {
                t->state = TryDrawn::dropped;
                t->drawn.reset();
            }
            t->stop.store(true);
        }
    }

    // The figure drawn at the size asked: as drawn ahead, or here.
    std::pair<std::unique_ptr<Canvas>, int> take(const TryAsked& asked, RenderContext* ctx) {
        for (const auto& t : tries_) {
            if (!t->asked.same(asked)) continue;
            std::unique_lock hold(t->mutex);
            if (t->state == TryDrawn::queued) t->state = TryDrawn::dropped;
            while (t->state == TryDrawn::running)
                if (!t->ended.wait_for(hold, std::chrono::milliseconds(10),
                                       [&] { return t->state != TryDrawn::running; })) {
                    hold.unlock();
                    stop_point();
                    hold.lock();
                }
            if (t->state == TryDrawn::done) {
                t->state = TryDrawn::dropped;
                *ctx = std::move(t->ctx);
                return std::move(*t->drawn);
            }
            break;
        }
        return draw(asked, ctx);
    }

private:
    std::pair<std::unique_ptr<Canvas>, int> draw(const TryAsked& a, RenderContext* ctx) const;

    const core::Value& scene_;
    double s_;
    const std::vector<std::string>& highlights_;
    const CanvasFactory& make_;
    SpareThreads* spare_;
    std::vector<std::shared_ptr<TryDrawn>> tries_;
};

std::pair<std::unique_ptr<Canvas>, int> Tries::draw(const TryAsked& a, RenderContext* ctx) const {
    return render_at(scene_, a.w, a.h, s_, highlights_, make_, ctx, a.options, a.rows_at, a.letters_on_leaders);
}

}  // namespace

std::pair<std::unique_ptr<Canvas>, int> render_on(const core::Value& scene_value, int width, int height, double s,
                                                  const std::vector<std::string>& highlights,
                                                  const CanvasFactory& make, RenderContext* last_ctx,
                                                  RenderOptions options, LaterRounds* later) {
    if (later != nullptr) later->rounds = nullptr;
    // (Where this thread has spare threads, a document figure's likely
    // larger size is drawn there while it is drawn at the size asked:
    // half as large again, the first growth of a crowded figure; for a
    // part of a figure drawn in parts, which mostly keeps its size, the
    // first larger canvas it is brought back from.  As large as the page
    // lets it be is handed ahead only once the drawing at the size asked
    // shows how the figure grows, below: most figures leave nothing out
    // at the size asked, and it would be drawn for nothing.)
    Tries drawn_ahead(scene_value, s, highlights, make);
    const bool may_be_part = scene_value.is_map() && (scene_value.find(solution::scene_keys::DRAWN_PART) != nullptr ||
                                                      scene_value.find(solution::scene_keys::VIEW_WIDTH) != nullptr);
    if (drawn_ahead.spare() && options.document && !may_be_part) {
        const int most_w = std::max(width, options.max_width), most_h = std::max(height, options.max_height);
        const std::pair<int, int> half{std::clamp(trunc_int(width * 1.5), width, most_w),
                                       std::clamp(trunc_int(height * 1.5), height, most_h)};
        if (half != std::pair{width, height}) drawn_ahead.ahead({half.first, half.second, options, std::nullopt, false});
    } else if (drawn_ahead.spare() && options.document) {
        RenderOptions brought_back = options;
        brought_back.drawn_larger = 1.25;
        drawn_ahead.ahead({trunc_int(width * 1.25), trunc_int(height * 1.25), brought_back,
                           std::pair{trunc_int(width * s), trunc_int(height * s)}, false});
    }
    RenderContext ctx;
    auto drawn = render_at(scene_value, width, height, s, highlights, make, &ctx, options);
    ctx.drawn_width = width;
    ctx.drawn_height = height;
    // A truss's member forces drawn whole at the size asked (its page
    // block's, which holds its rows where it is drawn in rows) stay whole
    // however the figure is drawn again: larger, brought back or led
    // across.
    if (!ctx.in_rows) options.in_rows = false;
    // A beam's document figure (level or sloping a little: drawn_flat)
    // that leaves nothing out but has a legend keeps its drawing at the
    // size asked, the legend's band below it: the figure grows by the band
    // where the page gives the room for it, else its drawing is laid out in
    // the height asked less the band, its texts at their size either way.  (Brought back into the height asked, a
    // Gerber beam with "w1–w5 = 10.00 kN/m" below it was drawn a seventh
    // smaller, its labels too.)  Drawn again at the size it grew to, with
    // no more room, it is laid out there less its band: the same drawing.
    // (Other structures' figures are brought back as before: the parts of
    // a large frame are sized to share a page, and a figure as wide as the
    // page allows keeps its outer labels clear of the paper's edge only
    // brought back.)
    if (options.document && ctx.flat && drawn.second > 0 && labels_left_out(ctx) == 0) {
        const int band = static_cast<int>(std::ceil(drawn.second / s - 1e-9));
        if (height + band <= std::max(height, options.max_height)) {
            ctx.drawn_height = height + band;
            // Where the grown height holds its loads' values in full, with
            // no legend, it is drawn so: as it is drawn again at that size.
            stop_point();
            RenderContext grown;
            auto full = render_at(scene_value, width, height + band, s, highlights, make, &grown, options);
            if (full.second == 0 && labels_left_out(grown) == 0) {
                grown.drawn_width = width;
                grown.drawn_height = height + band;
                drawn = std::move(full);
                ctx = std::move(grown);
            }
        } else if (height > 2 * band) {
            stop_point();
            RenderContext inside;
            auto again = render_at(scene_value, width, height - band, s, highlights, make, &inside, options);
            if (labels_left_out(inside) == 0 && again.first->height() <= trunc_int(height * s)) {
                inside.drawn_width = width;
                inside.drawn_height = height;
                drawn = std::move(again);
                ctx = std::move(inside);
            }
        }
        if (last_ctx != nullptr) *last_ctx = std::move(ctx);
        return drawn;
    }
    // How the drawing kept was drawn (its size, options and the size its
    // rows were chosen at), to be drawn so again.
    int kept_w = width, kept_h = height;
    RenderOptions kept_options = options;
    std::optional<std::pair<int, int>> kept_asked;
    // A document figure that still leaves labels out for room is drawn
    // larger, its texts the same size: wider up to the widest the page
    // gives (a wide frame's drawing is as large as its width lets it be:
    // more height alone would leave its members as close), and taller.
    // How much larger is guessed from what the first drawing left out,
    // and guessed again from what the larger one still leaves out (or,
    // where that was no better, as large as the page lets it be); the
    // drawing leaving the fewest out is kept (the smaller of equals).
    // Where even the most room the page gives could not hold the labels
    // left out (a large frame's hundreds), it is not drawn again.
    const auto missing = labels_left_out;
    // The room (base px squared) a label left out is taken to need: its
    // text's and as much again about it.
    constexpr double LABEL_ROOM = 2400.0;
    // (A part of a figure drawn in parts that leaves a few labels out is
    // not drawn larger, so that the parts share one length scale on the
    // page: it is drawn on a larger canvas and brought back, as below.  One
    // that leaves many out, which that would not place, grows.)
    const bool part = scene_value.is_map() &&
                      (scene_value.find(solution::scene_keys::DRAWN_PART) != nullptr ||
                       scene_value.find(solution::scene_keys::VIEW_WIDTH) != nullptr) &&
                      missing(ctx) <= 24;
    const int most_w = options.document && !part ? std::max(width, options.max_width) : width;
    const int most_h = options.document && !part ? std::max(height, options.max_height) : height;
    const double k_most = std::max(static_cast<double>(most_w) / width, static_cast<double>(most_h) / height);
    const auto size_at = [&](double k) {
        return std::pair{std::clamp(trunc_int(width * k), width, most_w),
                         std::clamp(trunc_int(height * k), height, most_h)};
    };
    const std::int64_t first_missing = missing(ctx);
    // The drawing of fw x fh on a canvas 1.25 times larger, to be brought
    // back to it (brought_back_at, below), as it is handed ahead.
    const auto brought_back_of = [&](int fw, int fh) {
        RenderOptions brought_back = options;
        brought_back.drawn_larger = 1.25;
        return TryAsked{trunc_int(fw * 1.25), trunc_int(fh * 1.25), brought_back,
                        std::pair{trunc_int(fw * s), trunc_int(fh * s)}, false};
    };
    // The sizes handed ahead that the drawing may still ask for: while it
    // grows, any larger size and the drawing kept brought back (once it
    // leaves nothing out, none); once grown, that one alone, where it is
    // to be drawn (a few left out).
    const auto give_up_unasked = [&](bool growing) {
        const std::int64_t now = missing(ctx);
        const bool brought_back = now > 0 && (growing || (options.document && now <= FEW_LEFT_OUT));
        const TryAsked kept = brought_back_of(ctx.drawn_width, ctx.drawn_height);
        drawn_ahead.give_up_unless([&](const TryAsked& a) {
            if (now == 0) return false;
            if (growing && !a.rows_at) return true;
            return brought_back && a.same(kept);
        });
    };
    // The larger sizes the figure was drawn at, in the order tried.
    std::vector<std::pair<int, int>> grown;
    const double room = static_cast<double>(most_w) * most_h - static_cast<double>(width) * height;
    if (first_missing > 0 && room > 0.0 && static_cast<double>(first_missing) * LABEL_ROOM <= room) {
        // A quarter larger for a label or two (as large as the first
        // canvas a figure is drawn on to be brought back), half as large
        // again for ten.
        double k = 1.0 + std::clamp(0.05 * static_cast<double>(first_missing), 0.25, 0.5);
        // (Where that is no better, the figure is drawn next as large as
        // the page lets it be: drawn ahead meanwhile where the room the
        // first larger size adds is too little for the labels left out,
        // reckoned as above.  Where it holds them, as for most figures
        // that grow, the largest size is seldom asked for next, and drawn
        // ahead it would be drawn for nothing.)
        if (const auto [w1, h1] = size_at(k);
            std::pair{w1, h1} != std::pair{most_w, most_h} &&
            static_cast<double>(w1) * h1 - static_cast<double>(width) * height <
                static_cast<double>(first_missing) * LABEL_ROOM)
            drawn_ahead.ahead({most_w, most_h, options, std::nullopt, false});
        std::pair<int, int> tried{width, height};
        for (int tries = 0; tries < 2; ++tries) {
            const auto [w, h] = size_at(k);
            if (std::pair{w, h} == tried) break;
            tried = {w, h};
            grown.push_back(tried);
            stop_point();
            RenderContext larger;
            auto again = drawn_ahead.take({w, h, options, std::nullopt, false}, &larger);
            larger.drawn_width = w;
            larger.drawn_height = h;
            const std::int64_t before = missing(ctx), now = missing(larger);
            if (now >= before) {
                give_up_unasked(true);
                // No better a little larger: once as large as it may be.
                if (tries > 0) break;
                k = k_most;
                continue;
            }
            const double had = std::sqrt(static_cast<double>(ctx.drawn_width) * ctx.drawn_height /
                                         (static_cast<double>(width) * height));
            drawn = std::move(again);
            ctx = std::move(larger);
            kept_w = w, kept_h = h;
            give_up_unasked(true);
            if (now == 0) break;
            // (Kept as it is, it is drawn next on a larger canvas to be
            // brought back, below: drawn ahead while the loop tries on.)
            if (options.document && now <= FEW_LEFT_OUT) {
                RenderOptions brought_back = options;
                brought_back.drawn_larger = 1.25;
                drawn_ahead.ahead({trunc_int(w * 1.25), trunc_int(h * 1.25), brought_back,
                             std::pair{trunc_int(w * s), trunc_int(h * s)}, false});
            }
            // As much larger again for each label still left out as each
            // of those placed took.
            const double per_label = (std::min(k, k_most) - had) / static_cast<double>(before - now);
            k = std::min(k, k_most) + std::max(per_label * static_cast<double>(now), 0.15);
        }
    }
    // A document figure that leaves nothing out but gives a diagram value
    // on a leader over another member's fill, where it had no other place
    // (a column's tiny end moment at a support between two braces' bands,
    // each way out of its joint closed by a band or the support's glyph),
    // is drawn larger in the same way, its texts the same size: a quarter
    // larger, then as large as the page lets it be.  The first drawing
    // that leaves nothing out and leads fewer values over others' fills
    // is kept (none such: the first drawing stays).
    if (options.document && missing(ctx) == 0 && ctx.values_over_fills > 0 && room > 0.0) {
        std::pair<int, int> tried{ctx.drawn_width, ctx.drawn_height};
        // (The largest size, tried next unless the first leads no value
        // over a fill, is drawn ahead while the first is drawn.)
        if (const std::pair<int, int> largest = size_at(k_most); largest != tried && largest != size_at(1.25))
            drawn_ahead.ahead({largest.first, largest.second, options, std::nullopt, false});
        for (const double k : {1.25, k_most}) {
            const auto [w, h] = size_at(k);
            if (std::pair{w, h} == tried) continue;
            tried = {w, h};
            stop_point();
            RenderContext larger;
            auto again = drawn_ahead.take({w, h, options, std::nullopt, false}, &larger);
            if (missing(larger) > 0 || larger.values_over_fills >= ctx.values_over_fills) continue;
            larger.drawn_width = w;
            larger.drawn_height = h;
            drawn = std::move(again);
            ctx = std::move(larger);
            kept_w = w, kept_h = h;
            if (ctx.values_over_fills == 0) break;
        }
    }
    // Where the page gives no more room and a few are still left out (a
    // long beam's values crowded along it), the figure is drawn once or
    // twice on a larger canvas still, its texts the same size there, and
    // brought back to its size by render, the texts a little smaller.
    // The figure of fw x fh drawn k times larger and brought back to it
    // (letters on leaders, as asked), kept where it leaves fewer out:
    // whether it was.
    const auto brought_back_at = [&](int fw, int fh, double k, bool letters_on_leaders) {
        stop_point();
        RenderContext larger;
        RenderOptions brought_back = options;
        brought_back.drawn_larger = k;
        // (A crowded truss keeps the rows chosen at the size its page
        // block settles to.)
        const std::pair<int, int> asked{trunc_int(fw * s), trunc_int(fh * s)};
        auto again = drawn_ahead.take({trunc_int(fw * k), trunc_int(fh * k), brought_back, asked, letters_on_leaders}, &larger);
        if (missing(larger) >= missing(ctx)) return false;
        larger.drawn_width = fw;
        larger.drawn_height = fh;
        drawn = std::move(again);
        ctx = std::move(larger);
        kept_w = trunc_int(fw * k), kept_h = trunc_int(fh * k);
        kept_options = brought_back;
        kept_asked = asked;
        return true;
    };
    // (Only where the labels still left out are few, FEW_LEFT_OUT: a
    // crowded frame's two dozen values at its knees and a letter or two
    // find room on a larger canvas brought back; a large frame's hundreds
    // would not, and are not drawn again.)
    give_up_unasked(false);
    const int fit_w = ctx.drawn_width, fit_h = ctx.drawn_height;
    if (options.document && missing(ctx) > 0 && missing(ctx) <= FEW_LEFT_OUT)
        for (const double k : {1.25, 1.5})
            if (brought_back_at(fit_w, fit_h, k, false) && missing(ctx) == 0) break;
    // Where joint letters are still left out, or written smaller than the
    // others for want of room by their joints, the drawing kept is drawn
    // once more with each of those on a leader from its joint, farther off
    // than its usual places, at the letters' size; and where some are
    // left out still (a joint by a crowded knee, its places and the ways
    // out to others all taken by the values given before the letters),
    // once more with those letters placed before the values.
    if (options.document && (ctx.letters_left_out > 0 || ctx.letters_shrunk > 0) && missing(ctx) <= FEW_LEFT_OUT)
        for (int round = 0; round < 2 && (ctx.letters_left_out > 0 || (round == 0 && ctx.letters_shrunk > 0)); ++round) {
            stop_point();
            RenderContext led;
            const std::set<std::string> first =
                round == 0 ? std::set<std::string>{}
                           : std::set<std::string>(ctx.letters_missed.begin(), ctx.letters_missed.end());
            auto again = render_at(scene_value, kept_w, kept_h, s, highlights, make, &led, kept_options, kept_asked,
                                   true, first, ctx.found_marks);
            if (missing(led) > missing(ctx) ||
                (missing(led) == missing(ctx) && led.letters_shrunk >= ctx.letters_shrunk))
                continue;
            led.drawn_width = ctx.drawn_width;
            led.drawn_height = ctx.drawn_height;
            drawn = std::move(again);
            ctx = std::move(led);
        }
    // Where labels are left out still, though the page had room to grow
    // the figure (a joint at a crowded knee whose places its values take
    // at every size the page gives), each larger size tried is drawn on a
    // larger canvas still and brought back to it, as above, its letters
    // on leaders where they need them; the first that leaves fewer out is
    // kept, at that size.
    if (options.document && missing(ctx) > 0 && missing(ctx) <= FEW_LEFT_OUT)
        for (const auto& [gw, gh] : grown)
            if (gw * gh > ctx.drawn_width * ctx.drawn_height &&
                (brought_back_at(gw, gh, 1.25, true) || brought_back_at(gw, gh, 1.5, true)))
                break;
    // A document figure's diagram whose letter took a place over a band
    // (its place off the bands by its joint taken by a value, placed
    // before it) is drawn again as kept with those letters placed before
    // the values (letters_off_bands).  Where the drawing kept leaves
    // nothing out, that changes neither its size nor what it leaves out,
    // only where its labels stand: a caller that asks for it gets those
    // rounds to run later.
    if (options.document && (!ctx.letters_on_bands.empty() || !ctx.letters_for_ends.empty()) &&
        ctx.letters_on_bands.size() + ctx.letters_for_ends.size() <= FEW_ON_BANDS && missing(ctx) <= FEW_LEFT_OUT) {
        BandsAsked asked{kept_w,
                         kept_h,
                         s,
                         kept_options,
                         kept_asked,
                         ctx.letters_on_leaders,
                         ctx.letters_first,
                         ctx.letters_on_bands,
                         missing(ctx),
                         ctx.ends_far_tied,
                         ctx.letters_for_ends,
                         ctx.letters_for_ends.empty() ? std::vector<DiagramLabelRecord>{} : ctx.diagram_layout,
                         values_staying(ctx),
                         ctx.found_marks};
        if (later != nullptr && later->scene && missing(ctx) == 0) {
            // (Nothing after these rounds runs for a drawing that leaves
            // nothing out.)
            later->rounds = [scene = later->scene, highlights, make, asked = std::move(asked)]()
                -> std::optional<std::pair<std::unique_ptr<Canvas>, int>> {
                rounds_begun.fetch_add(1, std::memory_order_relaxed);
                auto off = letters_off_bands(*scene, highlights, make, asked);
                if (!off) return std::nullopt;
                return std::move(off->second);
            };
            ctx.found_marks.reset();
            if (last_ctx != nullptr) *last_ctx = std::move(ctx);
            return drawn;
        }
        if (auto off = letters_off_bands(scene_value, highlights, make, asked)) {
            off->first.drawn_width = ctx.drawn_width;
            off->first.drawn_height = ctx.drawn_height;
            drawn = std::move(off->second);
            ctx = std::move(off->first);
        }
    }
    // Where member forces are still left out even so (a bar closed in by
    // others, its value wider than the room between them), the figure is
    // drawn again, grown and brought back as above, with those of steep
    // bars turned along them where that finds room beside them, the rest
    // led out across the bars round theirs, and kept where that leaves
    // fewer out.  Only then: a value upright beside its own bar, its text
    // a little smaller, reads better than one turned or led across others.
    if (options.document && !options.lead_across && ctx.forces_left_out > 0) {
        stop_point();
        RenderContext led;
        RenderOptions across = options;
        across.lead_across = true;
        auto again = render_on(scene_value, width, height, s, highlights, make, &led, across);
        if (missing(led) < missing(ctx)) {
            drawn = std::move(again);
            ctx = std::move(led);
        }
    }
    // (What its passes found is kept for the drawings of it again within
    // this call, not by the drawing handed out.)
    ctx.found_marks.reset();
    if (last_ctx != nullptr) *last_ctx = std::move(ctx);
    return drawn;
}

std::int64_t later_rounds_begun() { return rounds_begun.load(std::memory_order_relaxed); }

}  // namespace detail

TriesAhead::TriesAhead(SpareThreads* spare) : outer_(detail::spare_here) { detail::spare_here = spare; }

TriesAhead::~TriesAhead() { detail::spare_here = outer_; }

SpareThreads* TriesAhead::current() { return detail::spare_here; }

}  // namespace ui_tk::figure_render
