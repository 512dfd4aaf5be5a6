// The practice panel's question card: its size, scrolling and problem
// figure, the pictures drawn on workers, and the card of one question.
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

namespace pp = practice_panel;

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


}  // namespace ui_tk
