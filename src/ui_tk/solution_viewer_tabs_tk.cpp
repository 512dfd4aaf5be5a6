#include "ui_tk/solution_viewer_parts.hpp"

#include <algorithm>
#include <functional>
#include <span>
#include <utility>

#include "core/parallel.hpp"
#include "solution/quiz.hpp"
#include "style/controls_tk.hpp"
#include "ui_tk/deflection_animation_tk.hpp"
#include "ui_tk/interactive_diagram_tk.hpp"
#include "ui_tk/interactive_results_tk.hpp"
#include "ui_tk/practice_panel_tk.hpp"
#include "utils/applog.hpp"
#include "utils/preferences.hpp"

namespace ui_tk {

namespace tk = platform::tk;
namespace sv = solution_viewer;
namespace pl = paged_layout;
using tk::Obj;
using tk::Widget;
using viewer_parts::ignore_tk;
using viewer_parts::let_go;
using viewer_parts::quiz_decode_observer;
using viewer_parts::sheet_rgba;

namespace {

constexpr const char* QUIZ_PREPARING = "Preparing the quiz-style solution\u2026";
constexpr const char* QUIZ_FAILED = "The quiz-style solution could not be prepared.";

bool pref_on(std::string_view section, std::string_view key) {
    try {
        const core::Value v = utils::preferences::get(section, key);
        return v.as_bool();
    } catch (...) {
        return false;
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Tabs

std::vector<Widget> SolutionViewer::solution_tabs() const {
    std::vector<Widget> out{detail, tables, interactive, animate};
    if (quiz_tab_shown) out.push_back(quiz);
    return out;
}

void SolutionViewer::sync_quiz_tab() {
    const bool on = pref_on("export", "quiz_solution");
    if (on && !quiz_tab_shown) {
        tk.call({book, "insert", 1, quiz, "-text", "Quiz-type solution"});
        quiz_tab_shown = true;
        if (practice_first_locked) ignore_tk([&] { tk.call({book, "tab", quiz, "-state", "disabled"}); });
    } else if (!on && quiz_tab_shown) {
        tk.call({book, "forget", quiz});
        quiz_tab_shown = false;
        reset_quiz();
    }
}

void SolutionViewer::apply_practice_first() {
    practice_first_locked = pref_on("general", "practice_first");
    for (const Widget& t : solution_tabs())
        ignore_tk([&] { tk.call({book, "tab", t, "-state", practice_first_locked ? "disabled" : "normal"}); });
    if (practice_first_locked) ignore_tk([&] { tk.call({book, "select", practice}); });
}

void SolutionViewer::give_up_practice_first() {
    practice_first_locked = false;
    for (const Widget& t : solution_tabs()) ignore_tk([&] { tk.call({book, "tab", t, "-state", "normal"}); });
}

void SolutionViewer::show_section(const std::string& key) {
    give_up_practice_first();
    try {
        tk.call({book, "select", detail});
    } catch (const tk::TclError&) {
        return;
    }
    std::optional<std::size_t> found;
    for (std::size_t i = 0; i < nav_keys.size() && !found; ++i)
        if (nav_keys[i] == key) found = i;
    for (std::size_t i = 0; i < nav_targets.size() && !found && pages; ++i) {
        const auto p = static_cast<std::size_t>(nav_targets[i]);
        if (p < pages->size()) {
            const auto& secs = (*pages)[p].sections;
            if (std::find(secs.begin(), secs.end(), key) != secs.end()) found = i;
        }
    }
    if (!found) return;
    tk.call({nav, "selection", "clear", 0, "end"});
    tk.call({nav, "selection", "set", *found});
    tk.call({nav, "activate", *found});
    on_nav();
}

void SolutionViewer::on_tab_changed() {
    std::string selected;
    try {
        selected = tk.call({book, "select"}).str();
    } catch (const tk::TclError&) {
        return;
    }
    const std::pair<const Widget*, const char*> names[] = {
        {&detail, "Detailed solution"}, {&quiz, "Quiz-type solution"}, {&diagrams, "Diagrams"},
        {&tables, "Tables"},           {&practice, "Practice"},        {&interactive, "Interactive diagrams"},
        {&animate, "Deflection animation"}};
    for (const auto& [w, name] : names)
        if (w->path() == selected) {
            try {
                host.update_status(std::string("Showing: ") + name);
            } catch (...) {
            }
        }
    ignore_tk([&] {
        const bool managed = !tk.call({"winfo", "manager", page_tools}).str().empty();
        if (selected == detail.path() && !managed) tk.call({"pack", page_tools, "-side", "left", "-after", mode_box});
        else if (selected != detail.path() && managed) tk.call({"pack", "forget", page_tools});
    });
    if (selected == diagrams.path()) ensure_diagrams();
    else if (selected == tables.path()) ensure_tables();
    else if (selected == practice.path()) ensure_practice();
    else if (selected == interactive.path()) ensure_interactive();
    else if (selected == animate.path()) ensure_animation();
    else if (selected == quiz.path()) ensure_quiz();
}

// The Diagrams, Practice, Interactive and Animate tabs are filled by their
// own subsystems; until then each stays an empty frame.
void SolutionViewer::ensure_diagrams() {
    if (diagrams_built_) return;
    diagrams_built_ = true;
    build_diagrams();
    ignore_tk([&] { install_local_keys(); });
}
void SolutionViewer::ensure_tables() {
    if (tables_built_) return;
    tables_built_ = true;
    build_tables();
    ignore_tk([&] { install_local_keys(); });
}
void SolutionViewer::ensure_practice() {
    if (practice_built_) return;
    practice_built_ = true;
    practice_panel = std::make_unique<PracticePanel>(*this, practice);
    ignore_tk([&] { install_local_keys(); });
}
void SolutionViewer::ensure_interactive() {
    if (interactive_built_) return;
    interactive_built_ = true;
    interactive_panel = std::make_unique<InteractiveResultsPanel>(*this, interactive);
    ignore_tk([&] { install_local_keys(); });
}
void SolutionViewer::ensure_animation() {
    if (animate_panel) return;
    animate_panel = std::make_unique<DeflectionAnimationPanel>(*this, animate);
    animation_built_ = true;
}

void SolutionViewer::ensure_quiz() {
    if (quiz_built_) return;
    quiz_built_ = true;
    quiz_canvas = quiz.child("canvas");
    Widget bar = quiz.child("vbar");
    tk.call({"canvas", quiz_canvas, "-background", sv::DESK, "-highlightthickness", 0});
    tk.call({"ttk::scrollbar", bar, "-orient", "vertical", "-command", Obj::list({quiz_canvas, "yview"})});
    // The scrollbar as before, then the pages coming into view converted.
    commands_.push_back(tk.command_fn([this, hide = style::controls::autohide(tk, bar)](const std::vector<Obj>& args) -> Obj {
        std::vector<Obj> words = hide.as_list();
        words.insert(words.end(), args.begin(), args.end());
        ignore_tk([&] { tk.call(std::span<const Obj>(words)); });
        if (!quiz_convert_job_.pending()) quiz_convert_job_ = tk.after(0, [this] { convert_quiz_visible(); });
        return {};
    }));
    tk.call({quiz_canvas, "configure", "-yscrollcommand", commands_.back()});
    tk.call({"pack", bar, "-side", "right", "-fill", "y"});
    tk.call({"pack", quiz_canvas, "-side", "left", "-fill", "both", "-expand", 1});
    tk.call({quiz_canvas, "create", "text", 20, 20, "-anchor", "nw", "-text", QUIZ_PREPARING, "-font",
             style::controls::tk_font("Segoe UI", 11), "-fill", "#334155"});
    quiz_pages.reset();
    quiz_laid_out = false;
    quiz_early_taken_ = 0;
    quiz_photos_.clear();
    bind_diagram_wheel(quiz_canvas);
    auto state = std::make_shared<sv::RunState>();
    state->current = quiz_gen_;
    state->gen = quiz_gen_->fetch_add(1) + 1;
    // The quiz-type solution is made and shown whole; its first pages show
    // as soon as they are laid out, the first two painted on the worker
    // before they are handed over, the others painted for their photos
    // when they come near the view.
    state->early_pages = true;
    state->paint_early = true;
    sv::start_layout_worker(
        state,
        [d = doc] {
            return std::make_shared<const solution::schema::SolutionDocument>(solution::quiz::quiz_document(*d));
        },
        false);
    quiz_poll_job_ = tk.after(100, [this, state] { quiz_poll(state); });
    bindings_.push_back(tk.bind(
        quiz_canvas, "<Configure>",
        [this](const tk::Event&) { quiz_place_job_ = tk.after(120, [this] { place_quiz(); }); }, true));
}

void SolutionViewer::quiz_poll(std::shared_ptr<sv::RunState> state) {
    if (state->gen != quiz_gen_->load()) return;
    std::unique_lock lock(state->mutex);
    if (!state->done) {
        std::shared_ptr<const std::vector<pl::Page>> early;
        if (state->early.size() > quiz_early_taken_) {
            early = std::make_shared<const std::vector<pl::Page>>(state->early);
            quiz_early_taken_ = state->early.size();
        }
        lock.unlock();
        if (early) {
            quiz_pages = std::move(early);
            place_quiz();
        }
        quiz_poll_job_ = tk.after(100, [this, state] { quiz_poll(state); });
        return;
    }
    if (state->cancelled) return;
    if (state->error) {
        // The first pages of a quiz that will not come go with it.
        drop_quiz_conversions();
        quiz_pages.reset();
        quiz_photos_.clear();
        quiz_items_.clear();
        tk.call({quiz_canvas, "delete", "all"});
        tk.call({quiz_canvas, "create", "text", 20, 20, "-anchor", "nw", "-text", QUIZ_FAILED, "-font",
                 style::controls::tk_font("Segoe UI", 11), "-fill", "#b91c1c"});
        return;
    }
    // Taken, as the Detailed solution's are (poll); the quiz-type document
    // itself is not kept (export makes its own).
    let_go(quiz_pages);
    quiz_pages = std::move(state->pages);
    solution::schema::DocumentPtr made = std::move(state->made);
    quiz_laid_out = true;
    lock.unlock();
    let_go(made);
    release_early(*state);
    place_quiz();
}

void SolutionViewer::place_quiz() {
    quiz_place_job_.cancel();
    if (!quiz_built_ || !quiz_pages || quiz_pages->empty() || !tk.exists(quiz_canvas)) return;
    std::vector<sv::Size> sizes;
    for (const pl::Page& p : *quiz_pages) sizes.push_back({p.image.width(), p.image.height()});
    // A canvas not yet given its size (width 1) is placed by its first
    // <Configure>, not squeezed to the narrowest layout now.
    const int width = static_cast<int>(tk.call({"winfo", "width", quiz_canvas}).as_int());
    if (width <= 1) return;
    const auto q = sv::quiz_placement(width, sizes);
    // Pages already converted at the same size keep their photos.
    std::vector<std::optional<tk::Photo>> kept(quiz_pages->size());
    for (std::size_t k = 0; k < quiz_photos_.size() && k < kept.size(); ++k)
        if (k < quiz_place_.sizes.size() && quiz_place_.sizes[k] == q.sizes[k]) kept[k] = std::move(quiz_photos_[k]);
    tk.call({quiz_canvas, "delete", "all"});
    quiz_photos_ = std::move(kept);
    quiz_items_.clear();
    for (std::size_t k = 0; k < quiz_pages->size(); ++k) {
        const auto [x, y] = q.placement.offsets[k];
        tk.call({quiz_canvas, "create", "rectangle", x, y, x + q.sizes[k].w, y + q.sizes[k].h, "-fill", "#ffffff",
                 "-outline", ""});
        quiz_items_.push_back(tk.call({quiz_canvas, "create", "image", x, y, "-anchor", "nw", "-image",
                                       quiz_photos_[k] ? Obj(*quiz_photos_[k]) : Obj("")})
                                  .str());
    }
    quiz_place_ = q;
    tk.call({quiz_canvas, "configure", "-scrollregion", Obj::list({0, 0, q.width, q.placement.scroll_height})});
    convert_quiz_visible();
}

// The quiz pages near the view: those in view and a view's height on
// either side, and of them the ones in view first, top down.
std::pair<std::vector<int>, std::vector<int>> SolutionViewer::quiz_near() const {
    const auto frac = tk.call({quiz_canvas, "yview"}).as_list();
    const int height = std::max(1, static_cast<int>(tk.call({"winfo", "height", quiz_canvas}).as_int()));
    const double top = frac.empty() ? 0.0 : frac[0].as_double() * quiz_place_.placement.scroll_height;
    const std::vector<int> near =
        sv::visible_pages(quiz_place_.placement.offsets, quiz_place_.sizes, std::max(0.0, top - height), 3 * height);
    std::vector<int> order = sv::visible_pages(quiz_place_.placement.offsets, quiz_place_.sizes, top, height);
    for (int k : near)
        if (std::find(order.begin(), order.end(), k) == order.end()) order.push_back(k);
    return {near, order};
}

// Starts the conversions of the pages near the view without a photo, a
// few at a time on display workers (the pages in view first); each one
// that comes back is put into its photo in an event of its own and starts
// the next.  In a long solution the photos of far pages go.
void SolutionViewer::convert_quiz_visible() {
    quiz_convert_job_.cancel();
    if (!quiz_built_ || !quiz_pages || !tk.exists(quiz_canvas) || quiz_items_.size() != quiz_pages->size() ||
        quiz_place_.sizes.size() != quiz_pages->size())
        return;
    const auto [near, order] = quiz_near();
    const int n = static_cast<int>(quiz_pages->size());
    if (n > sv::SMALL_DOCUMENT_PAGES && !near.empty()) {
        for (int k = 0; k < n; ++k) {
            const auto idx = static_cast<std::size_t>(k);
            if (!quiz_photos_[idx] || (k >= near.front() - sv::KEPT_PAGES && k <= near.back() + sv::KEPT_PAGES)) continue;
            tk.call({quiz_canvas, "itemconfigure", quiz_items_[idx], "-image", ""});
            quiz_photos_[idx].reset();
        }
    }
    for (int k : order) {
        const auto idx = static_cast<std::size_t>(k);
        if (k < 0 || k >= n || quiz_photos_[idx] || quiz_converting(k)) continue;
        if (quiz_conversions_under_way() >= QUIZ_CONVERSIONS) break;
        start_quiz_conversion(k);
    }
}

bool SolutionViewer::quiz_current(const Conversion& c) const {
    const auto idx = static_cast<std::size_t>(c.page);
    return c.epoch == quiz_epoch_->load() && c.pages == quiz_pages && idx < quiz_place_.sizes.size() &&
           quiz_place_.sizes[idx].w == c.w && quiz_place_.sizes[idx].h == c.h;
}

bool SolutionViewer::quiz_converting(int k) const {
    return std::any_of(quiz_conversions_.begin(), quiz_conversions_.end(),
                       [&](const std::shared_ptr<Conversion>& c) { return c->page == k && quiz_current(*c); });
}

int SolutionViewer::quiz_conversions_under_way() const {
    return static_cast<int>(std::count_if(quiz_conversions_.begin(), quiz_conversions_.end(),
                                          [&](const std::shared_ptr<Conversion>& c) { return quiz_current(*c); }));
}

void SolutionViewer::start_quiz_conversion(int k) {
    const auto idx = static_cast<std::size_t>(k);
    auto job = std::make_shared<Conversion>();
    job->kind = Conversion::Kind::quiz;
    job->page = k;
    job->epoch = quiz_epoch_->load();
    job->pages = quiz_pages;
    job->w = std::max(1, static_cast<int>(quiz_place_.sizes[idx].w));
    job->h = std::max(1, static_cast<int>(quiz_place_.sizes[idx].h));
    // A page not painted yet is painted here for its photo alone and not
    // kept, so a long quiz holds no more paintings for having been scrolled
    // through (its first pages come painted).
    auto work = [job, epoch = quiz_epoch_] {
        job->produce([&] { return epoch->load() != job->epoch || sv::workers_stopping(); },
                     [&] {
                         if (const auto observer = quiz_decode_observer().get()) observer();
                         if (epoch->load() != job->epoch) return std::vector<std::uint8_t>{};
                         const pl::Page& page = (*job->pages)[static_cast<std::size_t>(job->page)];
                         std::optional<pl::Page> fresh = page.paint_once();
                         return fresh ? sheet_rgba(fresh->image.raster(), job->w, job->h)
                                      : sheet_rgba(page.image.decode(), job->w, job->h);
                     });
    };
    quiz_conversions_.push_back(job);
    if (!sv::start_display_worker(work)) work();
    if (!quiz_convert_poll_job_.pending()) quiz_convert_poll_job_ = tk.after(10, [this] { poll_quiz_conversions(); });
}

void SolutionViewer::drop_quiz_conversions() {
    quiz_epoch_->fetch_add(1);
    for (auto& c : quiz_conversions_) core::parallel::release_later(std::move(c));
    quiz_conversions_.clear();
    quiz_convert_poll_job_.cancel();
}

void SolutionViewer::poll_quiz_conversions() {
    if (!alive_) return;
    // One page put into its photo an event; those made for other pages or
    // sizes go.
    std::shared_ptr<Conversion> ready;
    for (auto it = quiz_conversions_.begin(); it != quiz_conversions_.end();) {
        bool done;
        {
            std::lock_guard lock((*it)->mutex);
            done = (*it)->done;
        }
        if (done && !quiz_current(**it)) {
            core::parallel::release_later(std::move(*it));
            it = quiz_conversions_.erase(it);
        } else if (done && !ready) {
            ready = *it;
            it = quiz_conversions_.erase(it);
        } else {
            ++it;
        }
    }
    if (!quiz_conversions_.empty())
        quiz_convert_poll_job_ = tk.after(10, [this] { poll_quiz_conversions(); });
    if (!ready) return;
    const auto idx = static_cast<std::size_t>(ready->page);
    if (ready->error) {
        try {
            std::rethrow_exception(ready->error);
        } catch (const tk::TclError&) {
            throw;
        } catch (...) {
            utils::applog::log_exception("A quiz page could not be shown", std::current_exception());
        }
    }
    if (idx < quiz_photos_.size() && !quiz_photos_[idx] && idx < quiz_items_.size() && !ready->rgba.empty()) {
        // Shown first, filled second (see poll_conversions).
        tk::Photo photo = tk.photo();
        tk.call({quiz_canvas, "itemconfigure", quiz_items_[idx], "-image", photo});
        photo.put_rgba(ready->rgba.data(), ready->w, ready->h, ready->w * 4);
        quiz_photos_[idx] = std::move(photo);
    }
    // The next pages near the view, from an event of their own.
    if (!quiz_convert_job_.pending()) quiz_convert_job_ = tk.after(1, [this] { convert_quiz_visible(); });
}

int SolutionViewer::quiz_converted_pages() const {
    return static_cast<int>(
        std::count_if(quiz_photos_.begin(), quiz_photos_.end(), [](const auto& p) { return p.has_value(); }));
}

void SolutionViewer::reset_quiz() {
    quiz_gen_->fetch_add(1);
    quiz_poll_job_.cancel();
    quiz_place_job_.cancel();
    quiz_convert_job_.cancel();
    drop_quiz_conversions();
    quiz_items_.clear();
    quiz_place_ = {};
    if (quiz_built_) {
        ignore_tk([&] {
            for (const auto& c : tk.call({"winfo", "children", quiz}).as_strings()) tk.call({"destroy", c});
        });
    }
    quiz_built_ = false;
    let_go(quiz_pages);
    quiz_laid_out = false;
    quiz_photos_.clear();
    if (quiz_tab_shown && tk.call({book, "select"}).str() == quiz.path()) ensure_quiz();
}

void SolutionViewer::bind_diagram_wheel(const Widget& target) {
    // The mark of a bound widget: it goes, with the widget's handlers, when
    // the widget is destroyed, so a widget made later under the same name is
    // bound again.
    struct WheelMark {
        std::weak_ptr<std::vector<std::string>> bound;
        std::string path;
        std::vector<tk::Binding> handlers;
        ~WheelMark() {
            if (auto b = bound.lock()) std::erase(*b, path);
        }
    };
    std::function<void(const Widget&)> visit = [&](const Widget& w) {
        if (std::find(wheel_bound_->begin(), wheel_bound_->end(), w.path()) == wheel_bound_->end()) {
            auto mark = std::make_shared<WheelMark>();
            mark->bound = wheel_bound_;
            mark->path = w.path();
            for (const char* seq : {"<MouseWheel>", "<Button-4>", "<Button-5>"})
                mark->handlers.push_back(tk.bind_break(
                    w, seq, [this, target](const tk::Event& e) { return wheel(e, target, false); }, true));
            tk.keep_while_exists(w, mark);
            wheel_bound_->push_back(w.path());
        }
        for (const auto& c : tk.call({"winfo", "children", w}).as_strings()) visit(Widget(c));
    };
    visit(target);
}

std::shared_ptr<SolutionViewer> show(ViewerHost& host, std::optional<Widget> parent) {
    tk::Interp& tk = host.interp();
    if (!parent) {
        Widget top = tk.unique_child(host.root_window(), "solution");
        tk.call({"toplevel", top});
        tk.call({"wm", "title", top, "Detailed Solution"});
        tk.call({"wm", "geometry", top, "1200x820"});
        parent = top;
    } else {
        for (const auto& c : tk.call({"winfo", "children", *parent}).as_strings()) tk.call({"destroy", c});
    }
    auto viewer = std::make_shared<SolutionViewer>(host, *parent);
    viewer->self = viewer;
    // The frame keeps its viewer; when the frame goes, the viewer stops and
    // its host lets go of it.
    struct WindowWatch {
        std::shared_ptr<SolutionViewer> viewer;
        ~WindowWatch() {
            if (!viewer) return;
            try {
                viewer->window_gone();
            } catch (...) {
                utils::applog::log_exception("Closing the solution viewer failed", std::current_exception());
            }
        }
    };
    auto watch = std::make_shared<WindowWatch>();
    watch->viewer = viewer;
    tk.keep_while_exists(viewer->frame, std::move(watch));
    host.keep_viewer(viewer);
    return viewer;
}

}  // namespace ui_tk
