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

namespace ui_tk {

// The questions made on a worker, handed over under the mutex.
struct PracticePanel::Prepared {
    std::mutex mutex;
    bool done = false;
    std::exception_ptr error;
    std::vector<solution::practice::Question> questions;
    std::map<std::string, std::string> states;  // every question "new"
    std::map<std::string, int> attempts;        // and none tried
    std::map<std::string, std::shared_ptr<const core::Value>> scenes;  // a choice's pictures, by question
};

// The pictures a drawing worker made, handed over under the mutex; none
// when the drawing failed.
struct PracticePanel::Drawn {
    std::mutex mutex;
    bool done = false;
    std::optional<Pictures> pictures;
};

namespace tk = platform::tk;
namespace pl = paged_layout;
namespace practice = solution::practice;
using tk::Obj;
using tk::Widget;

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
namespace {
HookSlot& hint_draw_observer() {
    static auto* hook = new HookSlot();  // read by late workers too
    return *hook;
}
}  // namespace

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

Obj font(int size, bool bold = false) { return style::controls::tk_font("Segoe UI", size, bold); }

void destroy_children(tk::Interp& tk, const Widget& w) {
    for (const std::string& c : tk.call({"winfo", "children", w}).as_strings()) tk.call({"destroy", c});
}

constexpr const char* PREPARING = "Preparing questions\u2026";
constexpr const char* DRAWING = "Drawing the figure\u2026";
// A choice's picture: drawn 600 x 190 at this scale.
constexpr double CHOICE_SCALE = 0.85;
// How often a wait for a drawn picture looks again, ms.
constexpr int DRAWN_POLL_MS = 15;

// What the panel keeps for the whole tab, let go of on another thread.
struct Kept {
    std::vector<solution::practice::Question> questions;
    std::map<std::string, std::string> states;
    std::map<std::string, int> attempts, checks;
    std::map<std::string, std::shared_ptr<const core::Value>> scenes;
};

// The pictures of each choice that has them, shared with the workers
// that draw them (the questions themselves may be shuffled meanwhile).
std::map<std::string, std::shared_ptr<const core::Value>> choice_scenes(
    const std::vector<solution::practice::Question>& questions) {
    std::map<std::string, std::shared_ptr<const core::Value>> out;
    for (const solution::practice::Question& q : questions) {
        const core::Value* found = q.meta.is_map() ? q.meta.find("choice_scenes") : nullptr;
        if (found && found->is_list()) out.emplace(q.key, std::make_shared<const core::Value>(*found));
    }
    return out;
}

// Every question new and untried.
std::pair<std::map<std::string, std::string>, std::map<std::string, int>> fresh(
    const std::vector<solution::practice::Question>& questions) {
    std::pair<std::map<std::string, std::string>, std::map<std::string, int>> out;
    for (const solution::practice::Question& q : questions) {
        out.first.emplace_hint(out.first.end(), q.key, "new");
        out.second.emplace_hint(out.second.end(), q.key, 0);
    }
    return out;
}
constexpr const char* FAILED = "The practice questions could not be made.";

// Radio buttons of a card start with no option chosen: their variable
// holds "", which must not read as the "tristate" value (Tk's default).
constexpr const char* NO_TRISTATE = "\x01";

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
            bindings_.push_back(tk.bind_break(Obj(tag), sequence, [this, target](const tk::Event& e) {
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

// ---------------------------------------------------------------------------
// Card sizing, scrolling and the problem figure

double PracticePanel::dpi() {
    try {
        return pp::scale_factor(tk.call({"winfo", "fpixels", canvas, "1i"}).as_double());
    } catch (...) {
        return 1.0;
    }
}

int PracticePanel::card_width() {
    return pp::card_width(static_cast<int>(tk.call({"winfo", "width", canvas}).as_int()), dpi());
}

std::pair<int, int> PracticePanel::figure_size() { return pp::figure_size(card_width(), dpi()); }

void PracticePanel::fit_scroll() {
    try {
        const auto width = static_cast<double>(tk.call({"winfo", "width", canvas}).as_int());
        const int card_w = card_width();
        tk.call({canvas, "coords", body_window, width / 2.0, 20});
        tk.call({canvas, "itemconfigure", body_window, "-width", card_w});
        const std::vector<double> box = tk.call({canvas, "bbox", "all"}).as_doubles();
        const double y1 = box.size() == 4 ? box[3] : 0.0;
        tk.call({canvas, "configure", "-scrollregion", Obj::list({0, 0, width, y1 + 24})});
        for (const Widget& label : wrap_labels)
            if (tk.exists(label)) tk.call({label, "configure", "-wraplength", card_w - 70});
        if (figure_label && !figure_failed_) {
            const std::pair<int, int> want = figure_size();
            if (!figure_rendered && !figure_asked_) {
                // The first box of a laid-out card: asked for at once.
                if (width > 1) render_problem_figure();
            } else if (figure_rendered ? pp::needs_refit(*figure_rendered, want)
                                       : pp::needs_refit(*figure_asked_, want)) {
                refit_job.cancel();
                refit_job = tk.after(120, [this] { render_problem_figure(); });
            }
        }
    } catch (const tk::TclError&) {
    }
}

void PracticePanel::render_problem_figure() {
    if (!figure_label || !tk.exists(*figure_label)) return;
    const solution::schema::DocumentPtr doc = viewer.doc;
    if (!doc || !doc->problem.figure) return;
    const double k = dpi();
    const std::pair<int, int> size = figure_size();
    figure_asked_ = size;
    figure_asked_doc_ = doc;
    const int ask = ++figure_ask_;
    draw_later(
        [render = pl::figure_renderer(), doc, size, k] {
            const solution::schema::Figure& figure = *doc->problem.figure;
            // The box in points, to the nearest, so that the picture fills it.
            return Pictures{rgba_of(render(figure.scene.value(), static_cast<int>(std::lround(size.first / k)),
                                           static_cast<int>(std::lround(size.second / k)), k, figure.highlights))};
        },
        [this, ask, size, doc](Pictures* made) { take_figure(ask, size, doc, made); });
}

void PracticePanel::take_figure(int ask, std::pair<int, int> size, const solution::schema::DocumentPtr& doc,
                                Pictures* made) {
    // A later ask (the box changed meanwhile) supersedes this one.
    if (ask != figure_ask_) return;
    figure_asked_.reset();
    figure_asked_doc_.reset();
    const bool card_has_box = figure_label && tk.exists(*figure_label) && viewer.doc == doc;
    if (!made || made->empty()) {
        // The card keeps an empty box and asks no more.
        if (card_has_box && !figure_rendered) {
            figure_failed_ = true;
            tk.call({*figure_label, "configure", "-image", "", "-text", ""});
        }
        return;
    }
    figure_photo_ = photo_from(made->front());
    figure_photo_size_ = size;
    figure_doc_ = doc;
    if (!card_has_box) return;
    tk.call({*figure_label, "configure", "-image", *figure_photo_, "-text", ""});
    figure_rendered = size;
    fit_scroll();
}

void PracticePanel::place_figure() {
    const Widget label = *figure_label;
    const solution::schema::DocumentPtr& doc = viewer.doc;
    const std::pair<int, int> want = figure_size();
    // Every card shows the same problem figure: the picture drawn for
    // this box is used again.
    if (figure_photo_ && figure_doc_ == doc && !pp::needs_refit(figure_photo_size_, want)) {
        tk.call({label, "configure", "-image", *figure_photo_});
        figure_rendered = figure_photo_size_;
        return;
    }
    photos.push_back(blank(figure_asked_ && figure_asked_doc_ == doc ? *figure_asked_ : want));
    tk.call({label, "configure", "-image", photos.back(), "-text", DRAWING, "-compound", "center", "-foreground",
             pp::MUTED, "-font", font(10)});
    // A figure on its way for about this box comes here; a card not laid
    // out yet asks once it is (fit_scroll).
    if (figure_asked_ && figure_asked_doc_ == doc && !pp::needs_refit(*figure_asked_, want)) return;
    if (tk.call({"winfo", "width", canvas}).as_int() > 1) render_problem_figure();
}

void PracticePanel::place_choice_pictures(const Question& q, const core::Value& scenes, std::vector<Widget> labels) {
    if (labels.empty()) return;
    const auto kept = choice_photos_.find(q.key);
    if (kept != choice_photos_.end()) {
        for (std::size_t n = 0; n < labels.size() && n < kept->second.size(); ++n)
            tk.call({labels[n], "configure", "-image", kept->second[n]});
        return;
    }
    std::shared_ptr<const core::Value>& shared = choice_scenes_[q.key];
    if (!shared) shared = std::make_shared<const core::Value>(scenes);  // questions not made here
    const int card = card_;
    const std::size_t count = labels.size();
    draw_later(
        [render = pl::figure_renderer(), shared, count] {
            Pictures out;
            for (std::size_t n = 0; n < count; ++n)
                out.push_back(rgba_of(render(shared->at(n), 600, 190, CHOICE_SCALE, {})));
            return out;
        },
        [this, key = q.key, card, labels = std::move(labels)](Pictures* made) {
            if (!made) return;  // the blank boxes stay
            std::vector<tk::Photo> drawn;
            for (const Rgba& picture : *made) drawn.push_back(photo_from(picture));
            // As for a hint: pictures kept for the question meanwhile stay.
            const std::vector<tk::Photo>& kept = choice_photos_.try_emplace(key, std::move(drawn)).first->second;
            if (card == card_)
                for (std::size_t n = 0; n < labels.size() && n < kept.size(); ++n)
                    if (tk.exists(labels[n])) tk.call({labels[n], "configure", "-image", kept[n]});
        });
}

// ---------------------------------------------------------------------------
// Pictures drawn on workers

PracticePanel::Rgba PracticePanel::rgba_of(const platform::gfx::RgbImage& image) {
    Rgba out;
    out.width = image.width();
    out.height = image.height();
    out.bytes.resize(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height) * 4);
    const std::uint32_t* words = image.words();
    for (std::size_t k = 0, n = out.bytes.size() / 4; k < n; ++k) {
        out.bytes[4 * k] = static_cast<std::uint8_t>(words[k] >> 16);
        out.bytes[4 * k + 1] = static_cast<std::uint8_t>(words[k] >> 8);
        out.bytes[4 * k + 2] = static_cast<std::uint8_t>(words[k]);
        out.bytes[4 * k + 3] = 255;
    }
    return out;
}

tk::Photo PracticePanel::photo_from(const Rgba& picture) {
    tk::Photo photo = tk.photo();
    photo.put_rgba(picture.bytes.data(), picture.width, picture.height, picture.width * 4);
    return photo;
}

tk::Photo PracticePanel::blank(std::pair<int, int> size) {
    tk::Photo photo = tk.photo();
    tk.call({photo, "configure", "-width", std::max(1, size.first), "-height", std::max(1, size.second)});
    return photo;
}

bool PracticePanel::drawing() const {
    return !drawings_.empty() || (figure_label && !figure_rendered && !figure_failed_);
}

void PracticePanel::draw_later(std::function<Pictures()> make, std::function<void(Pictures*)> take) {
    auto drawn = std::make_shared<Drawn>();
    auto work = [drawn, make = std::move(make)] {
        std::optional<Pictures> pictures;
        try {
            pictures = make();
        } catch (...) {
            pictures.reset();
        }
        std::lock_guard lock(drawn->mutex);
        drawn->pictures = std::move(pictures);
        drawn->done = true;
    };
    drawings_.push_back({drawn, std::move(take)});
    if (!solution_viewer::start_display_worker(work)) work();  // no thread: drawn here
    if (!drawing_job_.pending()) drawing_job_ = tk.after(DRAWN_POLL_MS, [this] { poll_drawings(); });
}

void PracticePanel::poll_drawings() {
    std::vector<Drawing> done;
    for (auto it = drawings_.begin(); it != drawings_.end();) {
        bool finished = false;
        {
            std::lock_guard lock(it->drawn->mutex);
            finished = it->drawn->done;
        }
        if (finished) {
            done.push_back(std::move(*it));
            it = drawings_.erase(it);
        } else {
            ++it;
        }
    }
    // Taking a picture may ask for another: the list is settled first.
    for (Drawing& d : done) {
        try {
            d.take(d.drawn->pictures ? &*d.drawn->pictures : nullptr);
        } catch (...) {
            // The card went meanwhile, or the picture could not be shown:
            // what the card showed stays.
        }
    }
    if (!drawings_.empty() && !drawing_job_.pending())
        drawing_job_ = tk.after(DRAWN_POLL_MS, [this] { poll_drawings(); });
}

void PracticePanel::clear_body() {
    ++card_;
    ++hint_ask_;
    figure_failed_ = false;
    destroy_children(tk, body);
    photos.clear();
    answer_widgets.clear();
    // The card's handles go with its widgets; a command that is running
    // now (Previous/Next) stays alive until it returns.
    card_bindings_.clear();
    card_commands_.clear();
    multi_vars.clear();
    value_var = tk::Var();
    direction_var = tk::Var();
}

// ---------------------------------------------------------------------------
// List, units and score

std::string PracticePanel::unit_system() const {
    std::string code;
    try {
        code = app.unit_code();
    } catch (...) {
        code.clear();
    }
    return code == "US" || code == "EN" ? "US" : "SI";
}

std::string PracticePanel::unit_text(const Question& question) const {
    if (!question.quantity || question.quantity->empty()) return "";
    return units::quantity(*question.quantity, unit_system()).text;
}

namespace {
// Rows of the question list made at once (about what the list shows),
// then a few more at a time on idle while the made rows end less than a
// view's height below the view.
constexpr std::size_t FIRST_ROWS = 20;
constexpr std::size_t ROW_BATCH = 20;
// Made rows brought up to date an idle (a few configures each).
constexpr std::size_t RELABEL_BATCH = 60;

// "Q12 · Member forces".
std::string row_heading(std::size_t n, const solution::practice::Question& q) {
    return "Q" + core::num::integer(static_cast<std::int64_t>(n + 1)) + " \u00B7 " + practice_panel::topic(q);
}
}  // namespace

void PracticePanel::refresh_list() {
    list_job_.cancel();
    list_bindings_.clear();
    destroy_children(tk, list_frame);
    rows.clear();
    row_parts_.clear();
    current_rows_ = 0;
    const std::string system = unit_system();
    for (std::size_t n = 0; n < questions.size() && n < FIRST_ROWS; ++n) make_row(n, system);
    want_rows();
    update_score();
}

void PracticePanel::relabel_list() {
    list_job_.cancel();
    current_rows_ = 0;
    const std::string system = unit_system();
    for (; current_rows_ < rows.size() && current_rows_ < FIRST_ROWS; ++current_rows_) relabel_row(current_rows_, system);
    want_rows();
    update_score();
}

void PracticePanel::relabel_row(std::size_t n, const std::string& system) {
    const Question& q = questions[n];
    RowParts& parts = row_parts_[n];
    std::string heading = row_heading(n, q);
    if (heading != parts.heading_text) {
        tk.call({parts.heading, "configure", "-text", heading});
        parts.heading_text = std::move(heading);
    }
    std::string prompt = pp::short_prompt(practice::prompt_text(q, system));
    if (prompt != parts.prompt_text) {
        tk.call({parts.prompt, "configure", "-text", prompt});
        parts.prompt_text = std::move(prompt);
    }
    style_row(static_cast<int>(n));
}

void PracticePanel::want_rows() {
    if ((!list_complete() || !list_current()) && !list_job_.pending())
        list_job_ = tk.after_idle([this] { make_rows(); });
}

void PracticePanel::make_rows() {
    if (!list_current()) {
        // Rows made before a shuffle, reset or change of units, a batch an
        // idle, so that the window keeps answering meanwhile.
        const std::string system = unit_system();
        for (std::size_t k = 0; k < RELABEL_BATCH && !list_current(); ++k, ++current_rows_)
            relabel_row(current_rows_, system);
        want_rows();
        return;
    }
    if (list_complete()) return;
    try {
        // Measured after the layout of the rows made so far (idle order).
        const auto made = static_cast<double>(tk.call({"winfo", "reqheight", list_frame}).as_int());
        int view = static_cast<int>(tk.call({"winfo", "height", list_canvas}).as_int());
        if (view <= 1) view = 1000;
        const double bottom = tk.call({list_canvas, "canvasy", view}).as_double();
        if (made >= bottom + view) return;
    } catch (const tk::TclError&) {
        return;
    }
    const std::string system = unit_system();
    for (std::size_t k = 0; k < ROW_BATCH && !list_complete(); ++k) make_row(rows.size(), system);
    want_rows();
}

void PracticePanel::make_row(std::size_t n, const std::string& system) {
    const Question& q = questions[n];
    const Widget row = make(list_frame, "row");
    tk.call({"frame", row, "-cursor", "hand2"});
    tk.call({"pack", row, "-fill", "x"});
    RowParts parts;
    parts.strip = make(row, "strip");
    tk.call({"frame", parts.strip, "-width", 4});
    tk.call({"pack", parts.strip, "-side", "left", "-fill", "y"});
    parts.dot = make(row, "dot");
    tk.call({"canvas", parts.dot, "-width", 16, "-height", 16, "-highlightthickness", 0});
    parts.oval = tk.call({parts.dot, "create", "oval", 2, 2, 14, 14, "-width", 2}).str();
    tk.call({"pack", parts.dot, "-side", "left", "-padx", Obj::list({8, 8}), "-pady", 10, "-anchor", "n"});
    parts.text = make(row, "text");
    tk.call({"frame", parts.text});
    tk.call({"pack", parts.text, "-side", "left", "-fill", "x", "-expand", 1, "-pady", 6, "-padx", Obj::list({0, 10})});
    parts.heading = make(parts.text, "heading");
    parts.heading_text = row_heading(n, q);
    tk.call({"label", parts.heading, "-text", parts.heading_text, "-font", font(8, true), "-anchor", "w"});
    tk.call({"pack", parts.heading, "-fill", "x"});
    parts.prompt = make(parts.text, "prompt");
    parts.prompt_text = pp::short_prompt(practice::prompt_text(q, system));
    tk.call({"label", parts.prompt, "-text", parts.prompt_text, "-font", font(9), "-foreground", pp::INK, "-anchor",
             "w", "-justify", "left", "-wraplength", 230});
    tk.call({"pack", parts.prompt, "-fill", "x"});
    const Widget sep = make(list_frame, "sep");
    tk.call({"frame", sep, "-background", pp::BORDER, "-height", 1});
    tk.call({"pack", sep, "-fill", "x"});
    const int position = static_cast<int>(n);
    for (const Widget& w : {row, parts.dot, parts.text, parts.heading, parts.prompt}) {
        list_bindings_.push_back(tk.bind(w, "<Button-1>", [this, position](const tk::Event&) { show(position); }));
        wheel_scrolls_list(w);
    }
    wheel_scrolls_list(sep);
    rows.push_back(row);
    row_parts_.push_back(std::move(parts));
    current_rows_ = rows.size();
    style_row(position);
}

void PracticePanel::style_row(int n) {
    if (n < 0 || static_cast<std::size_t>(n) >= rows.size()) return;
    const auto at = static_cast<std::size_t>(n);
    const bool selected = n == index;
    const char* bg = selected ? pp::CARD : pp::SIDEBAR;
    const pp::StateStyle& st = pp::state_style(states.at(questions[at].key));
    RowParts& parts = row_parts_[at];
    if (parts.selected != int(selected)) {
        tk.call({rows[at], "configure", "-background", bg});
        tk.call({parts.strip, "configure", "-background", selected ? pp::ACCENT : bg});
        tk.call({parts.dot, "configure", "-background", bg});
        tk.call({parts.text, "configure", "-background", bg});
        tk.call({parts.heading, "configure", "-foreground", selected ? pp::ACCENT : pp::MUTED, "-background", bg});
        tk.call({parts.prompt, "configure", "-background", bg});
        parts.selected = int(selected);
    }
    if (parts.fill != st.fill) {
        tk.call({parts.dot, "itemconfigure", parts.oval, "-fill", st.fill, "-outline", st.outline});
        parts.fill = st.fill;
    }
}

void PracticePanel::update_score() {
    int correct = 0, wrong = 0, shown = 0;
    for (const auto& [key, state] : states) {
        correct += state == "correct";
        wrong += state == "wrong";
        shown += state == "shown";
    }
    const int total = static_cast<int>(questions.size());
    tk.call({score, "configure", "-text", pp::score_text(correct, total)});
    tk.call({counts, "configure", "-text", pp::counts_text(total - correct - wrong - shown, wrong, shown)});
    tk.call({progress, "delete", "all"});
    const int width = static_cast<int>(tk.call({progress, "cget", "-width"}).as_int());
    for (const pp::Segment& s : pp::progress_segments(width, total, correct, shown, wrong))
        tk.call({progress, "create", "rectangle", s.x0, 0, s.x1, 8, "-fill", s.colour, "-outline", ""});
}

void PracticePanel::refresh_units() {
    if (questions.empty()) return;
    relabel_list();
    show(index);
}

// ---------------------------------------------------------------------------
// The question card

void PracticePanel::show(int requested) {
    if (questions.empty()) {
        clear_body();
        const Widget none = make(body, "none");
        tk.call({"label", none, "-text", "No practice questions are available for this result.", "-background",
                 pp::CARD, "-foreground", pp::MUTED, "-font", font(11)});
        tk.call({"pack", none, "-anchor", "w"});
        return;
    }
    const int before = index;
    index = std::max(0, std::min(requested, static_cast<int>(questions.size()) - 1));
    if (index != before) {
        style_row(before);
        style_row(index);
    }
    // Not copied: a diagram choice holds three large pictures.
    const Question& q = questions[static_cast<std::size_t>(index)];
    const std::string state = states.at(q.key);
    clear_body();
    const std::string system = unit_system();

    // Header: number and topic; state and difficulty at the right.
    const Widget top = make(body, "top");
    tk.call({"frame", top, "-background", pp::CARD});
    tk.call({"pack", top, "-fill", "x"});
    const Widget number = make(top, "number");
    tk.call({"label", number, "-text",
             "Question " + core::num::integer(index + 1) + " of " +
                 core::num::integer(static_cast<std::int64_t>(questions.size())),
             "-background", pp::CARD, "-foreground", pp::ACCENT, "-font", font(9, true)});
    tk.call({"pack", number, "-side", "left"});
    const Widget topic_label = make(top, "topic");
    tk.call({"label", topic_label, "-text", "  \u00B7  " + pp::topic(q), "-background", pp::CARD, "-foreground",
             pp::MUTED, "-font", font(9)});
    tk.call({"pack", topic_label, "-side", "left"});
    state_label = make(top, "state");
    tk.call({"label", state_label, "-background", pp::CARD, "-font", font(9, true)});
    tk.call({"pack", state_label, "-side", "right"});
    update_state_label(q);
    const Widget difficulty = make(top, "difficulty");
    tk.call({"label", difficulty, "-text", pp::difficulty_text(q.difficulty), "-background", pp::CARD, "-foreground",
             pp::MUTED, "-font", font(9)});
    tk.call({"pack", difficulty, "-side", "right"});

    const Widget prompt = make(body, "prompt");
    tk.call({"label", prompt, "-text", practice::prompt_text(q, system), "-background", pp::CARD, "-foreground",
             pp::INK, "-justify", "left", "-wraplength", card_width() - 70, "-font", font(13, true)});
    tk.call({"pack", prompt, "-anchor", "w", "-pady", Obj::list({8, 12})});
    wrap_labels = {prompt};

    figure_label.reset();
    figure_rendered.reset();
    std::optional<Widget> figure_frame;
    const auto& doc = viewer.doc;
    if (q.kind != "choice" && doc && doc->problem.figure) {
        figure_frame = make(body, "figure");
        tk.call({"frame", *figure_frame, "-background", "#ffffff", "-highlightbackground", pp::BORDER,
                 "-highlightcolor", pp::BORDER, "-highlightthickness", 1});
        tk.call({"pack", *figure_frame, "-fill", "x"});
        figure_label = make(*figure_frame, "picture");
        tk.call({"label", *figure_label, "-background", "#ffffff"});
        tk.call({"pack", *figure_label, "-pady", 4});
        place_figure();
    }

    const Widget your = make(body, "your");
    tk.call({"label", your, "-text", "Your answer", "-background", pp::CARD, "-foreground", pp::INK, "-font",
             font(9, true)});
    tk.call({"pack", your, "-anchor", "w", "-pady", Obj::list({4, 4})});
    const Widget answer = make(body, "answer");
    tk.call({"frame", answer, "-background", pp::CARD});
    tk.call({"pack", answer, "-fill", "x", "-anchor", "w"});
    value_var = tk.var("");
    direction_var = tk.var("");
    multi_vars.clear();

    const bool has_direction = q.direction && !q.direction->empty();
    if (q.kind == "choice") {
        const core::Value* found = q.meta.is_map() ? q.meta.find("choice_scenes") : nullptr;
        const std::size_t scenes = found && found->is_list() ? found->size() : 0;
        std::vector<Widget> pictures;
        for (std::size_t n = 0; n < q.choices.size(); ++n) {
            const std::string& choice = q.choices[n];
            const Widget row = make(answer, "option");
            tk.call({"frame", row, "-background", pp::CARD, "-highlightbackground", pp::BORDER, "-highlightcolor",
                     pp::BORDER, "-highlightthickness", 1, "-padx", 8, "-pady", 4});
            tk.call({"pack", row, "-anchor", "w", "-fill", "x", "-pady", 3});
            const Widget radio = make(row, "radio");
            tk.call({"radiobutton", radio, "-text", choice, "-value", choice, "-variable", value_var,
                     "-tristatevalue", NO_TRISTATE, "-background", pp::CARD, "-activebackground", pp::CARD,
                     "-highlightbackground", pp::CARD, "-font",
                     font(10, true), "-cursor", "hand2"});
            tk.call({"pack", radio, "-side", "left", "-anchor", "n", "-padx", Obj::list({0, 6})});
            if (n < scenes) {
                if (pictures.empty())
                    photos.push_back(blank({static_cast<int>(600 * CHOICE_SCALE), static_cast<int>(190 * CHOICE_SCALE)}));
                const Widget picture = make(row, "picture");
                tk.call({"label", picture, "-image", photos.back(), "-background", pp::CARD, "-cursor", "hand2"});
                pictures.push_back(picture);
                tk.call({"pack", picture, "-side", "left", "-padx", 8});
                card_bindings_.push_back(
                    tk.bind(picture, "<Button-1>", [this, choice](const tk::Event&) { value_var.set(choice); }));
            }
            answer_widgets.push_back(radio);
        }
        if (found) place_choice_pictures(q, *found, std::move(pictures));
    } else if (q.kind == "multi") {
        const Widget grid = make(answer, "grid");
        tk.call({"frame", grid, "-background", pp::CARD});
        tk.call({"pack", grid, "-anchor", "w"});
        for (std::size_t n = 0; n < q.choices.size(); ++n) {
            const std::string& choice = q.choices[n];
            multi_vars.emplace_back(choice, tk.var(0));
            const Widget box = make(grid, "tick");
            tk.call({"checkbutton", box, "-text", choice, "-variable", multi_vars.back().second, "-onvalue", 1,
                     "-offvalue", 0, "-background", pp::CARD, "-activebackground", pp::CARD,
                     "-highlightbackground", pp::CARD, "-font", font(10),
                     "-cursor", "hand2"});
            tk.call({"grid", box, "-row", static_cast<int>(n / 6), "-column", static_cast<int>(n % 6), "-sticky", "w",
                     "-padx", Obj::list({0, 16}), "-pady", 2});
            answer_widgets.push_back(box);
        }
    } else {
        const Widget entry = make(answer, "entry");
        tk.call({"ttk::entry", entry, "-textvariable", value_var, "-width", 16, "-font", font(12)});
        tk.call({"pack", entry, "-side", "left", "-ipady", 2});
        tk.call({"focus", entry});
        answer_widgets.push_back(entry);
        const Widget unit = make(answer, "unit");
        tk.call({"label", unit, "-text", unit_text(q), "-background", pp::CARD, "-foreground", pp::MUTED, "-font",
                 font(11)});
        tk.call({"pack", unit, "-side", "left", "-padx", Obj::list({6, 22})});
        if (has_direction) {
            const Widget caption = make(answer, "caption");
            tk.call({"label", caption, "-text", pp::direction_caption(q.kind), "-background", pp::CARD, "-foreground",
                     pp::MUTED, "-font", font(9)});
            tk.call({"pack", caption, "-side", "left", "-padx", Obj::list({0, 6})});
            const Widget direction = make(answer, "direction");
            tk.call({"ttk::combobox", direction, "-state", "readonly", "-width", 18, "-values", q.choices,
                     "-textvariable", direction_var, "-font", font(10)});
            direction_var.set(pp::CHOOSE);
            tk.call({"pack", direction, "-side", "left"});
            answer_widgets.push_back(direction);
        }
    }
    if (q.kind != "choice" && has_direction) {
        const Widget note = make(body, "instruction");
        tk.call({"label", note, "-text", "Type the size only (no minus sign), then pick the direction.", "-background",
                 pp::CARD, "-foreground", pp::MUTED, "-font", font(9)});
        tk.call({"pack", note, "-anchor", "w", "-pady", Obj::list({4, 0})});
    }

    const Widget actions = make(body, "actions");
    tk.call({"frame", actions, "-background", pp::CARD});
    tk.call({"pack", actions, "-fill", "x", "-pady", Obj::list({14, 4})});
    check_btn = pp::button(tk, make(actions, "check"), "Check", cmd([this] { submit(); }, card_commands_), "primary");
    tk.call({"pack", check_btn, "-side", "left"});
    hint_btn = pp::button(tk, make(actions, "hint"), "Hint", cmd([this] { hint(); }, card_commands_));
    tk.call({"pack", hint_btn, "-side", "left", "-padx", Obj::list({10, 0})});
    step_btn = pp::button(tk, make(actions, "step"), "Show me the step", cmd([this, n = static_cast<std::size_t>(index)] { show_step(questions.at(n)); }, card_commands_));
    tk.call({"pack", step_btn, "-side", "left", "-padx", Obj::list({6, 0})});
    reveal_btn = pp::button(tk, make(actions, "reveal"), "Reveal answer", cmd([this] { reveal(); }, card_commands_));
    tk.call({"pack", reveal_btn, "-side", "left", "-padx", Obj::list({6, 0})});
    tk.call({reveal_btn, "configure", "-state", attempts.at(q.key) >= pp::REVEAL_AFTER ? "normal" : "disabled"});

    const Widget nav = make(actions, "nav");
    tk.call({"frame", nav, "-background", pp::CARD});
    tk.call({"pack", nav, "-side", "right"});
    previous_btn =
        pp::button(tk, make(nav, "previous"), "\u2039 Previous", cmd([this] { show(index - 1); }, card_commands_));
    tk.call({"pack", previous_btn, "-side", "left"});
    next_btn = pp::button(tk, make(nav, "next"), "Next \u203A", cmd([this] { show(index + 1); }, card_commands_));
    tk.call({"pack", next_btn, "-side", "left", "-padx", Obj::list({6, 0})});
    tk.call({previous_btn, "configure", "-state", index > 0 ? "normal" : "disabled"});
    tk.call({next_btn, "configure", "-state",
             index < static_cast<int>(questions.size()) - 1 ? "normal" : "disabled"});

    attempt_label = make(body, "attempts");
    tk.call({"label", attempt_label, "-background", pp::CARD, "-foreground", pp::MUTED, "-font", font(9)});
    tk.call({"pack", attempt_label, "-anchor", "w", "-pady", Obj::list({2, 0})});
    update_attempts(q);

    feedback_box = make(body, "feedback");
    tk.call({"frame", feedback_box, "-background", pp::CARD});
    tk.call({"pack", feedback_box, "-fill", "x", "-pady", Obj::list({10, 0})});
    feedback = make(feedback_box, "text");
    tk.call({"label", feedback, "-text", "", "-background", pp::CARD, "-foreground", pp::MUTED, "-anchor", "w",
             "-justify", "left", "-font", font(10, true), "-padx", 12, "-pady", 8});
    if (state == "shown") set_feedback("Answer: " + practice::display_answer(q, system), "info");

    hint_box = make(body, "hint");
    tk.call({"frame", hint_box, "-background", pp::CARD});
    tk.call({"pack", hint_box, "-anchor", "w", "-fill", "x", "-pady", Obj::list({8, 0})});

    if (figure_frame) {
        tk.call({"pack", "forget", *figure_frame});
        tk.call({"pack", *figure_frame, "-fill", "x", "-pady", Obj::list({14, 0})});
    }
    for (const Widget& w : answer_widgets)
        card_bindings_.push_back(tk.bind(w, "<Return>", [this](const tk::Event&) { submit(); }));

    fit_scroll();
    tk.call({canvas, "yview", "moveto", 0.0});
    tag_card(canvas);
}

// ---------------------------------------------------------------------------
// Answering, hints and reveal

void PracticePanel::update_state_label(const Question& question) {
    const std::string& state = states.at(question.key);
    const pp::StateStyle& st = pp::state_style(state);
    tk.call({state_label, "configure", "-text", st.text, "-foreground", state == "new" ? std::string_view(pp::MUTED)
                                                                                       : st.outline});
}

int PracticePanel::checked(const std::string& key) const {
    const auto it = checks.find(key);
    return it == checks.end() ? 0 : it->second;
}

void PracticePanel::update_attempts(const Question& question) {
    tk.call({attempt_label, "configure", "-text",
             pp::attempts_text(states.at(question.key), checked(question.key), attempts.at(question.key))});
}

void PracticePanel::set_feedback(const std::string& text, std::string_view kind) {
    const pp::FeedbackStyle& style = pp::feedback_style(kind);
    tk.call({feedback, "configure", "-text", text, "-background", style.background, "-foreground", style.foreground});
    tk.call({feedback_box, "configure", "-background", pp::CARD});
    if (tk.call({"winfo", "manager", feedback}).str().empty()) tk.call({"pack", feedback, "-fill", "x"});
}

void PracticePanel::show_step(const Question& question) {
    // The card that asked may go while the box is open.
    const std::string section = question.section_key;
    if (viewer.practice_first_locked) {
        const std::weak_ptr<int> life = life_;
        const auto ask = ask_yes_no;
        const bool yes = ask("Show the solution?",
                             "Practice first is on. Opening the solution step unlocks Detailed Solution and Tables "
                             "for this analysis.\n\nOpen it anyway?",
                             parent);
        if (life.expired() || !yes) return;
    }
    viewer.show_section(section);
}

bool PracticePanel::finished() const {
    if (questions.empty()) return false;
    return std::all_of(states.begin(), states.end(),
                       [](const auto& kv) { return kv.second == "correct" || kv.second == "shown"; });
}

PracticePanel::Response PracticePanel::response() const {
    const Question& q = questions.at(static_cast<std::size_t>(index));
    if (q.kind == "multi") {
        std::vector<std::string> ticked;
        for (const auto& [name, var] : multi_vars) {
            const std::string v = var.get();
            if (!v.empty() && v != "0") ticked.push_back(name);
        }
        return ticked;
    }
    return value_var.get();
}

void PracticePanel::submit() {
    if (questions.empty()) return;
    const Question& q = questions[static_cast<std::size_t>(index)];
    std::string direction = direction_var.get();
    if (direction == pp::CHOOSE) direction.clear();
    const std::string system = unit_system();
    const Response typed = response();
    const practice::Verdict verdict = std::visit(
        [&](const auto& value) { return practice::check(q, value, system, std::optional<std::string>(direction)); },
        typed);
    // Every answer that could be read is an attempt the line counts; only
    // the rejected ones bring the revealed answer nearer.
    if (verdict.correct || verdict.read) checks[q.key] += 1;
    if (verdict.correct) {
        states[q.key] = "correct";
    } else if (verdict.read) {
        // Only an answer that could be read is a try: an empty Check or a
        // typing slip does not bring the revealed answer nearer.
        attempts[q.key] += 1;
        if (states[q.key] != "shown") states[q.key] = "wrong";
    }
    set_feedback((verdict.correct ? "\u2713  " : "\u2717  ") + verdict.message, verdict.correct ? "ok" : "bad");
    tk.call({reveal_btn, "configure", "-state", attempts[q.key] >= pp::REVEAL_AFTER ? "normal" : "disabled"});
    update_attempts(q);
    update_state_label(q);
    style_row(index);
    update_score();
    if (finished()) viewer.give_up_practice_first();
}

void PracticePanel::hint() {
    if (questions.empty()) return;
    const Question& q = questions[static_cast<std::size_t>(index)];
    destroy_children(tk, hint_box);
    const Widget box = make(hint_box, "box");
    tk.call({"frame", box, "-background", "#f8fafc", "-highlightbackground", pp::BORDER, "-highlightcolor", pp::BORDER,
             "-highlightthickness", 1, "-padx", 12, "-pady", 8});
    tk.call({"pack", box, "-fill", "x"});
    const Widget caption = make(box, "caption");
    tk.call({"label", caption, "-text", "HINT", "-background", "#f8fafc", "-foreground", pp::ACCENT, "-font",
             font(8, true)});
    tk.call({"pack", caption, "-anchor", "w"});
    const int ask = ++hint_ask_;
    if (const auto kept = hint_photos_.find(q.key); kept != hint_photos_.end()) {
        show_hint(box, q.hint_latex, kept->second ? &*kept->second : nullptr);
        return;
    }
    draw_later(
        [tex = q.hint_latex] {
            if (const auto observe = pp::hint_draw_observer().get()) observe();
            return Pictures{rgba_of(pp::hint_image(tex, 1.0, 720))};
        },
        [this, ask, box, key = q.key, tex = q.hint_latex](Pictures* made) {
            // Asked twice before either was drawn, the drawings may come in
            // either order: the first one in is kept and the other dropped,
            // never put in its place, which would delete the picture a
            // card may be showing.
            std::optional<tk::Photo> picture;
            if (made && !made->empty()) picture = photo_from(made->front());
            std::optional<tk::Photo>& kept = hint_photos_.try_emplace(key, std::move(picture)).first->second;
            if (ask == hint_ask_ && tk.exists(box)) show_hint(box, tex, kept ? &*kept : nullptr);
        });
    fit_scroll();
}

void PracticePanel::show_hint(const Widget& box, const std::string& tex, const tk::Photo* picture) {
    if (picture != nullptr) {
        const Widget equation = make(box, "equation");
        tk.call({"label", equation, "-image", *picture, "-background", "#ffffff"});
        tk.call({"pack", equation, "-anchor", "w", "-pady", Obj::list({4, 0})});
    } else {
        // Markup the typesetter rejects is shown as it is.
        const Widget raw = make(box, "text");
        tk.call({"label", raw, "-text", tex, "-background", "#f8fafc", "-foreground", pp::MUTED, "-font", font(10)});
        tk.call({"pack", raw, "-anchor", "w"});
    }
    tag_card(box);
    fit_scroll();
}

void PracticePanel::reveal() {
    if (questions.empty()) return;
    const Question& q = questions[static_cast<std::size_t>(index)];
    if (attempts.at(q.key) < pp::REVEAL_AFTER) return;
    states[q.key] = "shown";
    set_feedback("Answer: " + practice::display_answer(q, unit_system()), "info");
    update_attempts(q);
    update_state_label(q);
    style_row(index);
    update_score();
    if (finished()) viewer.give_up_practice_first();
}

void PracticePanel::reset() {
    // Every question new again, in place: the keys stay.
    if (states.size() == questions.size() && attempts.size() == questions.size()) {
        for (auto& [key, state] : states) state = "new";
        for (auto& [key, count] : attempts) count = 0;
        checks.clear();
    } else {
        fresh_tallies();
    }
    select_first();
}

void PracticePanel::shuffle() {
    practice::shuffle(questions);
    select_first();
}

void PracticePanel::select_first() {
    const int before = index;
    index = 0;
    relabel_list();
    // The row that was selected, if it is not brought up to date yet.
    if (!list_current()) style_row(before);
    tk.call({list_canvas, "yview", "moveto", 0.0});
    show(0);
}

}  // namespace ui_tk
