// The practice panel's question list, units and score, and answering a
// question: checking, hints, reveal, reset and shuffle.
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
