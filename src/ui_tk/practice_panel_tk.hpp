// The Practice tab of the solution viewer: the questions of the shown
// analysis asked one card at a time, marked, hinted, revealed after three
// rejected checks, with a score and a three-colour progress bar.
//
//     // in SolutionViewer::ensure_practice:
//     practice_panel = std::make_unique<PracticePanel>(*this, practice);
//
// The panel is no widget: it fills the frame it is given, and everything it
// makes lies under that frame.  It reads the held model, classification,
// result and unit code through the viewer's host and the document through
// the viewer, and changes none of them.  While the drawing no longer matches
// the solution it shows only the lock notice ("Practice is locked").
//
// Lifetime.  The viewer owns the panel and destroys the tab's children
// before it drops the panel.  Every Tcl command, binding, variable, photo
// and timer of the panel is a handle it owns, so none outlives it; the
// card's handles go with the card (`clear_body`).  A card is rebuilt from
// its own Previous/Next command: the bridge keeps a command's closure alive
// while it runs, and nothing is touched after the rebuild.  The one nested
// event loop (the "Show the solution?" box) is followed by a check that the
// panel still exists.
//
// The question list makes the rows a reader can see (and a view's height
// beyond), more as it scrolls, so a long list neither holds the event loop
// nor fills the window with widgets; a change of question or state
// restyles the rows concerned in place.  Shuffle, Reset and a change of
// units keep the rows made and write the new order, states or units into
// them: the rows at the top at once, the others on idle, a batch at a time.
//
// Threads: user-interface thread only, but for the questions and the
// pictures.  The questions (and their fresh states) are made on a display
// worker from the held (immutable) model, result and document; the problem
// figure, a diagram choice's pictures and a hint's equation are drawn on
// display workers from copies or from the immutable document, turned into
// photo bytes there and handed back under a mutex, so this thread only
// builds widgets and puts ready bytes into photos.  While a picture is being
// drawn its box keeps its size.  The drawn pictures are kept: the problem
// figure for its box, a choice's pictures and a hint's equation by
// question.  The hint is typeset without RENDER_LOCK, so a page layout
// running on a worker never holds it up.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "platform/gfx/rgb_image.hpp"
#include "platform/tk/bridge.hpp"
#include "solution/practice.hpp"

namespace ui_tk {

class SolutionViewer;
class ViewerHost;

namespace practice_panel {

// Palette.
inline constexpr const char* PAGE = "#eef2f5";
inline constexpr const char* CARD = "#ffffff";
inline constexpr const char* SIDEBAR = "#f4f6f8";
inline constexpr const char* BORDER = "#d5dde3";
inline constexpr const char* ACCENT = "#1e3a5f";
inline constexpr const char* INK = "#0f172a";
inline constexpr const char* MUTED = "#5b6875";

// Question states: the words on the card and the dot's fill and outline.
struct StateStyle {
    std::string_view state;
    std::string_view text;
    std::string_view fill;
    std::string_view outline;
};
inline constexpr StateStyle STATES[] = {
    {"new", "Not tried", "#ffffff", "#9aa5b1"},
    {"correct", "Correct", "#16a34a", "#16a34a"},
    {"wrong", "Try again", "#dc2626", "#dc2626"},
    {"shown", "Answer shown", "#2563eb", "#2563eb"},
};
// The style of `state`; core::KeyError for any other code.
const StateStyle& state_style(std::string_view state);

// Feedback box colours by kind ("ok", "bad", "info").
struct FeedbackStyle {
    std::string_view kind;
    std::string_view background;
    std::string_view foreground;
};
inline constexpr FeedbackStyle FEEDBACK[] = {
    {"ok", "#dcfce7", "#166534"},
    {"bad", "#fee2e2", "#991b1b"},
    {"info", "#dbeafe", "#1e40af"},
};
const FeedbackStyle& feedback_style(std::string_view kind);

// Question key prefix -> topic name.
struct Topic {
    std::string_view prefix;
    std::string_view name;
};
inline constexpr Topic TOPICS[] = {
    {"reaction", "Support reactions"}, {"classification", "Classification"},
    {"axial", "Member forces"},        {"zero-shear", "Shear"},
    {"shear", "Shear"},                {"moment-max", "Bending moment"},
    {"moment", "Bending moment"},      {"end-moment", "End moments"},
    {"diagram", "Diagrams"},           {"deflection", "Deflection"},
};

// Caption before the direction box, by question kind.
struct DirectionCaption {
    std::string_view kind;
    std::string_view caption;
};
inline constexpr DirectionCaption DIRECTION_LABEL[] = {
    {"number+direction", "Direction"},
    {"number+tc", "Tension / compression"},
};

// The direction box's placeholder (one ellipsis character).
inline constexpr std::string_view CHOOSE = "Choose\u2026";
// Rejected checks after which the answer may be revealed.
inline constexpr int REVEAL_AFTER = 3;

// The topic of a question key: the name of the prefix that, followed by
// ":", begins the key exactly; "Question" when none does.
std::string topic(std::string_view key);
std::string topic(const solution::practice::Question& question);
// "Direction" unless DIRECTION_LABEL names the kind.
std::string direction_caption(std::string_view kind);

// A button of the control standard, unplaced: "primary" (exactly) gives the
// primary look with inner margins 18 x 5, anything else the secondary look.
platform::tk::Widget button(platform::tk::Interp& tk, const platform::tk::Widget& path, std::string_view text,
                            const platform::tk::Obj& command, std::string_view kind = "secondary");

// A list row's prompt: whole up to 120 characters, else the first 117,
// trailing white space removed, and "…".
std::string short_prompt(std::string_view prompt);
// "3 / 12 correct".
std::string score_text(int correct, int total);
// "Not tried yet: 1    Try again: 2    Answer shown: 0".
std::string counts_text(int untried, int wrong, int shown);

// One coloured piece of the progress bar, in canvas pixels.
struct Segment {
    double x0 = 0.0;
    double x1 = 0.0;
    std::string_view colour;
    bool operator==(const Segment&) const = default;
};
// Correct (green), shown (blue) and wrong (red), left to right, each
// width * count / total wide; empty pieces are left out.
std::vector<Segment> progress_segments(int width, int total, int correct, int shown, int wrong);

// Screen scale factor from the pixels in one inch: max(1, ppi / 96).
double scale_factor(double pixels_per_inch);
// Card width for a practice area `canvas_width` wide (1100 when not laid
// out yet, i.e. <= 1): max(420, min(round-half-even(1500 k), W - 48)).
int card_width(int canvas_width, double k);
// The problem figure's box on a card `card_w` wide.
std::pair<int, int> figure_size(int card_w, double k);
// Whether a figure drawn at `drawn` is redrawn for the box `want` (a side
// differs by more than 30 px).
bool needs_refit(std::pair<int, int> drawn, std::pair<int, int> want);

// "Difficulty ●●○   ".
std::string difficulty_text(int difficulty);
// The attempt line of a question in `state` with `checked` answers checked,
// `wrong` of them rejected (the reveal unlocks at REVEAL_AFTER of those).
std::string attempts_text(std::string_view state, int checked, int wrong);

// The hint picture: `tex` typeset at `scale` (96·scale dpi) and broken
// before top-level signs to stay within `max_w` where it can, without
// taking RENDER_LOCK; markup the typesetter rejects comes out as text.
platform::gfx::RgbImage hint_image(std::string_view tex, double scale, double max_w, double size_pt = 12.0);

// Called on the thread that draws a card's hint, as it starts; an empty
// function (the default) calls nothing.  Tests hold a drawing there.
void set_hint_draw_observer(std::function<void()> observer);

}  // namespace practice_panel

class PracticePanel {
public:
    using Question = solution::practice::Question;
    // The text of a typed or chosen answer, or the ticked names.
    using Response = std::variant<std::string, std::vector<std::string>>;

    // Builds the tab in `parent` (its old children go first): the lock
    // notice, or "Preparing questions…" while the questions are made on a
    // worker, then the header, list and first card.  An error of the
    // question making is shown in the tab (`failed_message`).
    PracticePanel(SolutionViewer& viewer, const platform::tk::Widget& parent);
    ~PracticePanel();
    PracticePanel(const PracticePanel&) = delete;
    PracticePanel& operator=(const PracticePanel&) = delete;

    // Card sizing and the problem figure.
    double dpi();
    int card_width();
    std::pair<int, int> figure_size();
    // Starts the problem figure drawn for the box as it is now, on a worker;
    // the card on show takes it when it comes.
    void render_problem_figure();
    void fit_scroll();

    // List, units and score.
    std::string unit_system() const;
    std::string unit_text(const Question& question) const;
    // Rebuilds the question list: the first rows at once, the others as the
    // list is scrolled towards them (`rows` grows in question order; it
    // holds one row per question once the reader has scrolled to the end).
    void refresh_list();
    bool list_complete() const { return rows.size() == questions.size(); }
    // Shows the questions' order, states and units in the rows made, in
    // place, from the top: FIRST_ROWS of them now, the others on idle.
    void relabel_list();
    // Whether every made row shows its question as it now is.
    bool list_current() const { return current_rows_ == rows.size(); }
    // Restyles the made row of question `n` (selection and state) in place.
    void style_row(int n);
    void update_score();
    void refresh_units();

    // The card.
    void clear_body();
    void show(int index);

    // Answering.
    void update_state_label(const Question& question);
    void update_attempts(const Question& question);
    int checked(const std::string& key) const;  // the answers checked so far (0 before any)
    void set_feedback(const std::string& text, std::string_view kind);
    void show_step(const Question& question);
    bool finished() const;
    Response response() const;
    void submit();
    void hint();
    void reveal();
    void reset();
    void shuffle();

    // What the panel keeps; read by the viewer and the tests.
    SolutionViewer& viewer;
    ViewerHost& app;
    platform::tk::Interp& tk;
    platform::tk::Widget parent;
    std::vector<Question> questions;
    std::map<std::string, std::string> states;
    std::map<std::string, int> attempts;  // rejected checks
    std::map<std::string, int> checks;    // every check of an answer that could be read
    int index = 0;
    // The stale-solution message of a locked panel; none while practising.
    std::optional<std::string> locked_message;
    // Why no questions could be made, once that is known.
    std::optional<std::string> failed_message;
    // Whether the tab shows what it settles on (the questions, the lock or
    // the failure), after the questions were made.
    bool ready() const { return ready_ || failed_message.has_value(); }
    // Whether a picture of the card on show (its figure, a choice's
    // pictures, the hint) is still to come: being drawn, or the figure's
    // box waiting for the card to be laid out.
    bool drawing() const;
    // The "Preparing questions…" line while the questions are being made.
    std::optional<platform::tk::Widget> preparing;

    // Header, list and practice area (built once).
    platform::tk::Widget score, progress, counts, list_canvas, list_frame, canvas, body;
    platform::tk::Widget shuffle_btn, reset_btn;
    std::optional<platform::tk::Widget> give_up_btn;
    std::string body_window;
    std::vector<platform::tk::Widget> rows;  // rows[n] is question n's, once made

    // The card on show (rebuilt by `show`).
    platform::tk::Widget state_label, reveal_btn, attempt_label, feedback_box, feedback, hint_box;
    platform::tk::Widget check_btn, hint_btn, step_btn, previous_btn, next_btn;
    std::vector<platform::tk::Widget> wrap_labels;
    std::vector<platform::tk::Widget> answer_widgets;
    std::optional<platform::tk::Widget> figure_label;
    std::optional<std::pair<int, int>> figure_rendered;
    platform::tk::Var value_var, direction_var;
    std::vector<std::pair<std::string, platform::tk::Var>> multi_vars;
    std::vector<platform::tk::Photo> photos;
    platform::tk::Timer refit_job;

    // The yes/no question of `show_step` (title, message, owner); the
    // dialog shell's box unless a test puts another here.
    std::function<bool(const std::string&, const std::string&, const platform::tk::Widget&)> ask_yes_no;

private:
    struct Prepared;
    // A picture in straight RGBA bytes, ready for a photo.
    struct Rgba {
        int width = 0, height = 0;
        std::vector<std::uint8_t> bytes;
    };
    using Pictures = std::vector<Rgba>;
    struct Drawn;  // what a drawing worker hands back
    struct Drawing {
        std::shared_ptr<Drawn> drawn;
        std::function<void(Pictures*)> take;  // on this thread; null pictures when the drawing failed
    };
    static Rgba rgba_of(const platform::gfx::RgbImage& image);
    platform::tk::Photo photo_from(const Rgba& picture);
    // A blank photo `size` big (a box kept while its picture is drawn).
    platform::tk::Photo blank(std::pair<int, int> size);
    // Runs `make` on a display worker (here when none can start) and hands
    // its pictures to `take` on this thread.
    void draw_later(std::function<Pictures()> make, std::function<void(Pictures*)> take);
    void poll_drawings();
    // The problem figure into the card's box: the kept picture when it fits,
    // else a blank box while it is drawn.
    void place_figure();
    void take_figure(int ask, std::pair<int, int> size, const solution::schema::DocumentPtr& doc, Pictures* made);
    void place_choice_pictures(const Question& q, const core::Value& scenes, std::vector<platform::tk::Widget> labels);
    void show_hint(const platform::tk::Widget& box, const std::string& tex, const platform::tk::Photo* picture);
    void fresh_tallies();
    void build();
    void poll_questions(const std::shared_ptr<Prepared>& made);
    void build_practice();
    void build_lock(const std::string& message);
    void build_header();
    void build_sidebar(const platform::tk::Widget& work);
    void build_main(const platform::tk::Widget& work);
    platform::tk::Widget make(const platform::tk::Widget& in, std::string_view stem);
    platform::tk::Obj cmd(std::function<void()> fn, std::vector<platform::tk::Command>& owner);
    void make_row(std::size_t n, const std::string& system);
    void make_rows();
    // On the next idle: brings more made rows up to date, or makes more rows
    // if the view needs them.
    void want_rows();
    // Writes question n's heading, prompt and style into row n, each only
    // where it changed.
    void relabel_row(std::size_t n, const std::string& system);
    // After a shuffle or reset: the list brought up to date and scrolled to
    // its top, and the first question's card.
    void select_first();
    // The wheel: one binding tag for the list and one for the card, which
    // every piece of them carries (`wheel_tag` adds one to `w`; `tag_card`
    // to every piece of the card that lacks it).
    void wheel_tag(const platform::tk::Widget& w, const std::string& tag);
    void wheel_scrolls_list(const platform::tk::Widget& w) { wheel_tag(w, list_wheel_tag_); }
    void tag_card(const platform::tk::Widget& w);
    void bind_wheels();
    std::string list_wheel_tag_, card_wheel_tag_;

    // The recolourable parts of a made list row, and what they show.
    struct RowParts {
        platform::tk::Widget strip, dot, text, heading, prompt;
        std::string oval;
        std::string heading_text, prompt_text;
        std::string_view fill;    // the dot's, by state
        int selected = -1;        // 1 selected, 0 not, -1 not styled yet
    };
    std::vector<RowParts> row_parts_;
    std::size_t current_rows_ = 0;  // rows [0, current_rows_) show their question
    platform::tk::Timer list_job_;  // makes the next rows of the list

    std::vector<platform::tk::Command> commands_;       // header buttons
    std::vector<platform::tk::Binding> bindings_;       // sizing of list and card
    std::vector<platform::tk::Command> card_commands_;  // the card's buttons
    std::vector<platform::tk::Binding> card_bindings_;  // the card's clicks and keys
    std::vector<platform::tk::Binding> list_bindings_;  // the list rows' clicks
    std::optional<platform::tk::Photo> figure_photo_;   // the problem figure's last picture,
    std::pair<int, int> figure_photo_size_;             // its box
    solution::schema::DocumentPtr figure_doc_;          // and the document it shows
    std::optional<std::pair<int, int>> figure_asked_;   // the box of the figure being drawn,
    solution::schema::DocumentPtr figure_asked_doc_;     // for this document
    int figure_ask_ = 0;                                 // the latest figure asked for
    bool figure_failed_ = false;                         // the card's figure could not be drawn
    int card_ = 0;                                       // counts the cards shown
    int hint_ask_ = 0;                                   // the latest hint asked for
    std::map<std::string, std::vector<platform::tk::Photo>> choice_photos_;  // by question
    std::map<std::string, std::shared_ptr<const core::Value>> choice_scenes_;  // the pictures to draw, by question
    std::map<std::string, std::optional<platform::tk::Photo>> hint_photos_;  // by question; none: shown as text
    std::vector<Drawing> drawings_;
    platform::tk::Timer drawing_job_;  // polls for drawn pictures
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
    platform::tk::Timer prepare_job_;  // polls for the made questions
    bool ready_ = false;
};

}  // namespace ui_tk
