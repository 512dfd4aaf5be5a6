#include "ui_tk/practice_panel_tk.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <mutex>

#include "core/errors.hpp"
#include "core/parallel.hpp"
#include "core/numtext.hpp"
#include "solution/labels.hpp"
#include "style/controls_tk.hpp"
#include "ui_tk/hook_slot.hpp"
#include "ui_tk/messages.hpp"
#include "ui_tk/paged_layout.hpp"
#include "ui_tk/solution_viewer_tk.hpp"
#include "ui_tk/viewer_host.hpp"
#include "units.hpp"
#include "ui_tk/practice_panel_parts.hpp"

namespace ui_tk {

namespace tk = platform::tk;
namespace pl = paged_layout;
namespace practice = solution::practice;
using tk::Obj;
using tk::Widget;
using namespace practice_panel_parts;

namespace practice_panel {

const StateStyle& state_style(std::string_view state) {
    for (const StateStyle& s : STATES)
        if (s.state == state) return s;
    throw core::KeyError("no practice state '" + std::string(state) + "'");
}

const FeedbackStyle& feedback_style(std::string_view kind) {
    for (const FeedbackStyle& f : FEEDBACK)
        if (f.kind == kind) return f;
    throw core::KeyError("no feedback kind '" + std::string(kind) + "'");
}

std::string topic(std::string_view key) {
    for (const Topic& t : TOPICS) {
        const std::size_t n = t.prefix.size();
        if (key.size() > n && key.substr(0, n) == t.prefix && key[n] == ':') return std::string(t.name);
    }
    return "Question";
}

std::string topic(const solution::practice::Question& question) { return topic(question.key); }

std::string direction_caption(std::string_view kind) {
    for (const DirectionCaption& d : DIRECTION_LABEL)
        if (d.kind == kind) return std::string(d.caption);
    return "Direction";
}

Widget button(tk::Interp& tk, const Widget& path, std::string_view text, const Obj& command, std::string_view kind) {
    if (kind == "primary") return style::controls::primary(tk, path, text, command, {.padx = 18, .pady = 5});
    return style::controls::secondary(tk, path, text, command);
}

std::string short_prompt(std::string_view prompt) {
    // Byte offsets of the code points.
    std::vector<std::size_t> starts;
    for (std::size_t k = 0; k < prompt.size(); ++k)
        if ((static_cast<unsigned char>(prompt[k]) & 0xC0) != 0x80) starts.push_back(k);
    if (starts.size() <= 120) return std::string(prompt);
    std::string head(prompt.substr(0, starts[117]));
    while (!head.empty() && (head.back() == ' ' || (head.back() >= '\t' && head.back() <= '\r'))) head.pop_back();
    return head + "\u2026";
}

std::string score_text(int correct, int total) {
    return core::num::integer(correct) + " / " + core::num::integer(total) + " correct";
}

std::string counts_text(int untried, int wrong, int shown) {
    return "Not tried yet: " + core::num::integer(untried) + "    Try again: " + core::num::integer(wrong) +
           "    Answer shown: " + core::num::integer(shown);
}

std::vector<Segment> progress_segments(int width, int total, int correct, int shown, int wrong) {
    std::vector<Segment> out;
    double x = 0.0;
    const std::pair<int, std::string_view> parts[] = {{correct, "#16a34a"}, {shown, "#2563eb"}, {wrong, "#dc2626"}};
    for (const auto& [count, colour] : parts) {
        if (total == 0 || count == 0) continue;
        const double w = static_cast<double>(width) * count / total;
        out.push_back({x, x + w, colour});
        x += w;
    }
    return out;
}

double scale_factor(double pixels_per_inch) {
    const double k = pixels_per_inch / 96.0;
    return std::isfinite(k) ? std::max(1.0, k) : 1.0;
}

int card_width(int canvas_width, double k) {
    const int w = canvas_width <= 1 ? 1100 : canvas_width;
    const int limit = static_cast<int>(std::nearbyint(1500.0 * k));  // ties to even
    return std::max(420, std::min(limit, w - 48));
}

std::pair<int, int> figure_size(int card_w, double k) {
    const int fig_w = card_w - 60;
    const double h = std::min(520.0 * k, std::max(280.0 * k, 0.45 * fig_w));
    return {fig_w, static_cast<int>(std::trunc(h))};
}

bool needs_refit(std::pair<int, int> drawn, std::pair<int, int> want) {
    return std::abs(want.first - drawn.first) > 30 || std::abs(want.second - drawn.second) > 30;
}

std::string difficulty_text(int difficulty) {
    std::string out = "Difficulty ";
    for (int k = 0; k < difficulty; ++k) out += "\u25CF";
    for (int k = difficulty; k < 3; ++k) out += "\u25CB";
    return out + "   ";
}

std::string attempts_text(std::string_view state, int checked, int wrong) {
    std::string out = "Attempts: " + core::num::integer(checked);
    if (state == "correct" || state == "shown") return out;
    if (wrong >= REVEAL_AFTER) return out + " \u00B7 you can now reveal the answer";
    return out + " \u00B7 Reveal answer unlocks after 3 wrong tries";
}

// The page typesetter's own steps (paged_layout's equation_block_image),
// here without its cache and so without RENDER_LOCK: each typesetting is
// self-contained (its own options; the font faces carry their own locks).
HookSlot& hint_draw_observer() {
    static auto* hook = new HookSlot();  // read by late workers too
    return *hook;
}

void set_hint_draw_observer(std::function<void()> observer) { hint_draw_observer().set(std::move(observer)); }

platform::gfx::RgbImage hint_image(std::string_view tex, double scale, double max_w, double size_pt) {
    constexpr std::string_view ink = "#0f172a";
    auto set = [&](std::string_view src) { return pl::detail::typeset_equation(src, scale, size_pt, ink); };
    pl::ImagePtr full = set(tex);
    if (full->width() <= max_w) return *full;
    const std::vector<std::string> parts = pl::detail::terms(tex);
    if (parts.size() < 2) return *full;
    const double cont = pl::CONT_INDENT * scale;
    std::vector<std::string> lines;
    std::string cur = parts[0];
    for (std::size_t k = 1; k < parts.size(); ++k) {
        const std::string trial = cur + " " + parts[k];
        const double limit = lines.empty() ? max_w : max_w - cont;
        if (set(trial)->width() <= limit) {
            cur = trial;
        } else {
            lines.push_back(cur);
            cur = parts[k];
        }
    }
    lines.push_back(cur);
    if (lines.size() == 1) return *full;
    std::vector<pl::ImagePtr> images;
    for (const std::string& line : lines) images.push_back(set(line));
    const int gap = static_cast<int>(std::trunc(pl::LINE_GAP * scale));
    double widest = images[0]->width();
    long long height = 0;
    for (std::size_t k = 0; k < images.size(); ++k) {
        if (k > 0) widest = std::max(widest, images[k]->width() + cont);
        height += images[k]->height() + (k > 0 ? gap : 0);
    }
    platform::gfx::RgbImage out(std::max(1, static_cast<int>(std::trunc(widest))),
                                std::max(1, static_cast<int>(std::min<long long>(height, 32767))));
    const int indent = static_cast<int>(std::trunc(cont));
    int y = 0;
    for (std::size_t k = 0; k < images.size(); ++k) {
        platform::gfx::paste(out, *images[k], k == 0 ? 0 : indent, y);
        y += images[k]->height() + gap;
    }
    out.info["lines"] = static_cast<int>(lines.size());
    return out;
}

}  // namespace practice_panel

namespace pp = practice_panel;

namespace {

// What the panel keeps for the whole tab, let go of on another thread.
struct Kept {
    std::vector<solution::practice::Question> questions;
    std::map<std::string, std::string> states;
    std::map<std::string, int> attempts, checks;
    std::map<std::string, std::shared_ptr<const core::Value>> scenes;
};
constexpr const char* FAILED = "The practice questions could not be made.";

}  // namespace

// ---------------------------------------------------------------------------
// Construction

PracticePanel::PracticePanel(SolutionViewer& v, const Widget& p) : viewer(v), app(v.host), tk(v.tk), parent(p) {
    ask_yes_no = [&t = tk](const std::string& title, const std::string& message, const Widget& owner) {
        return messages::askyesno(t, title, message, {.parent = owner});
    };
    value_var = tk.var("");
    direction_var = tk.var("");
    build();
}

PracticePanel::~PracticePanel() {
    prepare_job_.cancel();
    refit_job.cancel();
    list_job_.cancel();
    drawing_job_.cancel();
    drawings_.clear();
    // Thousands of questions of a large frame are freed on another thread.
    core::parallel::release_later(std::make_shared<const Kept>(
        Kept{std::move(questions), std::move(states), std::move(attempts), std::move(checks), std::move(choice_scenes_)}));
    card_bindings_.clear();
    list_bindings_.clear();
    bindings_.clear();
    card_commands_.clear();
    commands_.clear();
    multi_vars.clear();
    photos.clear();
    figure_photo_.reset();
    choice_photos_.clear();
    hint_photos_.clear();
}

Widget PracticePanel::make(const Widget& in, std::string_view stem) { return tk.unique_child(in, stem); }

Obj PracticePanel::cmd(std::function<void()> fn, std::vector<tk::Command>& owner) {
    owner.push_back(tk.command(std::move(fn)));
    return Obj(owner.back());
}

void PracticePanel::build() {
    destroy_children(tk, parent);
    std::optional<std::string> message;
    try {
        message = app.solution_stale_message();
    } catch (...) {
        message.reset();
    }
    if (message && !message->empty()) {
        locked_message = *message;
        build_lock(*message);
        ready_ = true;
        return;
    }
    const model::structure::ModelPtr model = app.held_model();
    const engine::types::ClassificationPtr cls = app.held_classification();
    const solver::result::AnalysisResultPtr result = app.held_result();
    if (!result) {
        fresh_tallies();
        return build_practice();
    }
    // A large frame has thousands of questions: they are made on a worker
    // while the tab says so.
    preparing = make(parent, "preparing");
    tk.call({"label", *preparing, "-text", PREPARING, "-background", pp::PAGE, "-foreground", pp::MUTED, "-font",
             font(11), "-anchor", "w", "-padx", 24, "-pady", 24});
    tk.call({"pack", *preparing, "-fill", "x"});
    auto made = std::make_shared<Prepared>();
    auto work = [made, model, cls, result, doc = viewer.doc] {
        std::vector<Question> qs;
        std::exception_ptr error;
        try {
            const solution::labels::Labels labels =
                model ? solution::labels::make_labels(*model) : solution::labels::Labels{};
            qs = practice::generate(model.get(), cls.get(), *result, labels, doc.get());
        } catch (...) {
            error = std::current_exception();
        }
        auto [states, attempts] = fresh(qs);
        auto scenes = choice_scenes(qs);
        std::lock_guard lock(made->mutex);
        made->scenes = std::move(scenes);
        made->questions = std::move(qs);
        made->states = std::move(states);
        made->attempts = std::move(attempts);
        made->error = error;
        made->done = true;
    };
    if (!solution_viewer::start_display_worker(work)) work();  // no thread: made here
    poll_questions(made);
}

void PracticePanel::poll_questions(const std::shared_ptr<Prepared>& made) {
    {
        std::lock_guard lock(made->mutex);
        if (!made->done) {
            prepare_job_ = tk.after(20, [this, made] { poll_questions(made); });
            return;
        }
    }
    if (preparing) tk.call({"destroy", *preparing});
    preparing.reset();
    if (made->error) {
        try {
            std::rethrow_exception(made->error);
        } catch (const std::exception& e) {
            failed_message = std::string(FAILED) + " " + e.what();
        } catch (...) {
            failed_message = FAILED;
        }
        const Widget why = make(parent, "failed");
        tk.call({"label", why, "-text", *failed_message, "-background", pp::PAGE, "-foreground", "#991b1b", "-font",
                 font(11), "-anchor", "w", "-justify", "left", "-wraplength", 760, "-padx", 24, "-pady", 24});
        tk.call({"pack", why, "-fill", "x"});
        return;
    }
    questions = std::move(made->questions);
    states = std::move(made->states);
    attempts = std::move(made->attempts);
    choice_scenes_ = std::move(made->scenes);
    checks.clear();  // read through checked(): none yet
    build_practice();
}

void PracticePanel::fresh_tallies() {
    auto [fresh_states, fresh_attempts] = fresh(questions);
    states = std::move(fresh_states);
    checks = fresh_attempts;
    attempts = std::move(fresh_attempts);
}

void PracticePanel::build_practice() {
    build_header();
    const Widget work = make(parent, "work");
    tk.call({"frame", work, "-background", pp::PAGE});
    tk.call({"pack", work, "-fill", "both", "-expand", 1});
    bind_wheels();
    build_sidebar(work);
    build_main(work);
    refresh_list();
    show(0);
    ready_ = true;
}

void PracticePanel::build_lock(const std::string& message) {
    const Widget outer = make(parent, "lock");
    tk.call({"frame", outer, "-background", pp::PAGE});
    tk.call({"pack", outer, "-fill", "both", "-expand", 1});
    const Widget box = make(outer, "box");
    tk.call({"frame", box, "-background", "#fffbeb", "-highlightbackground", "#f59e0b", "-highlightcolor", "#f59e0b",
             "-highlightthickness", 1, "-padx", 28, "-pady", 24});
    tk.call({"pack", box, "-padx", 40, "-pady", 40, "-anchor", "n", "-fill", "x"});
    const Widget title = make(box, "title");
    tk.call({"label", title, "-text", "Practice is locked", "-foreground", "#92400e", "-background", "#fffbeb", "-font",
             font(15, true)});
    tk.call({"pack", title, "-anchor", "w"});
    const Widget why = make(box, "message");
    tk.call({"label", why, "-text", message, "-foreground", "#92400e", "-background", "#fffbeb", "-justify", "left",
             "-wraplength", 760, "-font", font(10)});
    tk.call({"pack", why, "-anchor", "w", "-pady", Obj::list({8, 0})});
    const Widget again = make(box, "again");
    tk.call({"label", again, "-text", "Run the analysis again to practise on the current model.", "-foreground",
             "#92400e", "-background", "#fffbeb", "-font", font(9)});
    tk.call({"pack", again, "-anchor", "w", "-pady", Obj::list({6, 0})});
}

void PracticePanel::build_header() {
    const Widget head = make(parent, "head");
    tk.call({"frame", head, "-background", pp::CARD, "-highlightbackground", pp::BORDER, "-highlightcolor", pp::BORDER,
             "-highlightthickness", 1, "-padx", 16, "-pady", 10});
    tk.call({"pack", head, "-fill", "x", "-side", "top"});

    const Widget title = make(head, "title");
    tk.call({"frame", title, "-background", pp::CARD});
    tk.call({"pack", title, "-side", "left"});
    const Widget name = make(title, "name");
    tk.call({"label", name, "-text", "Practice", "-foreground", pp::ACCENT, "-background", pp::CARD, "-font",
             font(12, true)});
    tk.call({"pack", name, "-anchor", "w"});
    const Widget guide = make(title, "guide");
    tk.call({"label", guide, "-text",
             "Work each question out yourself, then check. Answers come from this analysis.", "-foreground", pp::MUTED,
             "-background", pp::CARD, "-font", font(9)});
    tk.call({"pack", guide, "-anchor", "w"});

    const Widget buttons = make(head, "buttons");
    tk.call({"frame", buttons, "-background", pp::CARD});
    tk.call({"pack", buttons, "-side", "right"});
    if (viewer.practice_first_locked) {
        give_up_btn = pp::button(tk, make(buttons, "giveup"), "Give up and view solution",
                                 cmd([this] { viewer.give_up_practice_first(); }, commands_));
        tk.call({"pack", *give_up_btn, "-side", "right", "-padx", Obj::list({8, 0})});
    }
    reset_btn = pp::button(tk, make(buttons, "reset"), "Reset", cmd([this] { reset(); }, commands_));
    tk.call({"pack", reset_btn, "-side", "right", "-padx", Obj::list({8, 0})});
    shuffle_btn = pp::button(tk, make(buttons, "shuffle"), "Shuffle", cmd([this] { shuffle(); }, commands_));
    tk.call({"pack", shuffle_btn, "-side", "right"});

    const Widget block = make(head, "score");
    tk.call({"frame", block, "-background", pp::CARD});
    tk.call({"pack", block, "-side", "right", "-padx", Obj::list({0, 24})});
    score = make(block, "text");
    tk.call({"label", score, "-foreground", pp::INK, "-background", pp::CARD, "-font", font(11, true)});
    tk.call({"pack", score, "-anchor", "e"});
    progress = make(block, "bar");
    tk.call({"canvas", progress, "-width", 240, "-height", 8, "-background", "#e5e9ed", "-borderwidth", 0,
             "-highlightthickness", 0});
    tk.call({"pack", progress, "-anchor", "e", "-pady", Obj::list({3, 2})});
    counts = make(block, "counts");
    tk.call({"label", counts, "-foreground", pp::MUTED, "-background", pp::CARD, "-font", font(9)});
    tk.call({"pack", counts, "-anchor", "e"});
}

void PracticePanel::build_sidebar(const Widget& work) {
    const Widget side = make(work, "side");
    tk.call({"frame", side, "-background", pp::SIDEBAR, "-width", 300, "-highlightbackground", pp::BORDER,
             "-highlightcolor", pp::BORDER, "-highlightthickness", 1});
    tk.call({"pack", side, "-side", "left", "-fill", "y"});
    tk.call({"pack", "propagate", side, 0});
    const Widget caption = make(side, "caption");
    tk.call({"label", caption, "-text", "Questions", "-foreground", pp::MUTED, "-background", pp::SIDEBAR, "-font",
             font(9, true)});
    tk.call({"pack", caption, "-anchor", "w", "-padx", 14, "-pady", Obj::list({12, 6})});
    const Widget holder = make(side, "holder");
    tk.call({"frame", holder, "-background", pp::SIDEBAR});
    tk.call({"pack", holder, "-fill", "both", "-expand", 1});
    list_canvas = make(holder, "list");
    tk.call({"canvas", list_canvas, "-background", pp::SIDEBAR, "-borderwidth", 0, "-highlightthickness", 0});
    const Widget bar = make(holder, "bar");
    tk.call({"ttk::scrollbar", bar, "-orient", "vertical", "-command", Obj::list({list_canvas, "yview"})});
    // The scroll bar hides while the whole list is in view; a view that
    // moves towards the last made rows asks for the next ones.
    const Obj hide = style::controls::autohide(tk, bar);
    commands_.push_back(tk.command([this, hide](const std::vector<Obj>& args) {
        std::vector<Obj> words = hide.as_list();
        words.insert(words.end(), args.begin(), args.end());
        tk.call(words);
        want_rows();
    }));
    tk.call({list_canvas, "configure", "-yscrollcommand", Obj(commands_.back())});
    tk.call({"pack", bar, "-side", "right", "-fill", "y"});
    tk.call({"pack", list_canvas, "-side", "left", "-fill", "both", "-expand", 1});
    list_frame = make(list_canvas, "rows");
    tk.call({"frame", list_frame, "-background", pp::SIDEBAR});
    for (const Widget& w : {list_canvas, list_frame}) wheel_scrolls_list(w);
    const std::string item =
        tk.call({list_canvas, "create", "window", 0, 0, "-anchor", "nw", "-window", list_frame}).str();
    bindings_.push_back(tk.bind(
        list_frame, "<Configure>",
        [this](const tk::Event&) {
            try {
                tk.call({list_canvas, "configure", "-scrollregion", tk.call({list_canvas, "bbox", "all"})});
            } catch (const tk::TclError&) {
            }
        },
        true));
    bindings_.push_back(tk.bind(
        list_canvas, "<Configure>",
        [this, item](const tk::Event& e) {
            try {
                tk.call({list_canvas, "itemconfigure", item, "-width", e.width});
            } catch (const tk::TclError&) {
            }
        },
        true));
}

void PracticePanel::bind_wheels() {
    // The wheel over any piece of the list or of the card scrolls it (a row
    // made later takes the tag as it is made); Control+wheel is left to
    // others.
    static int panels = 0;
    const std::string id = std::to_string(++panels);
    list_wheel_tag_ = "qv_practice_list_wheel" + id;
    card_wheel_tag_ = "qv_practice_card_wheel" + id;
    using Target = Widget PracticePanel::*;
    for (const auto& [tag, target] : {std::pair<std::string, Target>{list_wheel_tag_, &PracticePanel::list_canvas},
                                      std::pair<std::string, Target>{card_wheel_tag_, &PracticePanel::canvas}})
        for (const char* sequence : {"<MouseWheel>", "<Button-4>", "<Button-5>"})
            bindings_.push_back(tk.bind_break(Obj(tag), sequence, [this, target = target](const tk::Event& e) {
                if (e.state & 4) return false;
                const int direction = (e.delta > 0 || (e.delta == 0 && e.button == 4)) ? 1 : -1;
                tk.call({this->*target, "yview", "scroll", -3 * direction, "units"});
                return true;
            }));
}

void PracticePanel::wheel_tag(const Widget& w, const std::string& tag) {
    std::vector<Obj> tags = tk.call({"bindtags", w}).as_list();
    tags.insert(tags.begin() + 1, Obj(tag));
    tk.call({"bindtags", w, Obj(tags)});
}

void PracticePanel::tag_card(const Widget& w) {
    const std::vector<std::string> tags = tk.call({"bindtags", w}).as_strings();
    if (std::find(tags.begin(), tags.end(), card_wheel_tag_) == tags.end()) wheel_tag(w, card_wheel_tag_);
    for (const std::string& c : tk.call({"winfo", "children", w}).as_strings()) tag_card(Widget(c));
}

void PracticePanel::build_main(const Widget& work) {
    const Widget holder = make(work, "main");
    tk.call({"frame", holder, "-background", pp::PAGE});
    tk.call({"pack", holder, "-side", "left", "-fill", "both", "-expand", 1});
    canvas = make(holder, "area");
    tk.call({"canvas", canvas, "-background", pp::PAGE, "-borderwidth", 0, "-highlightthickness", 0});
    const Widget bar = make(holder, "bar");
    tk.call({"ttk::scrollbar", bar, "-orient", "vertical", "-command", Obj::list({canvas, "yview"})});
    tk.call({canvas, "configure", "-yscrollcommand", Obj::list({bar, "set"})});
    tk.call({"pack", bar, "-side", "right", "-fill", "y"});
    tk.call({"pack", canvas, "-fill", "both", "-expand", 1});
    body = make(canvas, "card");
    tk.call({"frame", body, "-background", pp::CARD, "-highlightbackground", pp::BORDER, "-highlightcolor", pp::BORDER,
             "-highlightthickness", 1, "-padx", 28, "-pady", 22});
    body_window = tk.call({canvas, "create", "window", 0, 0, "-anchor", "n", "-window", body}).str();
    for (const Widget& w : {body, canvas})
        bindings_.push_back(tk.bind(w, "<Configure>", [this](const tk::Event&) { fit_scroll(); }, true));
}


}  // namespace ui_tk
