#include "app/combination_lectures_tk.hpp"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <tuple>
#include <utility>

#include "app/app.hpp"
#include "platform/gfx/gfx.hpp"
#include "style/controls_tk.hpp"
#include "ui_tk/paged_layout.hpp"
#include "ui_tk/standalone_equations.hpp"
#include "ui_tk/technical_dialog.hpp"

namespace app {

namespace tk = platform::tk;

namespace {

using style::controls::tk_font;

constexpr std::string_view WHITE = "#ffffff";
constexpr std::string_view BOX = "#f8fafc";
constexpr std::string_view BOX_EDGE = "#cbd5e1";
constexpr std::string_view INK = "#0f172a";
constexpr std::string_view PROSE = "#334155";
constexpr int RETRY_MS = 60;

// -- the lesson contents -----------------------------------------------------------

const std::vector<std::string> ACI_FORMULAS = {
    R"(U_1 = 1.4D)",
    R"(U_2 = 1.2D + 1.6L + (0.5L_r\ \mathrm{or}\ 0.3S\ \mathrm{or}\ 0.5R))",
    R"(U_3 = 1.2D + (1.6L_r\ \mathrm{or}\ 1.0S\ \mathrm{or}\ 1.6R) + (1.0L\ \mathrm{or}\ 0.5W))",
    R"(U_4 = 1.2D + 1.0W + 1.0L + (0.5L_r\ \mathrm{or}\ 0.3S\ \mathrm{or}\ 0.5R))",
    R"(U_5 = 1.2D + 1.0E + 1.0L + 0.15S)",
    R"(U_6 = 0.9D + 1.0W)",
    R"(U_7 = 0.9D + 1.0E)",
};

const std::vector<std::string> NSCP_FORMULAS = {
    R"(U_1 = 1.4(D+F))",
    R"(U_2 = 1.2(D+F+T) + 1.6(L+H) + 0.5(L_r\ \mathrm{or}\ R))",
    R"(U_3 = 1.2D + 1.6(L_r\ \mathrm{or}\ R) + (f_1L\ \mathrm{or}\ 0.5W))",
    R"(U_4 = 1.2D + 1.0W + f_1L + 0.5(L_r\ \mathrm{or}\ R))",
    R"(U_5 = 1.2D + 1.0E + f_1L)",
    R"(U_6 = 0.9D + 1.0W + 1.6H)",
    R"(U_7 = 0.9D + 1.0E + 1.6H)",
    R"(f_1 = 0.5\ \mathrm{or}\ 1.0)",
};

constexpr std::string_view PURPOSE_FORMULA = R"(U = \sum \gamma_i Q_i)";
constexpr std::string_view PATTERN_FORMULA = R"(U^{(k)} = 1.2D + 1.6L^{(k)} + 0.5L_r)";
constexpr std::string_view EXAMPLE_FORMULA = R"(U = 1.2(6.0) + 1.6(4.0) + 0.5(1.5) = 14.35\ \mathrm{kN/m})";

// 61.110's blocks: kind and content (a formula's meaning in `extra`).
enum class Kind { Heading, Paragraph, Procedure, Formula, Frame, Matrix };
struct Block {
    Kind kind;
    std::string text;
    std::string extra = {};
    std::set<int> spans = {};
};

const std::vector<Block>& pattern_blocks() {
    static const std::vector<Block> blocks = {
        {Kind::Paragraph,
         "This lesson shows how the program turns the horizontal members of an n-story, m-span frame into "
         "live-load cases: which spans carry the live load in each case, and how the cases follow one another. "
         "Green arrows mark a loaded span (1); grey spans are unloaded (0)."},
        {Kind::Heading, "1. Frame notation"},
        {Kind::Paragraph,
         "n is the number of stories and m is the number of spans. For case k, the entry P[i][j] records whether "
         "the live load is present at story i and span j."},
        {Kind::Formula, R"(P_{ij}^{(k)} \in \{0,1\})",
         "Each row of the pattern matrix represents one story; each column represents one span."},
        {Kind::Formula, R"(P_{ij}^{(k)} = 1\quad\mathrm{for\ a\ loaded\ span})"},
        {Kind::Formula, R"(P_{ij}^{(k)} = 0\quad\mathrm{for\ an\ unloaded\ span})"},
        {Kind::Formula, R"(\mathbf{P}^{(k)} \in \{0,1\}^{n \times m})",
         "The generator saves one binary n \u00d7 m matrix for every case."},
        {Kind::Frame, "Case 1 \u2014 all stories and all spans loaded", "", {1, 2, 3}},
        {Kind::Heading, "2. How the program creates a case"},
        {Kind::Paragraph,
         "Every case starts from a matrix of zeros. The generator selects the chosen stories and/or spans, sets "
         "those entries to one and saves the matrix as one case. The active ones are then mapped to the Live Loads "
         "physically assigned to those horizontal members."},
        {Kind::Procedure,
         "1. Create P[n][m]    2. Set P[i][j] = 0    3. Select story/span cells    4. Set selected cells = 1    5. "
         "Save case"},
        {Kind::Heading, "3. Span pattern families"},
        {Kind::Formula, R"(\mathrm{Case\ 1:}\quad P_{ij}^{(1)} = 1)"},
        {Kind::Formula, R"(\mathrm{Case\ 2:}\quad P_{ij}^{(2)} = 1\quad\mathrm{for\ odd}\ j)"},
        {Kind::Formula, R"(\mathrm{Case\ 3:}\quad P_{ij}^{(3)} = 1\quad\mathrm{for\ even}\ j)"},
        {Kind::Matrix, ""},
        {Kind::Paragraph,
         "The next m cases load one span at a time. The following m\u22121 cases load neighboring pairs: spans "
         "1\u20132, 2\u20133, and so on."},
        {Kind::Formula, R"(\mathrm{Individual\ span}\ r:\quad P_{ij}^{(r+3)} = 1\quad\mathrm{if}\ j=r)"},
        {Kind::Formula,
         R"(\mathrm{Adjacent\ pair}\ r,r+1:\quad P_{ij}^{(m+3+r)} = 1\quad\mathrm{if}\ j\in\{r,r+1\})"},
        {Kind::Frame, "Case 2 \u2014 odd-numbered spans loaded at every story", "", {1, 3}},
        {Kind::Heading, "4. Story pattern families"},
        {Kind::Paragraph, "After the span cases, the generator evaluates vertical distribution across the stories."},
        {Kind::Formula, R"(\mathrm{Odd\ stories:}\quad P_{ij}^{(2m+3)} = 1\quad\mathrm{for\ odd}\ i)"},
        {Kind::Formula, R"(\mathrm{Even\ stories:}\quad P_{ij}^{(2m+4)} = 1\quad\mathrm{for\ even}\ i)"},
        {Kind::Formula, R"(\mathrm{Individual\ story}\ s:\quad P_{ij}^{(2m+4+s)} = 1\quad\mathrm{if}\ i=s)"},
        {Kind::Heading, "5. General two-dimensional pattern"},
        {Kind::Paragraph,
         "A selected story pattern V and a selected span pattern H can be combined. This is the basis for "
         "optional patterns such as odd stories \u00d7 even spans."},
        {Kind::Formula, R"(H_j \in \{0,1\}, \quad V_i \in \{0,1\}, \quad P_{ij} = V_i H_j)"},
        {Kind::Paragraph,
         "The current generator uses the recommended practical families above. A generator of every independent "
         "0/1 pattern would give 2^(nm) \u2212 1 nonzero patterns, which grows too fast for normal interactive "
         "use."},
        {Kind::Formula, R"(N_{\mathrm{patterns}} = 2^{nm} - 1)"},
        {Kind::Heading, "6. What this means in Quorvane"},
        {Kind::Paragraph,
         "Generating a case decides where the Live Load is present. Selecting a row in the Generated Live Load "
         "Patterns panel previews its live loads on the frame, and the \u201cAdd to analysis\u201d check box "
         "controls whether that selected generated case is included when the analysis runs."},
    };
    return blocks;
}

// -- typesetting without waiting on the lock ------------------------------------------

struct Pending {
    tk::Widget label;
    std::string tex;
};

// What a lecture window owns: its formula photos, the formulas waiting for
// the typesetting lock, the retry timer and its wheel bindings.
struct LectureState {
    std::vector<tk::Photo> formula_images;
    std::vector<Pending> pending;
    tk::Timer retry;
    std::vector<tk::Binding> bindings;
    std::vector<tk::Widget> paragraphs;
};

enum class Typeset { Done, Busy, Failed };

// Typesets `tex` into a new photo when the lock is free right now.
Typeset try_typeset(tk::Interp& t, std::string_view tex, std::optional<tk::Photo>& out) {
    std::unique_lock lock(ui_tk::paged_layout::RENDER_LOCK, std::try_to_lock);
    if (!lock.owns_lock()) return Typeset::Busy;
    try {
        const auto& custom = detail::lecture_typesetter();
        const std::string png = custom ? custom(tex) : ui_tk::render_latex_math_png(tex);
        const platform::gfx::Image image = platform::gfx::Image::from_png_bytes(png);
        tk::Photo photo = t.photo();
        photo.put_argb32_premultiplied(image.data(), image.width(), image.height(), image.stride());
        out = std::move(photo);
        return Typeset::Done;
    } catch (const std::exception&) {
        return Typeset::Failed;
    }
}

void retry_pending(tk::Interp& t, const std::weak_ptr<LectureState>& weak) {
    const auto state = weak.lock();
    if (!state) return;
    std::vector<Pending> still;
    for (Pending& p : state->pending) {
        if (!t.exists(p.label)) continue;
        std::optional<tk::Photo> photo;
        switch (try_typeset(t, p.tex, photo)) {
            case Typeset::Done:
                t.call({p.label, "configure", "-image", *photo});
                state->formula_images.push_back(std::move(*photo));
                break;
            case Typeset::Busy: still.push_back(std::move(p)); break;
            case Typeset::Failed: break;  // the text stays
        }
    }
    state->pending = std::move(still);
    if (!state->pending.empty()) state->retry = t.after(RETRY_MS, [&t, weak] { retry_pending(t, weak); });
}

// -- the blocks --------------------------------------------------------------------------

struct LectureLook {
    int paragraph_wrap;
    int formula_pady_below;
    bool fallback_prose_font;  // the pattern lecture's fallback: Segoe UI 10, wrapped, filling the box
};

class Lesson {
public:
    Lesson(QuorvaneApp& app, tk::Widget lesson, std::shared_ptr<LectureState> state, LectureLook look)
        : t_(app.tk), lesson_(std::move(lesson)), state_(std::move(state)), look_(look) {}

    tk::Widget next(std::string_view stem) { return lesson_.child(std::string(stem) + std::to_string(++n_)); }

    void heading(std::string_view text) {
        const tk::Widget w = next("heading");
        t_.call({"label", w, "-text", text, "-bg", WHITE, "-fg", INK, "-font", tk_font("Segoe UI", 14, true),
                 "-anchor", "w"});
        t_.call({"pack", w, "-fill", "x", "-padx", 22, "-pady", tk::Obj::list({18, 5})});
    }

    void paragraph(std::string_view text) {
        const tk::Widget w = next("paragraph");
        t_.call({"label", w, "-text", text, "-bg", WHITE, "-fg", PROSE, "-font", tk_font("Segoe UI", 10),
                 "-justify", "left", "-anchor", "w", "-wraplength", look_.paragraph_wrap});
        t_.call({"pack", w, "-fill", "x", "-padx", 22, "-pady", tk::Obj::list({0, 8})});
        state_->paragraphs.push_back(w);
    }

    void procedure(std::string_view text) {
        const tk::Widget w = next("procedure");
        t_.call({"label", w, "-text", text, "-bg", INK, "-fg", "#e2e8f0", "-font", tk_font("Consolas", 10),
                 "-justify", "left", "-anchor", "w", "-wraplength", 720, "-padx", 14, "-pady", 9});
        t_.call({"pack", w, "-fill", "x", "-padx", 34, "-pady", tk::Obj::list({2, 4})});
    }

    void formula(std::string_view tex, std::string_view meaning = {}) {
        const tk::Widget holder = next("formula");
        t_.call({"frame", holder, "-bg", BOX, "-highlightthickness", 1, "-highlightbackground", BOX_EDGE,
                 "-highlightcolor", BOX_EDGE});
        t_.call({"pack", holder, "-fill", "x", "-padx", 34, "-pady", tk::Obj::list({2, look_.formula_pady_below})});
        const tk::Widget label = holder.child("equation");
        std::optional<tk::Photo> photo;
        const Typeset outcome = try_typeset(t_, tex, photo);
        if (outcome == Typeset::Done) {
            t_.call({"label", label, "-image", *photo, "-bg", BOX, "-padx", 14, "-pady", 9});
            t_.call({"pack", label, "-anchor", "w"});
            state_->formula_images.push_back(std::move(*photo));
        } else {
            std::vector<tk::Obj> words = {"label", label, "-text", "Equation: " + std::string(tex),
                                          "-bg", BOX, "-fg", INK, "-padx", 14, "-pady", 9,
                                          "-anchor", "w", "-justify", "left"};
            if (look_.fallback_prose_font) {
                for (tk::Obj o : {tk::Obj("-font"), tk_font("Segoe UI", 10), tk::Obj("-wraplength"), tk::Obj(720)})
                    words.push_back(std::move(o));
            }
            t_.call(words);
            if (look_.fallback_prose_font) {
                t_.call({"pack", label, "-anchor", "w", "-fill", "x"});
            } else {
                t_.call({"pack", label, "-anchor", "w"});
            }
            if (outcome == Typeset::Busy) state_->pending.push_back({label, std::string(tex)});
        }
        if (!meaning.empty()) paragraph(meaning);
    }

    tk::Widget canvas(int width, int height, int pady_above, int pady_below) {
        const tk::Widget c = next("figure");
        t_.call({"canvas", c, "-width", width, "-height", height, "-bg", BOX, "-highlightthickness", 1,
                 "-highlightbackground", BOX_EDGE, "-highlightcolor", BOX_EDGE});
        t_.call({"pack", c, "-anchor", "w", "-padx", 34, "-pady", tk::Obj::list({pady_above, pady_below})});
        return c;
    }

    tk::Interp& interp() { return t_; }

private:
    tk::Interp& t_;
    tk::Widget lesson_;
    std::shared_ptr<LectureState> state_;
    LectureLook look_;
    int n_ = 0;
};

void text_at(tk::Interp& t, const tk::Widget& c, double x, double y, std::string_view text, std::string_view fill,
             const tk::Obj& font, std::string_view anchor = "center", std::string_view justify = "left") {
    t.call({c, "create", "text", x, y, "-text", text, "-fill", fill, "-font", font, "-anchor", anchor, "-justify",
            justify});
}

void draw_workflow(Lesson& lesson) {
    tk::Interp& t = lesson.interp();
    const tk::Widget c = lesson.canvas(760, 165, 4, 10);
    text_at(t, c, 18, 18, "From load cases to design combinations", INK, tk_font("Segoe UI", 10, true), "w");
    const std::tuple<int, int, int, int, const char*> boxes[] = {
        {32, 56, 210, 116, "Basic cases\nD, L, Lr, R, W, E"},
        {288, 56, 466, 116, "Live-load patterns\nL(1), L(2), ..."},
        {544, 56, 722, 116, "Factored cases\nU(k)"},
    };
    for (const auto& [x0, y0, x1, y1, text] : boxes) {
        t.call({c, "create", "rectangle", x0, y0, x1, y1, "-fill", "#e0f2fe", "-outline", "#38bdf8", "-width", 2});
        text_at(t, c, (x0 + x1) / 2.0, (y0 + y1) / 2.0, text, INK, tk_font("Segoe UI", 10, true), "center", "center");
    }
    for (const auto& [x0, x1] : {std::pair{215, 282}, std::pair{471, 538}})
        t.call({c, "create", "line", x0, 86, x1, 86, "-width", 2, "-fill", "#2563eb", "-arrow", "last"});
    text_at(t, c, 377, 136, "Patterns decide WHERE L acts; combinations decide HOW loads are factored.", PROSE,
            tk_font("Segoe UI", 9));
}

void draw_frame(Lesson& lesson, const std::set<int>& active_spans, std::string_view title) {
    tk::Interp& t = lesson.interp();
    const tk::Widget c = lesson.canvas(640, 245, 5, 12);
    text_at(t, c, 18, 17, title, INK, tk_font("Segoe UI", 10, true), "w");
    constexpr int columns[] = {95, 255, 415, 575};
    constexpr int levels[] = {165, 78};  // story 1 is the lower level
    for (const int x : columns) {
        t.call({c, "create", "line", x, 207, x, 78, "-fill", "#334155", "-width", 3});
        t.call({c, "create", "line", x - 12, 207, x + 12, 207, "-fill", "#64748b", "-width", 2});
    }
    for (int k = 1; k <= 2; ++k) {
        const int y = levels[k - 1];
        text_at(t, c, 25, y, "Story " + std::to_string(k), "#334155", tk_font("Segoe UI", 9, true), "w");
        for (int s = 1; s <= 3; ++s) {
            const int x0 = columns[s - 1], x1 = columns[s];
            const bool loaded = active_spans.contains(s);
            t.call({c, "create", "line", x0, y, x1, y, "-width", 4, "-fill", loaded ? "#16a34a" : "#94a3b8"});
            text_at(t, c, (x0 + x1) / 2.0, y + 18,
                    "P[" + std::to_string(k) + "," + std::to_string(s) + "]=" + (loaded ? "1" : "0"),
                    loaded ? "#15803d" : "#64748b", tk_font("Consolas", 8));
            if (!loaded) continue;
            for (const double x : {x0 + 40.0, (x0 + x1) / 2.0, x1 - 40.0})
                t.call({c, "create", "line", x, y - 34, x, y - 5, "-arrow", "last", "-fill", "#16a34a", "-width", 2});
        }
    }
    for (int s = 1; s <= 3; ++s)
        text_at(t, c, (columns[s - 1] + columns[s]) / 2.0, 228, "Span " + std::to_string(s), "#334155",
                tk_font("Segoe UI", 9, true));
}

void draw_matrix(Lesson& lesson) {
    tk::Interp& t = lesson.interp();
    const tk::Widget c = lesson.canvas(440, 158, 5, 12);
    text_at(t, c, 15, 15, "Case 2 example: odd-numbered spans", INK, tk_font("Segoe UI", 10, true), "w");
    constexpr int left = 122, top = 48, cell_w = 74, cell_h = 42;
    constexpr int values[] = {1, 0, 1};
    for (int col = 0; col < 3; ++col)
        text_at(t, c, left + cell_w * col + 37, 35, "Span " + std::to_string(col + 1), "#334155",
                tk_font("Segoe UI", 8, true));
    for (int r = 0; r < 2; ++r) {  // story 1 is the top row
        text_at(t, c, 16, top + cell_h * r + 21, "Story " + std::to_string(r + 1), "#334155",
                tk_font("Segoe UI", 8, true), "w");
        for (int col = 0; col < 3; ++col) {
            const int x = left + cell_w * col, y = top + cell_h * r;
            const bool one = values[col] == 1;
            t.call({c, "create", "rectangle", x, y, x + cell_w, y + cell_h, "-fill", one ? "#dcfce7" : "#e2e8f0",
                    "-outline", "#94a3b8"});
            text_at(t, c, x + cell_w / 2.0, y + cell_h / 2.0, one ? "1" : "0", one ? "#15803d" : "#64748b",
                    tk_font("Consolas", 14, true));
        }
    }
}

void comparison_table(Lesson& lesson) {
    tk::Interp& t = lesson.interp();
    const tk::Widget tree = lesson.next("comparisons");
    t.call({"ttk::treeview", tree, "-columns", tk::Obj::list({"item", "aci", "nscp"}), "-show", "headings",
            "-height", 6});
    const std::tuple<const char*, const char*, int> columns[] = {
        {"item", "Item", 180}, {"aci", "ACI 318-25", 270}, {"nscp", "NSCP 2015", 270}};
    for (const auto& [key, text, width] : columns) {
        t.call({tree, "heading", key, "-text", text, "-anchor", "w"});
        t.call({tree, "column", key, "-width", width, "-anchor", "w"});
    }
    const std::tuple<const char*, const char*, const char*> rows[] = {
        {"Dead / primary live", "1.4D; 1.2D + 1.6L", "Same principal factors"},
        {"Accompanying L", "1.0L; 0.5L permitted in stated cases", "f\u2081L, usually 0.5L or 1.0L"},
        {"Snow", "0.3S, 1.0S, 0.15S", "Not usually a Philippine basic action"},
        {"F, H, T", "Additional ACI 5.3 provisions", "Explicit in several basic cases"},
        {"Wind / earthquake", "Check load level and directions", "Check E provisions and directions"},
    };
    for (const auto& [item, aci, nscp] : rows)
        t.call({tree, "insert", "", "end", "-values", tk::Obj::list({item, aci, nscp})});
    t.call({"pack", tree, "-fill", "x", "-padx", 34, "-pady", tk::Obj::list({4, 9})});
}

// -- the window --------------------------------------------------------------------------

// The scroll tag first in the bind tags of `widget` and all below it.
void attach_scroll_binding(tk::Interp& t, const tk::Widget& widget, const std::string& tag) {
    std::vector<tk::Obj> tags = t.call({"bindtags", widget}).as_list();
    bool present = false;
    for (const tk::Obj& o : tags) present = present || o.str() == tag;
    if (!present) {
        tags.insert(tags.begin(), tk::Obj(tag));
        t.call({"bindtags", widget, tk::Obj(tags)});
    }
    for (const std::string& child : t.call({"winfo", "children", widget}).as_strings())
        attach_scroll_binding(t, tk::Widget(child), tag);
}

struct Opened {
    ui_tk::TechnicalDialog* dialog;
    tk::Widget lesson;
    tk::Widget viewport;
    std::shared_ptr<LectureState> state;
    std::string tag;
};

Opened open_window(QuorvaneApp& app, std::string_view title, std::string_view subtitle, int width, int height,
                   int min_w, int min_h, std::string_view tag_stem) {
    tk::Interp& t = app.tk;
    auto& dlg = ui_tk::TechnicalDialog::open(app, title, {.subtitle = std::string(subtitle), .modal = false,
                                                          .resizable = true});
    const tk::Widget window = dlg.window();
    // A screen smaller than the lesson's size gets a window that fits it.
    const long long screen_w = t.call({"winfo", "screenwidth", window}).as_int();
    const long long screen_h = t.call({"winfo", "screenheight", window}).as_int();
    const int w = static_cast<int>(std::max<long long>(320, std::min<long long>(width, screen_w - 40)));
    const int h = static_cast<int>(std::max<long long>(240, std::min<long long>(height, screen_h - 80)));
    t.call({"wm", "geometry", window, std::to_string(w) + "x" + std::to_string(h)});
    t.call({"wm", "minsize", window, std::min(min_w, w), std::min(min_h, h)});
    Opened o{&dlg, dlg.scroll_area(), *dlg.scroll_canvas(), std::make_shared<LectureState>(), {}};
    const std::string id = t.call({"winfo", "id", window}).str();
    o.tag = std::string(tag_stem) + std::to_string(std::strtoull(id.c_str(), nullptr, 0));
    const tk::Widget viewport = o.viewport;
    for (const char* sequence : {"<MouseWheel>", "<Button-4>", "<Button-5>"}) {
        o.state->bindings.push_back(t.bind_break(o.tag, sequence, [&t, viewport](const tk::Event& e) {
            const int units = lecture_wheel_units(e.delta, e.button);
            if (t.exists(viewport)) t.call({viewport, "yview", "scroll", units, "units"});
            return true;
        }));
    }
    t.keep_while_exists(window, o.state);
    return o;
}

// Paragraphs wrap at `widest`, or narrower when the lesson is narrower.
void wrap_paragraphs(tk::Interp& t, Opened& o, int widest) {
    std::weak_ptr<LectureState> weak = o.state;
    o.state->bindings.push_back(t.bind(o.viewport, "<Configure>", [&t, weak, widest](const tk::Event& e) {
        const auto state = weak.lock();
        if (!state) return;
        const int wrap = std::clamp(e.width - 60, 200, widest);
        for (const tk::Widget& w : state->paragraphs)
            if (t.exists(w)) t.call({w, "configure", "-wraplength", wrap});
    }));
}

void finish_window(QuorvaneApp& app, Opened& o) {
    tk::Interp& t = app.tk;
    o.dialog->actions(std::nullopt, {}, "Close");
    attach_scroll_binding(t, o.dialog->window(), o.tag);
    if (!o.state->pending.empty()) {
        std::weak_ptr<LectureState> weak = o.state;
        o.state->retry = t.after(RETRY_MS, [&t, weak] { retry_pending(t, weak); });
    }
    o.dialog->show();
}

std::optional<tk::Widget> open_window_titled(tk::Interp& t, std::string_view title) {
    for (const std::string& child : t.call({"winfo", "children", "."}).as_strings()) {
        const tk::Widget w(child);
        if (t.call({"winfo", "toplevel", w}).str() != child) continue;
        if (t.call({"wm", "title", w}).str() == title) return w;
    }
    return std::nullopt;
}

}  // namespace

namespace detail {
std::function<std::string(std::string_view tex)>& lecture_typesetter() {
    static std::function<std::string(std::string_view)> typesetter;
    return typesetter;
}
}  // namespace detail

int lecture_wheel_units(int delta, int button) {
    if (delta != 0) {
        const int n = std::max(1, std::abs(delta) / 120);
        return delta > 0 ? -n : n;
    }
    return button == 4 ? -1 : 1;
}

const std::vector<std::string>& load_combinations_lecture_formulas() {
    static const std::vector<std::string> all = [] {
        std::vector<std::string> out = {std::string(PURPOSE_FORMULA)};
        out.insert(out.end(), ACI_FORMULAS.begin(), ACI_FORMULAS.end());
        out.insert(out.end(), NSCP_FORMULAS.begin(), NSCP_FORMULAS.end());
        out.emplace_back(PATTERN_FORMULA);
        out.emplace_back(EXAMPLE_FORMULA);
        return out;
    }();
    return all;
}

const std::vector<std::string>& live_load_pattern_lecture_formulas() {
    static const std::vector<std::string> all = [] {
        std::vector<std::string> out;
        for (const Block& b : pattern_blocks())
            if (b.kind == Kind::Formula) out.push_back(b.text);
        return out;
    }();
    return all;
}

tk::Widget open_load_combinations_lecture(QuorvaneApp& app) {
    tk::Interp& t = app.tk;
    // One window at a time: the open one is brought forward.
    const auto existing = open_window_titled(t, LOAD_COMBINATIONS_LECTURE_TITLE);
    if (app.focus_existing_window(existing)) return *existing;

    Opened o = open_window(app, LOAD_COMBINATIONS_LECTURE_TITLE,
                           "Teaching reference: which actions act together, and their factors", 900, 760, 720, 560,
                           "LoadCombinationsScroll");
    wrap_paragraphs(app.tk, o, 810);
    Lesson l(app, o.lesson, o.state, {.paragraph_wrap = 810, .formula_pady_below = 5, .fallback_prose_font = false});
    l.paragraph(
        "Strength load combinations identify which actions act together and their factors. This page is a teaching "
        "reference for the basic strength combinations of ACI 318-25 and NSCP 2015; confirm the legally adopted code "
        "edition and the project-specific provisions before using them in design.");
    l.heading("1. Purpose and symbols");
    l.formula(PURPOSE_FORMULA,
              "U is required strength, Q is a nominal load effect, and \u03b3 is its applicable load factor.");
    l.paragraph(
        "D is dead load, L floor live load, Lr roof live load, R rain load, W wind load, E earthquake load, F fluid "
        "pressure, H lateral earth pressure and T temperature or settlement effects. NSCP writes the accompanying "
        "floor live load as f\u2081L, and uses Em only for the special seismic combinations that require it.");
    draw_workflow(l);
    l.heading("2. ACI 318-25 basic strength families");
    l.paragraph(
        "The forms below are compact teaching cases that summarise ACI Table 5.3.1. Snow S, the wind load level, "
        "F, H and T, and the permitted reductions of the accompanying live load need the applicable ACI provisions.");
    for (const std::string& tex : ACI_FORMULAS) l.formula(tex);
    l.heading("3. NSCP 2015 basic strength families");
    l.paragraph(
        "NSCP 2015 Section 203.3.1 writes F, H and T explicitly in several combinations. The factor f\u2081 is "
        "normally 0.5 for ordinary occupancies, and 1.0 for places of public assembly, garage live load and live "
        "loads greater than 4.8 kPa.");
    for (const std::string& tex : NSCP_FORMULAS) l.formula(tex);
    l.heading("4. Comparison and important cautions");
    l.paragraph(
        "Under common Philippine building conditions (S = F = H = 0 and T not governing), many of the D, L, Lr, R, W "
        "and E coefficient forms of the two codes are effectively similar, but they are not universally identical: "
        "the snow factors, the wording of the accompanying live load, the treatment of F, H and T, and the seismic "
        "framework differ.");
    comparison_table(l);
    l.formula(PATTERN_FORMULA,
              "One gravity equation can create many analysis cases when each generated live-load pattern L(k) is "
              "checked.");
    l.paragraph(
        "Do not double-factor a load already prepared at strength level. Alternatives joined by \u201cor\u201d are "
        "applicable alternatives, not terms to add together. Take the wind and earthquake directions both positive "
        "and negative, and use Em only where the governing NSCP seismic provisions require it.");
    l.heading("5. Quick numerical example");
    l.formula(EXAMPLE_FORMULA,
              "This is the factored gravity intensity for D = 6.0 kN/m, L = 4.0 kN/m, and Lr = 1.5 kN/m.");
    finish_window(app, o);
    return o.dialog->window();
}

tk::Widget open_live_load_pattern_lecture(QuorvaneApp& app) {
    Opened o = open_window(app, LIVE_PATTERN_LECTURE_TITLE,
                           "Turning the spans of an n-story, m-span frame into live-load cases", 840, 740, 700, 560,
                           "LivePatternScroll");
    wrap_paragraphs(app.tk, o, 760);
    Lesson l(app, o.lesson, o.state, {.paragraph_wrap = 760, .formula_pady_below = 4, .fallback_prose_font = true});
    for (const Block& b : pattern_blocks()) {
        switch (b.kind) {
            case Kind::Heading: l.heading(b.text); break;
            case Kind::Paragraph: l.paragraph(b.text); break;
            case Kind::Procedure: l.procedure(b.text); break;
            case Kind::Formula: l.formula(b.text, b.extra); break;
            case Kind::Frame: draw_frame(l, b.spans, b.text); break;
            case Kind::Matrix: draw_matrix(l); break;
        }
    }
    finish_window(app, o);
    return o.dialog->window();
}

}  // namespace app
