// The figures of a document settled ahead of the page loop on helper
// threads, the layout's bar, and the layout's entry points.
#include "ui_tk/paged_layout.hpp"

#include "core/errors.hpp"
#include "core/numtext.hpp"
#include "solution/scene_keys.hpp"
#include "ui_tk/figure_render.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace ui_tk::paged_layout {

namespace sch = solution::schema;

namespace detail {

namespace {

// The work of a layout as its bar shows it (LayoutOptions::work): what is
// read of the document and the figures' shares, settled whole or drawn in
// part (their stop points counted).  Credits and reports come from any of
// the layout's threads; a report is made each time the work has grown by
// a five-thousandth of the whole.
class WorkMeter {
public:
    WorkMeter(std::function<void(std::int64_t, std::int64_t)> report, std::function<std::int64_t()> read,
              std::int64_t read_total)
        : report_(std::move(report)), read_(std::move(read)),
          total_(read_ ? std::max<std::int64_t>(0, read_total) * WORK_SCALE : 0) {}
    bool wanted() const { return static_cast<bool>(report_); }
    // Before the layout begins.
    void add_total(std::int64_t n) { total_ += n; }
    void credit(std::int64_t n) { credited_.fetch_add(n, std::memory_order_relaxed); }
    // On any of the layout's threads.  The reports are made one at a time
    // (under mutex_), each of the work as it is when made, so each further
    // than the last.  A stop point's report is left out while another is
    // being made (the stop points of the drawings under way soon ask
    // again), but a figure's end waits its turn, and its thread draws no
    // other figure meanwhile: however long the thread making a report is
    // held up, the figures that end meanwhile are at most one a thread,
    // and each figure's end shows on the bar, in order, in the first
    // report made after it.  `figure_done`: a figure's drawing has ended,
    // and the bar moves for it however little it adds.
    void report(bool figure_done = false) {
        if (!report_ || total_ <= 0) return;
        if (figure_done) {
            const std::lock_guard hold(mutex_);
            show(true);
            return;
        }
        if (const std::int64_t shown = shown_.load(std::memory_order_relaxed);
            shown >= 0 && done_now() < std::min(total_, shown + step()))
            return;  // (not grown by a step: asked of no one, most stop points' case)
        const std::unique_lock hold(mutex_, std::try_to_lock);
        if (hold.owns_lock()) show(false);
    }
    // On the layout's thread, once its own drawing has ended.
    void finish() {
        const std::lock_guard hold(mutex_);
        if (report_ && total_ > 0 && shown_.load(std::memory_order_relaxed) < total_) {
            shown_.store(total_, std::memory_order_relaxed);
            report_(total_, total_);
        }
    }

private:
    std::int64_t done_now() const {
        return std::min(total_, (read_ ? read_() * WORK_SCALE : 0) + credited_.load(std::memory_order_relaxed));
    }
    // The growth of the work that moves the bar: a five-thousandth.
    std::int64_t step() const { return std::max<std::int64_t>(1, total_ / 5000); }
    // Makes a report, under mutex_.
    void show(bool figure_done) {
        const std::int64_t done = done_now();
        const std::int64_t shown = shown_.load(std::memory_order_relaxed);
        // (The first report goes at once, with nothing done yet: the bar
        // has its total as the layout begins, whichever thread comes to
        // the first figures.)
        if (done <= shown || (shown >= 0 && !figure_done && done < std::min(total_, shown + step()))) return;
        shown_.store(done, std::memory_order_relaxed);
        report_(done, total_);
    }

    std::function<void(std::int64_t, std::int64_t)> report_;
    std::function<std::int64_t()> read_;
    std::int64_t total_;
    std::atomic<std::int64_t> credited_{0};
    std::mutex mutex_;                     // held while a report is made
    std::atomic<std::int64_t> shown_{-1};  // the last report's (written under mutex_)
};

// The figures of a document being laid out, settled ahead of the
// pagination (FigureBlock::settle: a drawing each) side by side on helper
// threads, in reading order and up to a window ahead of the last one the
// pagination reached, so that the pagination, which needs each figure's
// size in turn, mostly finds it settled; the figures that would end last
// so are begun first (find_late: among them the parts of a figure whose
// trial is under way, that of a small frame's crowded diagram), and
// helpers with nothing else to draw draw the other such parts.  A figure the pagination reaches
// before a helper took it the pagination settles itself; one a helper is
// drawing it waits for (asking the layout's cancel meanwhile).  The helpers stop with the layout (its end, a
// cancel or an error), at their drawings' next stop point, and so does a
// drawing a trial rules out once the trial is made (the whole of a figure
// it parts, the parts of one it keeps whole): the layout does not wait
// for it, and the rounds left of it are not run.
class FigureSettler {
public:
    FigureSettler(const sch::SolutionDocument& doc, std::string_view mode, double s, std::function<bool()> cancelled,
                  WorkMeter& meter)
        : s_(s), trial_draws_whole_(s == detail::WHOLE_TRIAL_SCALE), cancelled_(std::move(cancelled)), meter_(meter) {
        if (!program_draws_figures()) return;
        // (A figure drawn in parts is not: its parts are, each a slot of
        // its own.  They are made when a helper or the pagination first
        // comes to them (parts_of), so the layout begins without waiting
        // for every figure's parts; the bar's shares are counted ahead.)
        std::vector<const sch::Figure*> figures;
        if (doc.problem.figure) figures.push_back(&*doc.problem.figure);
        for (const sch::Section& section : doc.sections)
            for (const sch::Step& step : section.steps)
                if (step.figure && step.visible_in(mode)) figures.push_back(&*step.figure);
        // (A figure that might be parted is first tried whole, at the
        // PDF's scale: the trials run side by side on threads of their own
        // while the helpers settle the figures in reading order, a tried
        // figure whole and in its parts both until its trial is made, and
        // the pagination waits only for the trials of the figures it comes
        // to.  A small frame's first page does not wait for its diagrams'
        // trials.  At the trials' own scale, the PDF's, a trial lays the
        // whole out as its page block would: that drawing is the whole's,
        // which is not drawn beside it.)
        // (Each figure's parts counted side by side: a large frame's
        // figures each measure their scene, and no helper begins before
        // all are counted.)
        std::vector<int> counts(figures.size(), 1);
        std::vector<char> tried(figures.size(), 0);
        count_parts(figures, counts, tried);
        for (std::size_t k = 0; k < figures.size(); ++k) add_figure(*figures[k], counts[k], tried[k]);
        find_twins(figures, counts, tried);
        groups_ = std::make_unique<Group[]>(group_list_.size());
        for (std::size_t g = 0; g < group_list_.size(); ++g) {
            groups_[g].whole = group_list_[g].first;
            groups_[g].first_slot = group_list_[g].second;
            groups_[g].trial = group_trial_[g];
        }
        work_ = std::make_unique<Work[]>(slots_.size());
        for (std::size_t k = 0; k < slots_.size(); ++k) {
            const Slot& slot = slots_[k];
            work_[k].work = slot.group == NO_GROUP
                                ? figure_work(*slot.figure)
                                : part_work(*groups_[slot.group].whole, group_parts_[slot.group]);
            meter_.add_total(work_[k].work.share * WORK_SCALE);
        }
        const auto most = static_cast<std::size_t>(std::clamp(std::thread::hardware_concurrency(), 1u, 12u));
        const auto helpers = std::min<std::size_t>(most, slots_.size());
        window_ = 8 * helpers;
        kept_whole_ = std::make_unique<std::atomic<bool>[]>(trials_.size());
        parted_ = std::make_unique<std::atomic<bool>[]>(trials_.size());
        find_late(helpers + 1);
        late_most_ = std::max<std::size_t>(1, helpers / 2);
        for (std::size_t t = 0; t < std::min(most, trials_.size()); ++t) triers_.emplace_back([this] { try_wholes(); });
        for (std::size_t k = 0; k < helpers; ++k) helpers_.emplace_back([this] { work(); });
        if (tries_drawn_ahead_)
            for (std::size_t k = 0; k < SPARE_THREADS; ++k) spare_threads_.emplace_back([this] { run_spare(); });
    }
    ~FigureSettler() {
        {
            std::lock_guard hold(mutex_);
            stopping_ = true;
        }
        window_moved_.notify_all();
        slot_done_.notify_all();
        decided_.notify_all();
        spare_offered_.notify_all();
        for (std::thread& t : helpers_) t.join();
        for (std::thread& t : triers_) t.join();
        for (std::thread& t : spare_threads_) t.join();
    }
    FigureSettler(const FigureSettler&) = delete;
    FigureSettler& operator=(const FigureSettler&) = delete;

    // The parts of `figure`, drawn in parts, made here the first time they
    // are asked for (on the pagination's thread or a helper's, once); null
    // for one drawn whole or not met.  A figure tried whole waits for its
    // trial (asking the layout's cancel meanwhile); the trial's error, if
    // any, passes through.
    const std::vector<std::shared_ptr<const sch::Figure>>* parts_of(const sch::Figure& figure) {
        const auto at = group_of_.find(&figure);
        if (at == group_of_.end()) return nullptr;
        if (const std::size_t t = groups_[at->second].trial; t != NO_TRIAL) {
            std::unique_lock hold(mutex_);
            // (Read ahead while the pagination waits, the figure is left
            // for the pagination to come to.)
            if (trials_[t].state == Trial::pending && WaitWork::running()) throw PartsNotReady();
            // (No reading ahead here: the parts are asked for while the
            // units are read.)
            while (!decided_.wait_for(hold, std::chrono::milliseconds(10),
                                      [&] { return trials_[t].state != Trial::pending; })) {
                meter_.report();
                if ((cancelled_ && cancelled_()) || PaintStop::requested()) throw LayoutCancelled();
            }
            if (trials_[t].state == Trial::failed) std::rethrow_exception(trials_[t].error);
            if (trials_[t].state == Trial::whole) return nullptr;
        }
        // (Nor does the reading ahead make a figure's parts: each piece of
        // it stays short, and the pagination notices its figure drawn as
        // soon as it is.)
        if (WaitWork::running()) {
            const std::lock_guard hold(mutex_);
            if (!groups_[at->second].made) throw PartsNotReady();
        }
        return &made(at->second);
    }

    // The settled figure for a block of `figure` asked at w × h and scale
    // s, waiting for a helper drawing it; none where the block is to
    // settle it itself (no helper took it, or took it asked otherwise).
    std::optional<SettledFigure> take(const sch::Figure& figure, int w, int h, double s) {
        if (s != s_) return std::nullopt;
        std::size_t k = 0;
        if (const auto at = index_.find(&figure); at != index_.end()) {
            k = at->second;
        } else {
            // (A part: its slot is known once its figure's parts are made.)
            const std::lock_guard hold(mutex_);
            const auto part = part_index_.find(&figure);
            if (part == part_index_.end()) return std::nullopt;
            k = part->second;
        }
        // A figure this thread drew itself before is done now.
        if (self_drawn_) finish_work(*std::exchange(self_drawn_, nullptr));
        std::unique_lock hold(mutex_);
        Slot& slot = slots_[k];
        // (A slot more in the window: one more helper may take one.)
        if (k + 1 > reached_) {
            const std::size_t moved = k + 1 - reached_;
            reached_ = k + 1;
            if (moved == 1)
                window_moved_.notify_one();
            else
                window_moved_.notify_all();
        }
        if (slot.state == Slot::waiting) {
            slot.state = Slot::taken;
            // The block draws it on this thread, its stop points counted.
            self_drawn_ = &work_[k];
            return std::nullopt;
        }
        // (The layout's cancel, asked on its own thread, ends the wait; the
        // bar meanwhile shows the helpers' drawing.)
        const auto drawn = [&] { return slot.state != Slot::drawing; };
        while (!drawn()) {
            if (run_wait_work(hold)) continue;
            if (slot_done_.wait_for(hold, std::chrono::milliseconds(10), drawn)) break;
            meter_.report();
            if ((cancelled_ && cancelled_()) || PaintStop::requested()) throw LayoutCancelled();
        }
        std::optional<SettledFigure> got;
        if (slot.state == Slot::done && slot.asked == std::pair{w, h}) got = std::move(slot.result);
        slot.state = Slot::taken;
        slot.result.reset();
        hold.unlock();
        // Settled here when the helper's drawing was not the one asked for.
        finish_work(work_[k]);
        return got;
    }

    // The size a block of `figure` asked at w × h and scale s settles to,
    // where it is the twin of a figure before it (find_twins) whose block
    // settled when asked so; none otherwise.
    std::optional<std::pair<int, int>> twin_size(const sch::Figure& figure, int w, int h, double s) {
        if (s != s_) return std::nullopt;
        const auto twin = twin_of_.find(&figure);
        if (twin == twin_of_.end()) return std::nullopt;
        const std::lock_guard hold(mutex_);
        const auto size = twin_sizes_.find({twin->second, w, h});
        if (size == twin_sizes_.end()) return std::nullopt;
        return size->second;
    }
    // A block of `figure` asked at w × h and scale s settled to sw × sh:
    // kept for its twins.
    void settled_as(const sch::Figure& figure, int w, int h, double s, int sw, int sh) {
        if (s != s_ || !has_twins_.contains(&figure)) return;
        const std::lock_guard hold(mutex_);
        twin_sizes_.try_emplace({&figure, w, h}, sw, sh);
    }

    // Rounds of a settled figure's making left for later (its painting
    // runs them where they are still left), for a helper to run when it
    // has no figure to settle.
    void finish_later(std::function<void()> finish) {
        if (!finish) return;
        {
            const std::lock_guard hold(mutex_);
            if (stopping_.load()) return;
            finishes_.push_back(Finish{NO_SLOT, std::move(finish)});
        }
        window_moved_.notify_one();
    }

    // A stop point of the drawing on this thread (the layout's own): one
    // unit of the figure it draws, short of its whole share.
    void tick_self() {
        if (self_drawn_) tick(*self_drawn_);
    }
    // At the layout's end: a figure this thread drew last is done.
    void finish_self() {
        if (self_drawn_) finish_work(*std::exchange(self_drawn_, nullptr));
    }

private:
    // A piece of the pagination's work while it waits (WaitWork), run
    // with `hold` let go; whether there was one.  The layout's cancel is
    // asked after it.
    bool run_wait_work(std::unique_lock<std::mutex>& hold) {
        hold.unlock();
        bool ran = false;
        try {
            ran = WaitWork::run_piece();
        } catch (...) {
            hold.lock();
            throw;
        }
        hold.lock();
        if (ran && ((cancelled_ && cancelled_()) || PaintStop::requested())) throw LayoutCancelled();
        return ran;
    }

    static constexpr std::size_t NO_GROUP = static_cast<std::size_t>(-1);
    static constexpr std::size_t NO_TRIAL = static_cast<std::size_t>(-1);
    static constexpr std::size_t NO_SLOT = static_cast<std::size_t>(-1);
    // How many slots from the pagination's next the helpers take before
    // any other.
    static constexpr std::size_t NEXT_FIRST = 3;
    // How many threads count a document's figures' parts at most.
    static constexpr std::size_t COUNTERS = 8;
    // The most members a figure has whose tries are drawn ahead: a small
    // frame's, which grows for the labels it leaves out.  A large frame's
    // figure leaves more out than the page's room could hold, and is not
    // drawn larger: its sizes drawn ahead would be drawn for nothing.
    static constexpr std::size_t MOST_MEMBERS_AHEAD = 120;
    static bool few_members(const sch::Figure& figure) {
        const core::Value* members = figure.scene.find("members");
        return members != nullptr && members->is_list() && members->as_list().size() <= MOST_MEMBERS_AHEAD;
    }
    // A figure tried whole (whole_holds_labels): its slot drawn whole and
    // its group of parts, one of them unused once the trial is made (its
    // share of the bar credited then).  `state` and `error` under mutex_.
    struct Trial {
        const sch::Figure* figure = nullptr;
        int parts = 1;
        std::size_t whole_slot = 0;
        std::size_t group = NO_GROUP;
        enum { pending, whole, parted, failed } state = pending;
        std::exception_ptr error;
    };
    struct Slot {
        // The figure drawn whole; null for a part, its group's part `part`
        // once made (figure_at).
        const sch::Figure* figure = nullptr;
        std::size_t group = NO_GROUP;
        int part = 0;
        std::size_t trial = NO_TRIAL;  // a figure drawn whole: its trial, if tried
        enum { waiting, drawing, done, failed, taken } state = waiting;
        std::pair<int, int> asked{};
        std::optional<SettledFigure> result;
    };

    // A figure's share of the work, its drawing's stop points so far and
    // how much of it (in 1/WORK_SCALE) is credited.
    struct Work {
        FigureWork work;
        std::atomic<std::int64_t> stops{0};
        std::atomic<std::int64_t> credited{0};
    };
    void tick(Work& w) {
        const std::int64_t part = drawing_part(w.work, w.stops.fetch_add(1, std::memory_order_relaxed) + 1);
        std::int64_t before = w.credited.load(std::memory_order_relaxed);
        while (part > before)
            if (w.credited.compare_exchange_weak(before, part)) {
                meter_.credit(part - before);
                meter_.report();
                return;
            }
    }
    // Credits the rest of a figure's share, once.
    void finish_work(Work& w) {
        const std::int64_t whole = w.work.share * WORK_SCALE;
        const std::int64_t before = w.credited.exchange(whole);
        if (before < whole) meter_.credit(whole - before);
        meter_.report(true);
    }

    // A figure drawn in parts and its parts, made once.  The parts are
    // written inside `once` and read only after it: call_once orders them.
    struct Group {
        const sch::Figure* whole = nullptr;
        std::size_t first_slot = 0;
        std::size_t trial = NO_TRIAL;
        std::once_flag once;
        std::vector<std::shared_ptr<const sch::Figure>> parts;
        bool made = false;  // `parts` made (under mutex_)
    };

    // The parts each of `figures` is drawn in (`counts`), and whether its
    // whole is yet to be tried (`tried`), found on up to COUNTERS threads
    // at once; an error finding them passes through.
    static void count_parts(const std::vector<const sch::Figure*>& figures, std::vector<int>& counts,
                            std::vector<char>& tried) {
        std::atomic<std::size_t> next{0};
        std::mutex failed_mutex;
        std::exception_ptr failed;
        const auto count = [&] {
            try {
                // (From the last: a document's diagrams, each long to
                // count, are at its end.)
                for (std::size_t j = next.fetch_add(1); j < figures.size(); j = next.fetch_add(1)) {
                    const std::size_t k = figures.size() - 1 - j;
                    counts[k] = detail::parts_wanted(*figures[k]);
                    tried[k] = detail::whole_trial_pending(*figures[k], counts[k]) ? 1 : 0;
                    if (tried[k] == 0) counts[k] = whole_holds_labels(*figures[k], counts[k]) ? 1 : counts[k];
                }
            } catch (...) {
                next.store(figures.size());
                const std::lock_guard hold(failed_mutex);
                if (!failed) failed = std::current_exception();
            }
        };
        const std::size_t threads = std::min<std::size_t>(
            std::clamp(std::thread::hardware_concurrency(), 1u, static_cast<unsigned>(COUNTERS)), figures.size() / 16);
        std::vector<std::thread> counters;
        for (std::size_t t = 1; t < threads; ++t) counters.emplace_back(count);
        count();
        for (std::thread& t : counters) t.join();
        if (failed) std::rethrow_exception(failed);
    }

    // The trials, in reading order, on threads of their own.
    void try_wholes() {
        // A trial stops with the layout, as a helper's drawing does (a
        // layout that ends has made every trial: one still under way is
        // left by a cancel or an error, and its answer is not kept).  One
        // that draws its whole (at the trials' scale) counts each stop
        // point of that drawing for the whole.
        Work* drawing = nullptr;
        const PaintStop stop([this, &drawing] {
            if (drawing) tick(*drawing);
            return stopping_.load();
        });
        for (std::size_t t = next_trial_.fetch_add(1); t < trials_.size(); t = next_trial_.fetch_add(1)) {
            if (stopping_.load()) return;
            Trial& trial = trials_[t];
            drawing = trial_draws_whole_ ? &work_[trial.whole_slot] : nullptr;
            int state = Trial::failed;
            std::exception_ptr error;
            // (At the trial's own scale the trial is the whole's drawing:
            // kept, the whole is not drawn again.)
            std::optional<SettledFigure> drawn;
            std::pair<int, int> asked{};
            try {
                // (A trial is waited for by its figure's parts or whole,
                // and by every figure after it: its tries are drawn ahead
                // on the spare threads.)
                Spare spare(*this, trial.whole_slot);
                const figure_render::TriesAhead ahead(tries_drawn_ahead_ && few_members(*trial.figure) ? &spare : nullptr);
                const bool whole = trial_draws_whole_
                                       ? detail::whole_holds_labels_settled(*trial.figure, trial.parts, drawn)
                                       : whole_holds_labels(*trial.figure, trial.parts);
                state = whole ? Trial::whole : Trial::parted;
                if (drawn) asked = FigureBlock::first_size(*trial.figure);
            } catch (...) {
                error = std::current_exception();
                drawn.reset();
            }
            drawing = nullptr;
            // (The whole's share is credited here when this trial's drawing
            // is the whole's, or when the whole is drawn by no one; else
            // its drawer credits it as its drawing ends.)
            bool whole_credited_here = state == Trial::failed;
            bool tell = false;  // its parts were made meanwhile, and are used
            {
                const std::lock_guard hold(mutex_);
                tell = state == Trial::parted && groups_[trial.group].made;
                trial.state = static_cast<decltype(trial.state)>(state);
                trial.error = error;
                if (state != Trial::parted) kept_whole_[t].store(true);
                if (state == Trial::parted) parted_[t].store(true);
                Slot& slot = slots_[trial.whole_slot];
                if (state == Trial::whole && drawn && slot.state == Slot::waiting) {
                    if (drawn->finish && !stopping_.load())
                        finishes_.push_back(Finish{trial.whole_slot, drawn->finish});
                    slot.asked = asked;
                    slot.result = std::move(drawn);
                    slot.state = Slot::done;
                    whole_credited_here = true;
                }
                if (state == Trial::parted && slot.state == Slot::waiting) whole_credited_here = true;
                // (A whole settled before its trial parted it is not used:
                // its drawing goes, and the rounds left of it are not run.)
                if (state == Trial::parted && slot.state == Slot::done) {
                    slot.result.reset();
                    slot.state = Slot::taken;
                }
            }
            if (tell) detail::tell_parts_made(*trial.figure);
            decided_.notify_all();
            window_moved_.notify_all();
            slot_done_.notify_all();
            // The way not taken is done with: the whole of a parted figure,
            // the parts of one kept whole (never drawn, so their shares
            // would wait for the layout's end), both after an error.  The
            // way taken is credited by its drawings as each ends.
            if (whole_credited_here) finish_work(work_[trial.whole_slot]);
            if (state != Trial::parted)
                for (int k = 0; k < trial.parts; ++k)
                    finish_work(work_[groups_[trial.group].first_slot + static_cast<std::size_t>(k)]);
        }
    }

    // Whether `figure` is a member's detail: the member with the part of
    // the frame around it.
    static bool is_detail(const sch::Figure* figure) {
        return figure != nullptr && figure->scene.find(solution::scene_keys::SURROUNDINGS) != nullptr;
    }

    // A figure's work for find_late: its share (figure_work) but for a
    // member's detail with supports in it.  There each reaction's value is
    // placed among the few members and joints its window shows, the
    // loads' values and the other reactions' about it, and tried again
    // larger where it fits nowhere: a detail whose every joint has its
    // reactions takes several times as long as one of the same size with
    // none, which its share cannot tell apart.  So its share is grown by
    // three times the square of its reactions per joint shown.
    static std::int64_t detail_work(const sch::Figure* figure, std::int64_t share) {
        if (!is_detail(figure)) return share;
        const auto count = [figure](const char* key) -> double {
            const core::Value* v = figure->scene.find(key);
            return v != nullptr && v->kind() == core::Value::Kind::List ? static_cast<double>(v->as_list().size()) : 0.0;
        };
        const double joints = count(solution::scene_keys::NODES);
        if (!(joints > 0.0)) return share;
        const double per_joint = count(solution::scene_keys::REACTIONS) / joints;
        return static_cast<std::int64_t>(static_cast<double>(share) * (1.0 + 3.0 * per_joint * per_joint));
    }

    // The slots that, drawn in reading order by `threads` threads sharing
    // the work evenly, would end after the rest: those of each figure
    // whose drawing would begin later than the document's work less
    // `threads` times its own.  The helpers take these first, the longest
    // first (of equals, the later), so that a long drawing near the
    // document's end (a large frame's moment diagram, drawn in parts, or
    // its deformed shape) does not begin last and hold up the layout's
    // end; no more than half the helpers draw them at once, the others
    // keeping ahead of the pagination.  A figure's work here is its
    // whole's share (figure_work) however it is drawn: a crowded figure's
    // parts each draw much of its whole's crowd, and one of them may take
    // as long as the whole; a member's detail's is grown by the crowd of
    // its supports (detail_work).  (Guessed before any drawing.  A figure tried
    // whole is one figure, its whole's slot and its parts': a small
    // frame's moment diagram, the first of whose parts, crowded at the
    // supports, takes about as long as the whole, is begun with the
    // layout, while its trial is made, and not after every figure before
    // it.  Its parts drawn before the trial is made are given up where the
    // trial keeps the figure whole.  Only the first figure tried whole
    // here, the longest, has its parts begun so: those of the others tried
    // (a small frame's shear and axial diagrams, whose parts are short to
    // draw and whose trials mostly keep them whole) wait for their trials,
    // or for helpers with nothing else to draw, and are not drawn for
    // nothing while the figures before them wait.)
    void find_late(std::size_t threads) {
        std::vector<std::pair<std::size_t, std::size_t>> figures;  // each figure's first slot and end
        for (std::size_t k = 0; k < slots_.size(); ++k) {
            const bool first = slots_[k].group == NO_GROUP || slots_[k].part == 0;
            const bool tried_part = slots_[k].group != NO_GROUP && trial_of(k) != NO_TRIAL;
            if (first && !tried_part)
                figures.emplace_back(k, k + 1);
            else if (!figures.empty())
                figures.back().second = k + 1;
        }
        const auto work_of = [this](std::size_t k) {
            const Slot& slot = slots_[k];
            return slot.group == NO_GROUP ? detail_work(slot.figure, work_[k].work.share)
                                          : figure_work(*groups_[slot.group].whole).share;
        };
        std::vector<std::int64_t> works(figures.size());
        std::int64_t total = 0;
        for (std::size_t f = 0; f < figures.size(); ++f) total += works[f] = work_of(figures[f].first);
        // (Whether the figure's work is read surer off its scene than a
        // member's detail's, its work, the figure: the details come after
        // the rest, so that a small frame's diagrams are begun before them.)
        std::vector<std::tuple<bool, std::int64_t, std::size_t>> late;
        std::int64_t before = 0;
        for (std::size_t f = 0; f < figures.size(); ++f) {
            const std::int64_t work = works[f];
            if (before + static_cast<std::int64_t>(threads) * work > total)
                late.emplace_back(!is_detail(slots_[figures[f].first].figure), work, f);
            before += work;
        }
        std::sort(late.begin(), late.end(), std::greater<>());
        // (No more of them than the window holds: their drawings wait
        // for the pagination, kept.)
        // (A figure tried whole, its parts first: where its trial parts
        // it, the case of a crowded one, they are what the layout waits
        // for, and its whole is drawn beside its trial besides.)
        bool tried_before = false;  // a figure tried whole is among them already
        for (const auto& [surer, work, f] : late) {
            const auto [first, end] = figures[f];
            const bool tried = slots_[first].group == NO_GROUP && slots_[first].trial != NO_TRIAL;
            if (!(tried && tried_before)) {
                for (std::size_t k = tried ? first + 1 : first; k < end && late_.size() < window_; ++k)
                    late_.push_back(k);
                if (tried) parts_begun_ = first;
            }
            if (tried && late_.size() < window_) late_.push_back(first);
            tried_before = tried_before || tried;
        }
    }

    // What of a figure drawn whole its drawing's layout reads, for the
    // figures laid out alike (find_twins): its scene's entries but the
    // members' styles, each as the shared record it is, its highlights
    // and its kind.  None for a figure whose members' styles may move a
    // label: only the faded members of a member's figure, drawn in
    // another colour at the same width, do not (a highlighted member is
    // drawn wider; a section's faded members count for its cut).
    struct LayoutReads {
        std::vector<std::pair<std::string, const void*>> entries;
        std::vector<std::string> highlights;
        std::string kind;
        auto operator<=>(const LayoutReads&) const = default;
    };
    static std::optional<LayoutReads> layout_reads(const sch::Figure& figure) {
        namespace k = solution::scene_keys;
        if (figure.scene.contains(k::TRUSS_CUT)) return std::nullopt;
        LayoutReads reads{{}, figure.highlights, figure.kind};
        for (const std::string& key : figure.scene.keys()) {
            if (key != k::STYLES) {
                reads.entries.emplace_back(key, figure.scene.entry(key).get());
                continue;
            }
            const core::Value& styles = figure.scene.get(key);
            if (!styles.is_map()) return std::nullopt;
            const auto alike = [](const core::Value& style) {
                return style.is_text() && (style.as_text() == k::STYLE_NORMAL || style.as_text() == k::STYLE_FADED);
            };
            for (const auto& [what, style] : styles.as_map()) {
                if (what == k::OTHERS && alike(style)) continue;
                if (what != k::MEMBERS || !style.is_map()) return std::nullopt;
                for (const auto& [member, own] : style.as_map())
                    if (!alike(own)) return std::nullopt;
            }
        }
        return reads;
    }

    // The figures drawn whole whose drawings lay out alike, those of a
    // small frame's members each with its own member drawn in full and
    // the rest faded: each but the first is the first's twin, which its
    // block settles at the size the first's settled to when asked alike
    // (its own drawing made for its page).  Their slots are not drawn
    // ahead.
    void find_twins(const std::vector<const sch::Figure*>& figures, const std::vector<int>& counts,
                    const std::vector<char>& tried) {
        if (!twins_settled_alike()) return;
        std::map<LayoutReads, const sch::Figure*> first;
        for (std::size_t k = 0; k < figures.size(); ++k) {
            const sch::Figure* figure = figures[k];
            if (counts[k] > 1 || tried[k] != 0 || twin_of_.contains(figure) || has_twins_.contains(figure)) continue;
            std::optional<LayoutReads> reads = layout_reads(*figure);
            if (!reads) continue;
            const auto [at, added] = first.try_emplace(std::move(*reads), figure);
            if (added) continue;
            twin_of_.emplace(figure, at->second);
            has_twins_.insert(at->second);
            slots_[index_.at(figure)].state = Slot::taken;
        }
    }

    // The trial of slot `k`'s figure, or NO_TRIAL.
    std::size_t trial_of(std::size_t k) const {
        const Slot& slot = slots_[k];
        return slot.group != NO_GROUP ? groups_[slot.group].trial : slot.trial;
    }

    // A figure drawn whole (n <= 1), in n parts, or, `tried`, both until
    // its trial is made.
    void add_figure(const sch::Figure& figure, int n, bool tried) {
        if (index_.contains(&figure) || group_of_.contains(&figure)) return;
        const std::size_t t = tried ? trials_.size() : NO_TRIAL;
        if (n <= 1 || tried) {
            index_.emplace(&figure, slots_.size());
            Slot slot;
            slot.figure = &figure;
            slot.trial = t;
            slots_.push_back(std::move(slot));
            if (n <= 1) return;
        }
        const std::size_t g = group_list_.size();
        if (tried) trials_.push_back(Trial{&figure, n, slots_.size() - 1, g, Trial::pending, nullptr});
        group_of_.emplace(&figure, g);
        group_list_.emplace_back(&figure, slots_.size());
        group_trial_.push_back(t);
        group_parts_.push_back(n);
        for (int k = 0; k < n; ++k) {
            Slot slot;
            slot.group = g;
            slot.part = k;
            slots_.push_back(std::move(slot));
        }
    }

    // The parts of group `g`, made on the first call; the later ones (on
    // any thread) wait for them.  An error making them passes through, and
    // the next call tries again.
    const std::vector<std::shared_ptr<const sch::Figure>>& made(std::size_t g) {
        Group& group = groups_[g];
        std::call_once(group.once, [&] {
            // (Not owned: a figure drawn whole is the document's own.  A
            // figure tried whole may have its parts made before its trial
            // is: they are told of (set_parts_made_hook) once it parts it.)
            const std::shared_ptr<const sch::Figure> whole(std::shared_ptr<void>(), group.whole);
            auto parts = group.trial == NO_TRIAL ? figure_parts(whole) : detail::parts_when_parted(whole, false);
            // (A figure about a member keeps fewer parts than counted: the
            // slots past them stay empty.)
            const std::size_t n = std::min<std::size_t>(parts.size(), group_parts_[g]);
            bool tell = false;
            {
                const std::lock_guard hold(mutex_);
                for (std::size_t k = 0; k < n; ++k) part_index_.emplace(parts[k].get(), group.first_slot + k);
                group.parts = std::move(parts);
                group.made = true;
                tell = group.trial != NO_TRIAL && trials_[group.trial].state == Trial::parted;
            }
            if (tell) detail::tell_parts_made(*group.whole);
        });
        return group.parts;
    }

    // The figure slot `k` draws (its part made first); null for a slot
    // past the parts its figure keeps.
    const sch::Figure* figure_at(std::size_t k) {
        const std::size_t g = slots_[k].group;
        if (g == NO_GROUP) return slots_[k].figure;
        const auto& parts = made(g);
        const auto part = static_cast<std::size_t>(slots_[k].part);
        return part < parts.size() && part < static_cast<std::size_t>(group_parts_[g]) ? parts[part].get() : nullptr;
    }

    void work() {
        // Each stop point of a drawing here counts for the figure drawn.
        Work* drawing = nullptr;
        const std::atomic<bool>* given_up = nullptr;
        bool late = false;      // the slot drawn is one of find_late's
        bool critical = false;  // the slot drawn hands its tries ahead
        const PaintStop stop([this, &drawing, &given_up] {
            if (drawing) tick(*drawing);
            return stopping_.load() || (given_up != nullptr && given_up->load());
        });
        for (;;) {
            std::size_t k = 0;
            {
                std::unique_lock hold(mutex_);
                // (A slot waiting in the window, a part of a figure whose
                // trial is not made passed over, chosen as below.)
                std::size_t pick = 0;
                late = false;
                bool tried_whole = false;  // a figure tried whole taken ahead of the window
                bool finishing = false;
                critical = false;
                std::function<void()> spare_job;
                window_moved_.wait(hold, [this, &pick, &late, &tried_whole, &finishing, &spare_job] {
                    while (next_ < slots_.size() && slots_[next_].state != Slot::waiting) ++next_;
                    if (stopping_.load()) return true;
                    // (The tries handed ahead by the drawings waited for,
                    // where the spare threads have not taken them, after
                    // the next figures and the long ones.)
                    const auto take_spare = [this, &spare_job] {
                        if (spare_jobs_.empty()) return false;
                        spare_job = next_spare();
                        return true;
                    };
                    // (With every slot taken, a helper stays for the rounds
                    // left of the drawings still being made.)
                    if (next_ >= slots_.size()) return take_spare() || (finishing = !finishes_.empty());
                    const auto may_take = [this](std::size_t j) {
                        return slots_[j].state == Slot::waiting &&
                               !(trial_of(j) != NO_TRIAL && trials_[trial_of(j)].state == Trial::pending &&
                                 (slots_[j].group != NO_GROUP || trial_draws_whole_));
                    };
                    const std::size_t end = std::min(slots_.size(), reached_ + window_);
                    // (The figures the pagination comes to next go first,
                    // then a figure tried whole: a crowded one, long to
                    // draw, whose trial began with the layout.  At the
                    // trials' scale its trial draws it: it is passed over
                    // until the trial is made.)
                    for (std::size_t j = next_; j < std::min(end, reached_ + NEXT_FIRST); ++j)
                        if (may_take(j)) {
                            pick = j;
                            return true;
                        }
                    for (std::size_t j = next_; j < end && !trial_draws_whole_; ++j)
                        if (slots_[j].state == Slot::waiting && slots_[j].group == NO_GROUP &&
                            slots_[j].trial != NO_TRIAL && trials_[slots_[j].trial].state != Trial::parted) {
                            pick = j;
                            tried_whole = j != parts_begun_;
                            return true;
                        }
                    // (Then the slots that would end last, the longest
                    // first, a part of a figure whose trial is not made
                    // among them, then the window in reading order.)
                    while (late_next_ < late_.size() && slots_[late_[late_next_]].state != Slot::waiting)
                        ++late_next_;
                    for (std::size_t i = late_next_; i < late_.size() && late_drawing_ < late_most_; ++i)
                        if (const std::size_t j = late_[i];
                            may_take(j) || (slots_[j].state == Slot::waiting && slots_[j].group != NO_GROUP)) {
                            pick = j;
                            late = true;
                            return true;
                        }
                    if (take_spare()) return true;
                    for (std::size_t j = next_; j < end; ++j)
                        if (may_take(j)) {
                            pick = j;
                            return true;
                        }
                    // (With nothing else to draw, a part of a figure
                    // whose trial is not made: kept where the trial parts
                    // it, given up where it keeps it whole.)
                    for (const Trial& trial : trials_)
                        if (trial.state == Trial::pending)
                            for (int p = 0; p < trial.parts; ++p)
                                if (const std::size_t j = groups_[trial.group].first_slot + static_cast<std::size_t>(p);
                                    slots_[j].state == Slot::waiting) {
                                    pick = j;
                                    return true;
                                }
                    // (With nothing else to draw, the rounds left of a
                    // figure settled, before its page paints them.)
                    return finishing = !finishes_.empty();
                });
                if (stopping_) return;
                if (spare_job) {
                    hold.unlock();
                    // (Its stops and errors are its drawing's to meet.)
                    try {
                        spare_job();
                    } catch (...) {
                    }
                    continue;
                }
                if (finishing) {
                    Finish finish = std::move(finishes_.front());
                    finishes_.pop_front();
                    // (Those of a whole its trial has parted are not run;
                    // those of one whose trial is under way stop where it
                    // parts it.)
                    const std::size_t t = finish.slot == NO_SLOT ? NO_TRIAL : trial_of(finish.slot);
                    if (t != NO_TRIAL && trials_[t].state == Trial::parted) continue;
                    given_up = t != NO_TRIAL && trials_[t].state == Trial::pending ? &parted_[t] : nullptr;
                    hold.unlock();
                    // (A stop leaves them to the page's painting; an error
                    // is the painting's to meet.)
                    try {
                        finish.run();
                    } catch (...) {
                    }
                    given_up = nullptr;
                    continue;
                }
                k = pick;
                // (A figure drawn whole once its trial parts it, and the
                // parts of one it keeps whole, are not drawn.)
                if (const std::size_t t = trial_of(k);
                    t != NO_TRIAL && trials_[t].state != Trial::pending &&
                    (slots_[k].group == NO_GROUP) != (trials_[t].state == Trial::whole)) {
                    slots_[k].state = Slot::taken;
                    continue;
                }
                slots_[k].state = Slot::drawing;
                if (late) ++late_drawing_;
                // (One of the next the pagination comes to hands its tries
                // ahead to the spare threads, and so does a long one of a
                // figure tried whole, a small frame's crowded diagram, and
                // the whole of such a figure drawn beside its trial (a
                // small frame's shear and axial diagrams, which grow
                // twice or three times, their tries else in a row after
                // every other drawing has ended), but for that of the
                // figure whose parts are begun first, which its trial
                // mostly parts: a large frame's long parts, which leave
                // too many labels out to be drawn again, do not.)
                critical = tries_drawn_ahead_ &&
                           (k < reached_ + NEXT_FIRST || ((late || tried_whole) && trial_of(k) != NO_TRIAL));
                // (A part drawn before its trial is made stops where the
                // trial keeps its figure whole, and its whole, drawn so,
                // where the trial parts it.)
                if (const std::size_t t = trial_of(k); t != NO_TRIAL && trials_[t].state == Trial::pending)
                    given_up = slots_[k].group != NO_GROUP ? &kept_whole_[t] : &parted_[t];
            }
            std::optional<SettledFigure> settled;
            std::pair<int, int> asked{};
            drawing = &work_[k];
            bool empty = false;
            try {
                const sch::Figure* figure = figure_at(k);
                if (figure == nullptr) {
                    empty = true;
                } else {
                    asked = FigureBlock::first_size(*figure);
                    Spare spare(*this, k);
                    const figure_render::TriesAhead ahead(critical && few_members(*figure) ? &spare : nullptr);
                    // (A part's block leaves its blank rows out: its
                    // pixels are needed now.  A whole figure's are painted
                    // with its page, but for the first one's, which the
                    // first pages show: it is painted below, once the
                    // pagination, which waits for its size alone, has it.)
                    settled = settle_figure(*figure, asked.first, asked.second, s_, slots_[k].group != NO_GROUP);
                }
            } catch (...) {
                // The pagination settles the figure itself when it reaches
                // it, and meets the error (or the stop) there.
            }
            drawing = nullptr;
            // (A drawing its trial has ruled out, given up or ended, is
            // done with: its share is credited, its drawing dropped.)
            const bool ruled_out = given_up != nullptr && given_up->load();
            given_up = nullptr;
            if (ruled_out) settled.reset();
            if (settled || empty || ruled_out) finish_work(work_[k]);
            // (The first figure, which the first page shows, is painted
            // here once its size is handed to the pagination, its block
            // given that painting.)
            std::function<void()> paint_after;
            if (k == 0 && settled && !settled->image && settled->paint) {
                auto once = std::make_shared<PaintedOnce>(std::move(settled->paint));
                settled->paint = [once] { return once->image(); };
                paint_after = [once] { once->image(); };
            }
            std::function<void()> finish = settled ? settled->finish : nullptr;
            bool finish_queued = false;
            {
                std::lock_guard hold(mutex_);
                Slot& slot = slots_[k];
                slot.asked = asked;
                slot.result = std::move(settled);
                if (finish && !stopping_.load())
                    finishes_.push_back(Finish{k, std::move(finish)}), finish_queued = true;
                slot.state = empty || ruled_out ? Slot::taken : slot.result ? Slot::done : Slot::failed;
                if (late) --late_drawing_;
            }
            // (One more of find_late's slots may be taken: by any helper
            // waiting, whichever takes another slot first.)
            if (late)
                window_moved_.notify_all();
            else if (finish_queued)
                window_moved_.notify_one();
            // (Only the pagination waits for a slot drawn.)
            slot_done_.notify_one();
            if (paint_after) {
                // (A stop leaves it to the page's painting; an error is the
                // painting's to meet.)
                try {
                    paint_after();
                } catch (...) {
                }
            }
        }
    }

    // A painting made once, on the first thread to ask; another asking
    // meanwhile waits for it, and one stopped (LayoutCancelled) leaves it
    // to the next.
    class PaintedOnce {
    public:
        explicit PaintedOnce(std::function<platform::gfx::RgbImage()> paint) : paint_(std::move(paint)) {}
        platform::gfx::RgbImage image() {
            const std::lock_guard hold(mutex_);
            if (!image_) image_ = paint_();
            return *image_;
        }

    private:
        std::mutex mutex_;
        std::function<platform::gfx::RgbImage()> paint_;
        std::optional<platform::gfx::RgbImage> image_;
    };

    double s_;
    bool trial_draws_whole_;  // the layout's scale is the trials'
    bool tries_drawn_ahead_ = tries_drawn_ahead();
    std::function<bool()> cancelled_;  // asked on the layout's thread alone
    WorkMeter& meter_;
    std::unique_ptr<Work[]> work_;   // one for each slot
    Work* self_drawn_ = nullptr;     // what the layout's thread draws itself
    std::vector<Slot> slots_;
    std::unordered_map<const sch::Figure*, std::size_t> index_;     // figures drawn whole: their slots
    std::unordered_map<const sch::Figure*, std::size_t> group_of_;  // figures drawn in parts: their groups
    std::vector<std::pair<const sch::Figure*, std::size_t>> group_list_;  // each group's figure and first slot
    std::vector<int> group_parts_;                                        // each group's parts, counted
    std::vector<std::size_t> group_trial_;                                // each group's trial, if tried
    std::vector<Trial> trials_;
    // Each trial's figure kept whole (or its trial failed): its parts
    // drawn meanwhile are given up.
    std::unique_ptr<std::atomic<bool>[]> kept_whole_;
    // Each trial's figure parted: its whole drawn meanwhile is given up.
    std::unique_ptr<std::atomic<bool>[]> parted_;
    std::vector<std::size_t> late_;  // find_late's slots, the longest first
    std::size_t parts_begun_ = NO_SLOT;  // the figure tried whole whose parts find_late begins first
    std::size_t late_next_ = 0;      // the first of them a helper may not have taken
    std::size_t late_drawing_ = 0;   // of them being drawn (taken from late_)
    std::size_t late_most_ = 1;      // at once
    std::atomic<std::size_t> next_trial_{0};
    std::condition_variable decided_;  // waited on for a trial made
    std::vector<std::thread> triers_;
    std::unique_ptr<Group[]> groups_;
    std::unordered_map<const sch::Figure*, std::size_t> part_index_;  // parts made: their slots (under mutex_)
    // Each twin's first figure (find_twins), the first figures, and the
    // sizes their blocks settled to as asked (under mutex_).
    std::unordered_map<const sch::Figure*, const sch::Figure*> twin_of_;
    std::unordered_set<const sch::Figure*> has_twins_;
    std::map<std::tuple<const sch::Figure*, int, int>, std::pair<int, int>> twin_sizes_;
    std::size_t window_ = 0;
    std::size_t next_ = 0;     // the first slot a helper may not have taken
    std::size_t reached_ = 0;  // past the last slot the pagination asked for
    std::mutex mutex_;
    std::condition_variable window_moved_;  // the helpers wait on it for the window to move
    std::condition_variable slot_done_;     // the pagination waits on it for a slot drawn
    std::atomic<bool> stopping_{false};
    // The rounds left of figures settled (finish_later), for idle helpers.
    // Each the slot whose drawing it makes, if a helper's (NO_SLOT for one
    // the pagination settled).
    struct Finish {
        std::size_t slot;
        std::function<void()> run;
    };
    std::deque<Finish> finishes_;
    // The tries handed ahead (figure_render::TriesAhead) by the trials'
    // drawings and those of the figures the pagination comes to next,
    // drawn by spare threads of their own and by idle helpers; those of
    // the figures the pagination comes to first go first (each drawing's
    // `rank` is its slot's).
    class Spare : public figure_render::SpareThreads {
    public:
        Spare(FigureSettler& settler, std::size_t rank) : settler_(settler), rank_(rank) {}
        void offer(std::function<void()> job) override {
            {
                const std::lock_guard hold(settler_.mutex_);
                if (settler_.stopping_.load()) return;
                settler_.spare_jobs_.emplace(rank_, std::move(job));
            }
            settler_.spare_offered_.notify_one();
            settler_.window_moved_.notify_one();
        }

    private:
        FigureSettler& settler_;
        std::size_t rank_;
    };
    std::multimap<std::size_t, std::function<void()>> spare_jobs_;  // by rank, under mutex_
    // The first of the tries handed ahead, taken off the queue (under mutex_).
    std::function<void()> next_spare() {
        auto first = spare_jobs_.begin();
        std::function<void()> job = std::move(first->second);
        spare_jobs_.erase(first);
        return job;
    }
    std::condition_variable spare_offered_;  // the spare threads wait on it
    std::vector<std::thread> spare_threads_;
    // (A few: the tries are offered by a few drawings at a time.)
    static constexpr std::size_t SPARE_THREADS = 4;
    void run_spare() {
        const PaintStop stop([this] { return stopping_.load(); });
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock hold(mutex_);
                spare_offered_.wait(hold, [this] { return stopping_.load() || !spare_jobs_.empty(); });
                if (stopping_.load()) return;
                job = next_spare();
            }
            try {
                job();
            } catch (...) {
            }
        }
    }
    std::vector<std::thread> helpers_;
};

// The settler of the layout running on this thread, if any.
thread_local FigureSettler* this_threads_settler = nullptr;

// The pagination's work while it waits on this thread, if any.
thread_local WaitWork* this_threads_wait_work = nullptr;

}  // namespace

WaitWork::WaitWork(std::function<bool()> piece) : piece_(std::move(piece)), outer_(this_threads_wait_work) {
    this_threads_wait_work = this;
}

WaitWork::~WaitWork() { this_threads_wait_work = outer_; }

bool WaitWork::run_piece() {
    WaitWork* work = this_threads_wait_work;
    if (work == nullptr || work->running_ || !work->piece_) return false;
    work->running_ = true;
    struct Ran {
        WaitWork* work;
        ~Ran() { work->running_ = false; }
    } ran{work};
    return work->piece_();
}

namespace {
std::atomic<bool> reads_ahead{true};
}  // namespace

void set_pagination_reads_ahead(bool on) { reads_ahead.store(on); }

bool pagination_reads_ahead() { return reads_ahead.load(); }

namespace {
std::atomic<bool> paints_ahead{true};
}  // namespace

void set_first_pages_painted_ahead(bool on) { paints_ahead.store(on); }

bool first_pages_painted_ahead() { return paints_ahead.load(); }

namespace {
std::atomic<bool> tries_ahead{true};
}  // namespace

void set_tries_drawn_ahead(bool on) { tries_ahead.store(on); }

bool tries_drawn_ahead() { return tries_ahead.load(); }

namespace {
std::atomic<bool> twins_alike{true};
}  // namespace

void set_twins_settled_alike(bool on) { twins_alike.store(on); }

bool twins_settled_alike() { return twins_alike.load(); }

bool WaitWork::running() {
    const WaitWork* work = this_threads_wait_work;
    return work != nullptr && work->running_;
}

std::vector<std::shared_ptr<const sch::Figure>> page_parts(std::shared_ptr<const sch::Figure> figure) {
    if (figure && this_threads_settler != nullptr)
        if (const auto* parts = this_threads_settler->parts_of(*figure)) return *parts;
    return figure_parts(std::move(figure));
}

std::optional<SettledFigure> settled_ahead(const sch::Figure& figure, int w, int h, double s) {
    if (this_threads_settler == nullptr) return std::nullopt;
    return this_threads_settler->take(figure, w, h, s);
}

std::optional<std::pair<int, int>> twin_size(const sch::Figure& figure, int w, int h, double s) {
    if (this_threads_settler == nullptr) return std::nullopt;
    return this_threads_settler->twin_size(figure, w, h, s);
}

void settled_as(const sch::Figure& figure, int w, int h, double s, int settled_w, int settled_h) {
    if (this_threads_settler != nullptr) this_threads_settler->settled_as(figure, w, h, s, settled_w, settled_h);
}

void finish_ahead(std::function<void()> finish) {
    if (this_threads_settler != nullptr) this_threads_settler->finish_later(std::move(finish));
}

std::vector<Page> layout_streamed(const sch::DocumentPtr& doc, double scale, const LayoutOptions& options,
                                  const UnitStream& source, const std::function<std::int64_t()>& read,
                                  std::int64_t read_total) {
    if (!doc) throw core::ValueError("no document to lay out");
    if (!std::isfinite(scale) || scale <= 0.0) throw core::ValueError("the layout scale must be a positive number");
    if (!std::isfinite(options.page_height) || options.page_height < MIN_PAGE_H)
        throw core::ValueError("the page height must be a number of at least " + core::num::integer(MIN_PAGE_H) +
                               " pixels");
    const FooterParts footer = footer_settings(*doc, options.footer_left, options.footer_center, options.page_numbers);
    if (options.cancelled && options.cancelled()) throw LayoutCancelled();
    const std::string mode = options.mode && !options.mode->empty() ? *options.mode : doc->mode;
    // The cover reads nothing of the figures: it is handed out before the
    // figures are counted into their parts and their helpers begin (which
    // reads every scene of a large frame's document).
    std::optional<Page> cover;
    if (options.early_page) {
        cover = cover_of(*doc, scale, options.page_height);
        options.early_page(*cover);
    }
    WorkMeter meter(options.work, read, read_total);
    FigureSettler settler(*doc, mode, scale, options.cancelled, meter);
    struct Current {
        FigureSettler* outer = this_threads_settler;
        ~Current() { this_threads_settler = outer; }
    } current;
    this_threads_settler = &settler;
    if (!meter.wanted())
        return layout_pages(*doc, scale, footer, options.cancelled, source, options.early_page, options.progress,
                            options.page_height, std::move(cover));
    // The layout's checks between its blocks, and the stop points of a
    // figure it draws itself, report its work as they come.
    const std::function<bool()> cancelled = [&meter, &options] {
        meter.report();
        return options.cancelled && options.cancelled();
    };
    const PaintStop counted([&meter, &settler] {
        settler.tick_self();
        meter.report();
        return false;
    });
    meter.report();
    std::vector<Page> pages = layout_pages(*doc, scale, footer, cancelled, source, options.early_page,
                                           options.progress, options.page_height, std::move(cover));
    settler.finish_self();
    meter.finish();
    return pages;
}

std::vector<Page> layout_with(const sch::DocumentPtr& doc, double scale, const LayoutOptions& options,
                              const UnitSource& source) {
    // The units are made when the layout first asks, under RENDER_LOCK.
    std::optional<std::vector<Unit>> all;
    std::size_t next = 0;
    const UnitStream stream = [&]() -> std::optional<Unit> {
        if (!all) all = source();
        if (next >= all->size()) return std::nullopt;
        return std::move((*all)[next++]);
    };
    return layout_streamed(doc, scale, options, stream);
}

}  // namespace detail

FigureWork figure_work(const sch::Figure& figure) {
    std::int64_t n = 0;
    for (const std::string& key : figure.scene.keys())
        if (const core::Value* v = figure.scene.find(key); v != nullptr && v->kind() == core::Value::Kind::List)
            n += static_cast<std::int64_t>(v->as_list().size());
    const double d = static_cast<double>(n);
    return {1 + static_cast<std::int64_t>(d * std::sqrt(d) / 8.0), n};
}

FigureWork part_work(const sch::Figure& figure, int parts) {
    const FigureWork whole = figure_work(figure);
    if (parts <= 1) return whole;
    const double d = static_cast<double>(std::max<std::int64_t>(1, whole.entries / parts));
    return {1 + static_cast<std::int64_t>(d * std::sqrt(d) / 8.0), static_cast<std::int64_t>(d)};
}

std::vector<Page> layout(const sch::DocumentPtr& doc, double scale, const LayoutOptions& options) {
    if (!doc) throw core::ValueError("no document to lay out");
    const std::string mode = options.mode && !options.mode->empty() ? *options.mode : doc->mode;
    // The units are made as the pages reach them: the first pages of a
    // long document do not wait for the rest to be read.
    auto source = std::make_shared<DocumentUnits>(doc, mode);
    return detail::layout_streamed(
        doc, scale, options, [source] { return source->next(); }, [source] { return source->steps_read(); },
        source->steps_total());
}

}  // namespace ui_tk::paged_layout
