// The Practice tab on a display: the questions of a solved beam asked card
// by card in the solution viewer, marked on Return, hinted, revealed after
// three rejected checks, scored with the three-colour bar, locked while the
// drawing no longer matches, shown in the main window's units, and the
// jump to the worked step.  Also the panel's tables and sizing rules.
// With $QUORVANE_SHOT_DIR set, screenshots of a numeric card, a card whose
// figure is being drawn, the diagram choice, a hint and the lock are
// written there.
#include "ui_tk/practice_panel_tk.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/commands.hpp"
#include "support/gui.hpp"
#include "support/structures.hpp"
#include "ui_tk/paged_layout.hpp"
#include "ui_tk/solution_viewer_tk.hpp"

namespace {

namespace tk = platform::tk;
namespace pp = ui_tk::practice_panel;
namespace practice = solution::practice;
using model::structure::StructuralModel;

// ---------------------------------------------------------------------------
// Fixture: a viewer on a solved structure.

// Simply supported beam, 6 m, 10 kN down at 3 m: 5 kN up at each support.
StructuralModel loaded_beam() {
    using namespace model::structure;
    return StructuralModel({Node(1, 0, 0), Node(2, 6, 0)},
                           {test_support::beam_member(1, 1, 2, test_support::kE, test_support::kA, test_support::kI)},
                           {Support(1, "pin"), Support(2, "roller")}, {},
                           {test_support::point_load(1, 1, 3.0, 10.0)});
}

// Propped cantilever, 8 m, 10 kN/m, fixed at A, roller at B: 80 kN·m at A.
StructuralModel propped_8m() {
    using namespace model::structure;
    return StructuralModel({Node(1, 0, 0), Node(2, 8, 0)},
                           {test_support::beam_member(1, 1, 2, test_support::kE, test_support::kA, test_support::kI)},
                           {Support(1, "fixed"), Support(2, "roller")}, {}, {test_support::udl(1, 1, 8.0, 10.0)});
}

class PracticeHost : public ui_tk::ViewerHost {
public:
    PracticeHost(tk::Interp& t, StructuralModel model, const char* method)
        : t_(t), model_(std::make_shared<const StructuralModel>(std::move(model))) {
        cls_ = app::commands::classify(*model_);
        result_ = app::commands::run_analysis(*model_, method, std::nullopt, std::nullopt, cls_);
        doc_ = app::commands::build_solution(*model_, *result_, "student", cls_);
    }
    tk::Interp& interp() override { return t_; }
    tk::Widget root_window() const override { return tk::Widget(); }
    solution::schema::DocumentPtr document() override { return doc_; }
    solution::schema::DocumentPtr rebuild_document(std::string_view) override { return doc_; }
    void update_status(std::string_view) override {}
    std::optional<std::string> solution_stale_message() override { return stale; }
    model::structure::ModelPtr held_model() override { return model_; }
    engine::types::ClassificationPtr held_classification() override { return cls_; }
    solver::result::AnalysisResultPtr held_result() override { return result_; }
    std::string unit_code() override { return units; }
    void keep_viewer(const std::shared_ptr<ui_tk::SolutionViewer>& v) override { kept = v; }
    void viewer_closed(const ui_tk::SolutionViewer& v) override {
        if (kept.get() == &v) kept.reset();
    }

    std::shared_ptr<ui_tk::SolutionViewer> kept;
    std::optional<std::string> stale;
    std::string units = "SI";
    solution::schema::DocumentPtr doc_;

private:
    tk::Interp& t_;
    model::structure::ModelPtr model_;
    engine::types::ClassificationPtr cls_;
    solver::result::AnalysisResultPtr result_;
};

class PanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        tk.call({"wm", "geometry", ".", "1400x900+0+0"});
        tk.call({"wm", "deiconify", "."});
    }
    void TearDown() override {
        viewer.reset();
        host.reset();
        EXPECT_TRUE(ui_tk::shutdown_layout_workers(std::chrono::seconds(60)));
    }

    // Opens the viewer on `model` and selects its Practice tab; waits for
    // the card and, unless told not to, for its pictures.
    ui_tk::PracticePanel& open(StructuralModel model = loaded_beam(), const char* method = "classical_equilibrium",
                               bool pictures = true) {
        host = std::make_unique<PracticeHost>(tk, std::move(model), method);
        viewer = ui_tk::show(*host, tk.root());
        tk.update();
        tk.call({viewer->book, "select", viewer->practice});
        // The questions are made on a worker: wait for the card.
        EXPECT_TRUE(test_support::wait_until(tk, "the card", [&] {
            return viewer->practice_panel && viewer->practice_panel->ready() &&
                   (!pictures || !viewer->practice_panel->drawing());
        }));
        tk.update();
        EXPECT_NE(viewer->practice_panel, nullptr);
        return *viewer->practice_panel;
    }
    ui_tk::PracticePanel& panel() { return *viewer->practice_panel; }
    std::string text(const tk::Widget& w) { return tk.call({w, "cget", "-text"}).str(); }
    std::string option(const tk::Widget& w, const char* name) { return tk.call({w, "cget", name}).str(); }
    int position_of(std::string_view key) {
        const auto& qs = panel().questions;
        for (std::size_t k = 0; k < qs.size(); ++k)
            if (qs[k].key == key) return static_cast<int>(k);
        ADD_FAILURE() << "no question " << key;
        return 0;
    }
    int position_where(const std::function<bool(const practice::Question&)>& pred) {
        const auto& qs = panel().questions;
        for (std::size_t k = 0; k < qs.size(); ++k)
            if (pred(qs[k])) return static_cast<int>(k);
        ADD_FAILURE() << "no such question";
        return 0;
    }
    // Types `value` into the card's entry and presses Return there.
    void type_and_return(const std::string& value) {
        auto& p = panel();
        const tk::Widget entry = p.answer_widgets.at(0);
        tk.call({"focus", "-force", entry});
        tk.update();
        p.value_var.set(value);
        tk.call({"event", "generate", entry, "<Return>"});
        tk.update();
    }
    void pick_direction(const std::string& word) { panel().direction_var.set(word); }
    // The dot colour (fill) of list row `n`.
    std::string dot_fill(int n) {
        const tk::Widget row = panel().rows.at(static_cast<std::size_t>(n));
        for (const auto& c : tk.call({"winfo", "children", row}).as_strings())
            if (tk.call({"winfo", "class", tk::Widget(c)}).str() == "Canvas")
                return tk.call({tk::Widget(c), "itemcget", tk.call({tk::Widget(c), "find", "all"}).as_list().at(0),
                                "-fill"})
                    .str();
        return {};
    }
    std::vector<std::string> all_texts(const tk::Widget& top) {
        std::vector<std::string> out;
        for (const auto& w : test_support::descendants(tk, top.path())) {
            const std::string cls = tk.call({"winfo", "class", tk::Widget(w)}).str();
            if (cls == "Label" || cls == "Button" || cls == "Radiobutton" || cls == "Checkbutton")
                out.push_back(tk.call({tk::Widget(w), "cget", "-text"}).str());
        }
        return out;
    }
    bool has_text(const tk::Widget& top, const std::string& t) {
        const auto all = all_texts(top);
        return std::find(all.begin(), all.end(), t) != all.end();
    }

    test_support::PrivateFolders folders;
    tk::Interp tk;
    std::unique_ptr<PracticeHost> host;
    std::shared_ptr<ui_tk::SolutionViewer> viewer;
};

// ---------------------------------------------------------------------------
// Tables and sizing rules

TEST(PracticeTables, TopicsByExactPrefixAndColon) {
    const std::pair<const char*, const char*> cases[] = {
        {"classification:degree", "Classification"}, {"axial:zero-members", "Member forces"},
        {"diagram:bmd", "Diagrams"},                 {"deflection:requested", "Deflection"},
        {"zero-shear:AB:0", "Shear"},                {"shear:AB:4.5", "Shear"},
        {"moment-max:AB:positive", "Bending moment"}, {"moment:AB:4", "Bending moment"},
        {"end-moment:AB:i", "End moments"},          {"reaction:A:Ry", "Support reactions"},
        {"reaction", "Question"},                    {"reactions:A", "Question"},
        {"Reaction:A:Ry", "Question"},               {"", "Question"},
    };
    for (const auto& [key, name] : cases) EXPECT_EQ(pp::topic(key), name) << key;
    EXPECT_EQ(pp::direction_caption("number+direction"), "Direction");
    EXPECT_EQ(pp::direction_caption("number+tc"), "Tension / compression");
    EXPECT_EQ(pp::direction_caption("signed_value"), "Direction");
    EXPECT_EQ(pp::state_style("wrong").outline, "#dc2626");
    EXPECT_EQ(pp::state_style("new").fill, "#ffffff");
    EXPECT_EQ(pp::feedback_style("info").background, "#dbeafe");
    EXPECT_THROW(pp::state_style("done"), core::KeyError);
}

TEST(PracticeTables, ListAndHeaderTexts) {
    const std::string exact(120, 'a');
    EXPECT_EQ(pp::short_prompt(exact), exact);
    // 121 characters: the first 117, less the blanks at their end, and "…".
    const std::string longer = std::string(115, 'b') + "  " + std::string(4, 'c');
    EXPECT_EQ(pp::short_prompt(longer), std::string(115, 'b') + "\u2026");
    // Characters, not bytes: 120 "·" (two bytes each) stay whole.
    std::string dots;
    for (int k = 0; k < 120; ++k) dots += "\u00B7";
    EXPECT_EQ(pp::short_prompt(dots), dots);

    EXPECT_EQ(pp::score_text(3, 12), "3 / 12 correct");
    EXPECT_EQ(pp::counts_text(1, 1, 1), "Not tried yet: 1    Try again: 1    Answer shown: 1");
    EXPECT_EQ(pp::difficulty_text(1), "Difficulty \u25CF\u25CB\u25CB   ");
    EXPECT_EQ(pp::difficulty_text(3), "Difficulty \u25CF\u25CF\u25CF   ");
    // The line counts every checked answer; the reveal waits for three
    // rejected ones.
    struct Attempts {
        const char* state;
        int checked, wrong;
        const char* text;
    } lines[] = {
        {"new", 0, 0, "Attempts: 0 \u00B7 Reveal answer unlocks after 3 wrong tries"},
        {"wrong", 3, 2, "Attempts: 3 \u00B7 Reveal answer unlocks after 3 wrong tries"},
        {"wrong", 3, 3, "Attempts: 3 \u00B7 you can now reveal the answer"},
        {"shown", 4, 4, "Attempts: 4"},
        {"correct", 1, 0, "Attempts: 1"},
        {"correct", 4, 3, "Attempts: 4"},
    };
    for (const Attempts& a : lines) EXPECT_EQ(pp::attempts_text(a.state, a.checked, a.wrong), a.text) << a.state;
}

TEST(PracticeTables, ProgressSegments) {
    using S = pp::Segment;
    EXPECT_EQ(pp::progress_segments(240, 4, 1, 1, 1),
              (std::vector<S>{{0, 60, "#16a34a"}, {60, 120, "#2563eb"}, {120, 180, "#dc2626"}}));
    const auto seventh = pp::progress_segments(240, 7, 1, 0, 0);
    ASSERT_EQ(seventh.size(), 1u);
    EXPECT_DOUBLE_EQ(seventh[0].x1, 240.0 / 7.0);
    EXPECT_EQ(pp::progress_segments(240, 5, 5, 0, 0), (std::vector<S>{{0, 240, "#16a34a"}}));
    EXPECT_TRUE(pp::progress_segments(240, 0, 0, 0, 0).empty());
}

TEST(PracticeTables, CardAndFigureSizes) {
    struct Case {
        int canvas;
        double k;
        int card;
        std::pair<int, int> figure;
    };
    const Case cases[] = {
        {1200, 1.0, 1152, {1092, 491}}, {1, 1.0, 1052, {992, 446}},    {400, 1.0, 420, {360, 280}},
        {2000, 1.0, 1500, {1440, 520}}, {2400, 1.5, 2250, {2190, 780}}, {1600, 1.5, 1552, {1492, 671}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pp::card_width(c.canvas, c.k), c.card) << c.canvas;
        EXPECT_EQ(pp::figure_size(c.card, c.k), c.figure) << c.canvas;
    }
    // 1500 x 1.25 = 1875 exactly; 1500 x 1.0005 = 1500.75 rounds up.
    EXPECT_EQ(pp::card_width(3000, 1.25), 1875);
    EXPECT_DOUBLE_EQ(pp::scale_factor(72.0), 1.0);
    EXPECT_DOUBLE_EQ(pp::scale_factor(120.0), 1.25);
    EXPECT_DOUBLE_EQ(pp::scale_factor(144.0), 1.5);
    EXPECT_FALSE(pp::needs_refit({1092, 491}, {1122, 521}));
    EXPECT_TRUE(pp::needs_refit({1092, 491}, {1123, 491}));
    EXPECT_TRUE(pp::needs_refit({1092, 491}, {1092, 460}));
}

TEST(PracticeTables, HintImageBreaksLongEquations) {
    const auto one = pp::hint_image("M_A = \\frac{wL^2}{8}", 1.0, 720);
    EXPECT_GT(one.width(), 10);
    EXPECT_EQ(one.info.count("lines"), 0u);
    std::string sum = "R";
    for (int k = 0; k < 40; ++k) sum += " + F_{" + std::to_string(k) + "}";
    const auto broken = pp::hint_image(sum, 1.0, 300);
    EXPECT_LE(broken.width(), 300);
    EXPECT_GE(broken.info.at("lines"), 2);
}

// ---------------------------------------------------------------------------
// The panel in the viewer

TEST_F(PanelTest, BuildsHeaderListAndFirstCard) {
    auto& p = open();
    ASSERT_EQ(p.questions.size(), 9u);
    EXPECT_FALSE(p.locked_message);
    for (const auto& q : p.questions) {
        EXPECT_EQ(p.states.at(q.key), "new");
        EXPECT_EQ(p.attempts.at(q.key), 0);
    }
    EXPECT_EQ(text(p.score), "0 / 9 correct");
    EXPECT_EQ(text(p.counts), "Not tried yet: 9    Try again: 0    Answer shown: 0");
    EXPECT_EQ(p.rows.size(), 9u);
    EXPECT_EQ(option(p.rows[0], "-background"), pp::CARD);
    EXPECT_EQ(option(p.rows[1], "-background"), pp::SIDEBAR);
    EXPECT_FALSE(p.give_up_btn);
    EXPECT_TRUE(has_text(p.body, "Question 1 of 9"));
    EXPECT_TRUE(has_text(p.body, "  \u00B7  Support reactions"));
    EXPECT_FALSE(has_text(p.body, "Tension / compression"));
    EXPECT_TRUE(has_text(p.body, "Direction"));
    EXPECT_EQ(option(p.previous_btn, "-state"), "disabled");
    EXPECT_EQ(option(p.next_btn, "-state"), "normal");
    EXPECT_EQ(option(p.reveal_btn, "-state"), "disabled");
    EXPECT_EQ(p.direction_var.get(), std::string(pp::CHOOSE));
    // The entry has the focus; the problem figure is drawn into the card.
    EXPECT_EQ(tk.call({"focus"}).str(), p.answer_widgets.at(0).path());
    ASSERT_TRUE(p.figure_label);
    ASSERT_TRUE(p.figure_rendered);
    // Drawn while the tab was being laid out; within 30 px of the box now.
    EXPECT_FALSE(pp::needs_refit(*p.figure_rendered, p.figure_size()));
    const std::string image = option(*p.figure_label, "-image");
    EXPECT_NEAR(tk.call({"image", "width", image}).as_int(), p.figure_rendered->first, 1);
    // The card sits centred at the top of the practice area.
    const int width = static_cast<int>(tk.call({"winfo", "width", p.canvas}).as_int());
    EXPECT_EQ(p.card_width(), pp::card_width(width, p.dpi()));
    const auto at = tk.call({p.canvas, "coords", p.body_window}).as_doubles();
    EXPECT_DOUBLE_EQ(at.at(0), width / 2.0);
    EXPECT_DOUBLE_EQ(at.at(1), 20.0);
    // The list column keeps its width; the primary button its margins.
    EXPECT_EQ(tk.call({"winfo", "width", tk.call({"winfo", "parent",
                                                  tk.call({"winfo", "parent", p.list_canvas})})})
                  .as_int(),
              300);
    EXPECT_EQ(tk.call({p.check_btn, "cget", "-padx"}).as_int(), 18);
    EXPECT_EQ(tk.call({p.check_btn, "cget", "-pady"}).as_int(), 5);
    EXPECT_EQ(tk.call({p.hint_btn, "cget", "-padx"}).as_int(), 10);
}

// A frame of three storeys and three bays has far more questions than the
// list shows.  The list makes the rows in view and a view's height more,
// the others as the reader scrolls to them; moving between questions or
// marking one restyles the rows concerned and keeps every row.
TEST_F(PanelTest, LongListMakesRowsAsItScrollsAndChangesThemInPlace) {
    auto& p = open(test_support::storey_frame(3, 3, 3.5, 6.0, 10.0, 10.0, 0.0), "direct_stiffness");
    const std::size_t total = p.questions.size();
    ASSERT_GT(total, 100u);
    tk.update();
    const auto view = tk.call({"winfo", "height", p.list_canvas}).as_int();
    ASSERT_GT(view, 100);
    EXPECT_GE(tk.call({"winfo", "reqheight", p.list_frame}).as_int(), 2 * view);
    EXPECT_LT(p.rows.size(), total);
    // Scrolling to the end, again and again, makes the rest.
    ASSERT_TRUE(test_support::wait_until(tk, "the whole question list", [&] {
        tk.call({p.list_canvas, "yview", "moveto", 1.0});
        return p.list_complete();
    }));
    ASSERT_EQ(p.rows.size(), total);
    // rows[n] is question n's: its heading numbers it and names its topic.
    for (const std::size_t n : {std::size_t{0}, total / 2, total - 1}) {
        const std::string heading = "Q" + std::to_string(n + 1) + " \u00B7 " + pp::topic(p.questions[n]);
        EXPECT_TRUE(has_text(p.rows[n], heading)) << heading;
    }

    auto paths = [](const std::vector<tk::Widget>& rows) {
        std::vector<std::string> out;
        for (const tk::Widget& w : rows) out.push_back(w.path());
        return out;
    };
    const std::vector<std::string> before = paths(p.rows);
    const int last = static_cast<int>(total) - 1;
    p.show(last);
    tk.update();
    EXPECT_EQ(paths(p.rows), before);
    EXPECT_EQ(option(p.rows[0], "-background"), pp::SIDEBAR);
    EXPECT_EQ(option(p.rows.back(), "-background"), pp::CARD);
    EXPECT_TRUE(has_text(p.body, "Question " + std::to_string(total) + " of " + std::to_string(total)));

    // A wrong size turns that row's dot red, in place.
    const int sized = position_where([](const practice::Question& q) { return q.kind == "number"; });
    p.show(sized);
    p.value_var.set("123456789");
    p.submit();
    tk.update();
    EXPECT_EQ(paths(p.rows), before);
    EXPECT_EQ(p.states.at(p.questions[static_cast<std::size_t>(sized)].key), "wrong");
    EXPECT_EQ(dot_fill(sized), "#dc2626");
    EXPECT_EQ(option(p.rows[static_cast<std::size_t>(sized)], "-background"), pp::CARD);
    EXPECT_EQ(option(p.rows.back(), "-background"), pp::SIDEBAR);
    EXPECT_EQ(dot_fill(0), "#ffffff");
}

// The mouse wheel scrolls the list over every row, the rows made as the
// list was scrolled as well as the first ones.
TEST_F(PanelTest, TheWheelScrollsTheListOverEveryRow) {
    auto& p = open(test_support::storey_frame(3, 3, 3.5, 6.0, 10.0, 10.0, 0.0), "direct_stiffness");
    ASSERT_TRUE(test_support::wait_until(tk, "the whole question list", [&] {
        tk.call({p.list_canvas, "yview", "moveto", 1.0});
        return p.list_complete();
    }));
    tk.update();
    auto top = [&] { return tk.call({p.list_canvas, "yview"}).as_doubles().at(0); };
    for (const std::size_t n : {std::size_t{1}, p.rows.size() / 2, p.rows.size() - 1}) {
        tk.call({p.list_canvas, "yview", "moveto", 0.4});
        tk.update();
        const double before = top();
        // The row's prompt label, its last piece.
        const std::string prompt = test_support::descendants(tk, p.rows[n].path()).back();
        tk.call({"event", "generate", tk::Widget(prompt), "<Button-5>"});
        tk.update();
        EXPECT_GT(top(), before) << "row " << n;
        tk.call({"event", "generate", tk::Widget(prompt), "<Button-4>"});
        tk.call({"event", "generate", tk::Widget(prompt), "<Button-4>"});
        tk.update();
        EXPECT_LT(top(), before) << "row " << n;
    }

    // The card scrolls over its pieces too, a hint's among them, in a
    // window too low for the whole card.
    tk.call({"wm", "geometry", ".", "1400x520"});
    p.show(position_where([](const practice::Question& q) { return q.kind == "number"; }));
    p.hint();
    ASSERT_TRUE(test_support::wait_until(tk, "the hint", [&] { return !p.drawing(); }));
    tk.update();
    auto card_top = [&] { return tk.call({p.canvas, "yview"}).as_doubles().at(0); };
    const std::vector<std::string> hint = test_support::descendants(tk, p.hint_box.path());
    ASSERT_FALSE(hint.empty());
    for (const std::string& piece : {p.state_label.path(), hint.back()}) {
        tk.call({p.canvas, "yview", "moveto", 0.0});
        tk.update();
        tk.call({"event", "generate", tk::Widget(piece), "<Button-5>"});
        tk.update();
        EXPECT_GT(card_top(), 0.0) << piece;
    }
}

// The questions are made on a worker: until they come the tab says it is
// preparing them and the window keeps answering; then the card shows.
TEST_F(PanelTest, QuestionsArePreparedOffTheInterfaceThread) {
    namespace sv = ui_tk::solution_viewer;
    host = std::make_unique<PracticeHost>(tk, loaded_beam(), "classical_equilibrium");
    viewer = ui_tk::show(*host, tk.root());
    tk.update();
    // Workers started from here on wait for the gate.  The gate opens and
    // the usual starter returns when the test ends, however it ends, so a
    // failed assertion cannot leave a worker waiting for ever.
    auto gate = std::make_shared<std::atomic<bool>>(false);
    struct OpenGate {
        std::shared_ptr<std::atomic<bool>> gate;
        void open() const {
            gate->store(true);
            ui_tk::solution_viewer::set_thread_starter({});
        }
        ~OpenGate() { open(); }
    } const opener{gate};
    sv::set_thread_starter([gate](std::function<void()> body) {
        return std::thread([gate, body = std::move(body)] {
            test_support::hold_until([&] { return gate->load(); });
            body();
        });
    });
    tk.call({viewer->book, "select", viewer->practice});
    ASSERT_TRUE(test_support::wait_until(tk, "the panel", [&] { return viewer->practice_panel != nullptr; }));
    tk.update();
    auto& p = panel();
    EXPECT_FALSE(p.ready());
    EXPECT_TRUE(p.questions.empty());
    EXPECT_TRUE(has_text(viewer->practice, "Preparing questions\u2026"));
    // The tab can be left and shown again meanwhile.
    tk.call({viewer->book, "select", viewer->detail});
    tk.update();
    tk.call({viewer->book, "select", viewer->practice});
    tk.update();
    opener.open();
    ASSERT_TRUE(test_support::wait_until(tk, "the questions", [&] { return p.ready(); }));
    tk.update();
    EXPECT_EQ(p.questions.size(), 9u);
    EXPECT_FALSE(has_text(viewer->practice, "Preparing questions\u2026"));
    EXPECT_TRUE(has_text(p.body, "Question 1 of 9"));
    EXPECT_EQ(p.rows.size(), 9u);
}

TEST_F(PanelTest, ReturnMarksTheAnswer) {
    auto& p = open();
    const int ay = position_of("reaction:A:Ry");
    // A click on the row's prompt label shows that question.
    const tk::Widget row = p.rows.at(static_cast<std::size_t>(ay));
    const auto parts = test_support::descendants(tk, row.path());
    tk.call({"event", "generate", tk::Widget(parts.back()), "<Button-1>", "-x", 5, "-y", 5});
    tk.update();
    ASSERT_EQ(p.index, ay);
    EXPECT_TRUE(has_text(p.body, "Question 2 of 9"));
    EXPECT_EQ(option(p.rows.at(static_cast<std::size_t>(ay)), "-background"), pp::CARD);

    // The right size with the direction still on "Choose…".
    type_and_return("5");
    EXPECT_EQ(text(p.feedback), "\u2717  Check the direction");
    EXPECT_EQ(option(p.feedback, "-background"), "#fee2e2");
    EXPECT_EQ(p.states.at("reaction:A:Ry"), "wrong");
    EXPECT_EQ(dot_fill(ay), "#dc2626");

    pick_direction("up");
    type_and_return(" 5,0 ");
    EXPECT_EQ(text(p.feedback), "\u2713  Correct");
    EXPECT_EQ(option(p.feedback, "-background"), "#dcfce7");
    EXPECT_EQ(p.states.at("reaction:A:Ry"), "correct");
    EXPECT_EQ(p.attempts.at("reaction:A:Ry"), 1);
    EXPECT_EQ(dot_fill(ay), "#16a34a");
    EXPECT_EQ(text(p.score), "1 / 9 correct");
    EXPECT_EQ(text(p.state_label), "Correct");
    EXPECT_EQ(option(p.state_label, "-foreground"), "#16a34a");
    EXPECT_EQ(text(p.attempt_label), "Attempts: 2");  // the rejected check and the accepted one
    test_support::screenshot(tk, "practice_numeric_card", 200);

    // Wrong again: "correct" turns back into "wrong" and counts a try.
    type_and_return("20");
    EXPECT_EQ(text(p.feedback), "\u2717  Off by about 300 %");
    EXPECT_EQ(p.states.at("reaction:A:Ry"), "wrong");
    EXPECT_EQ(p.attempts.at("reaction:A:Ry"), 2);
}

// A right answer at the first try is one attempt, and a reaction offers
// only the senses it can have: a vertical one up or down, never a turn.
TEST_F(PanelTest, ARightFirstAnswerIsOneAttemptAmongTheReactionsOwnSenses) {
    auto& p = open();
    const std::vector<std::string> vertical{"up", "down", "0"};
    for (const char* key : {"reaction:A:Ry", "reaction:B:Rn"}) {
        p.show(position_of(key));
        ASSERT_EQ(p.answer_widgets.size(), 2u) << key;
        EXPECT_EQ(tk.call({p.answer_widgets.at(1), "cget", "-values"}).as_strings(), vertical) << key;
    }
    p.show(position_of("reaction:A:Ry"));
    pick_direction("up");
    type_and_return("5");
    EXPECT_EQ(p.states.at("reaction:A:Ry"), "correct");
    EXPECT_EQ(text(p.attempt_label), "Attempts: 1");
    test_support::screenshot(tk, "practice_right_at_first_try", 200);
}

TEST_F(PanelTest, ThreeWrongTriesRevealTheAnswer) {
    auto& p = open();
    p.show(position_of("reaction:A:Ry"));
    pick_direction("up");
    for (int k = 1; k <= 3; ++k) {
        EXPECT_EQ(option(p.reveal_btn, "-state"), "disabled") << k;
        type_and_return("4");
    }
    EXPECT_EQ(option(p.reveal_btn, "-state"), "normal");
    EXPECT_EQ(text(p.attempt_label), "Attempts: 3 \u00B7 you can now reveal the answer");
    tk.call({p.reveal_btn, "invoke"});
    tk.update();
    EXPECT_EQ(text(p.feedback), "Answer: 5 kN; up");
    EXPECT_EQ(option(p.feedback, "-background"), "#dbeafe");
    EXPECT_EQ(p.states.at("reaction:A:Ry"), "shown");
    EXPECT_EQ(text(p.state_label), "Answer shown");
    EXPECT_EQ(dot_fill(p.index), "#2563eb");
    EXPECT_EQ(text(p.attempt_label), "Attempts: 3");
    // A fourth wrong try keeps "shown" and counts.
    type_and_return("4");
    EXPECT_EQ(p.states.at("reaction:A:Ry"), "shown");
    EXPECT_EQ(text(p.attempt_label), "Attempts: 4");
    // Coming back to the card repeats the answer, with empty inputs.
    tk.call({p.next_btn, "invoke"});
    tk.update();
    tk.call({p.previous_btn, "invoke"});
    tk.update();
    EXPECT_EQ(text(p.feedback), "Answer: 5 kN; up");
    EXPECT_EQ(p.value_var.get(), "");
    EXPECT_EQ(option(p.reveal_btn, "-state"), "normal");
    // An accepted check turns "shown" into "correct".
    pick_direction("up");
    type_and_return("5");
    EXPECT_EQ(p.states.at("reaction:A:Ry"), "correct");
    EXPECT_EQ(p.attempts.at("reaction:A:Ry"), 4);
}

// Only an answer that can be read is a try: an empty Check and a number
// with its unit typed after it say "Enter a number" and bring the revealed
// answer no nearer.
TEST_F(PanelTest, UnreadableAnswersUseNoTry) {
    auto& p = open();
    p.show(position_of("reaction:A:Ry"));
    pick_direction("up");
    for (const char* typed : {"", "1.875 kN", "   "}) {
        type_and_return(typed);
        EXPECT_EQ(text(p.feedback), "\u2717  Enter a number") << typed;
        EXPECT_EQ(p.attempts.at("reaction:A:Ry"), 0) << typed;
        EXPECT_EQ(p.states.at("reaction:A:Ry"), "new") << typed;
    }
    EXPECT_EQ(text(p.attempt_label), "Attempts: 0 \u00B7 Reveal answer unlocks after 3 wrong tries");
    EXPECT_EQ(option(p.reveal_btn, "-state"), "disabled");
    type_and_return("4");
    EXPECT_EQ(p.attempts.at("reaction:A:Ry"), 1);
    EXPECT_EQ(p.states.at("reaction:A:Ry"), "wrong");
}

// A zero reaction typed as 0 with the direction left unchosen is right.
TEST_F(PanelTest, ZeroReactionNeedsNoDirection) {
    auto& p = open();
    p.show(position_of("reaction:A:Rx"));
    EXPECT_EQ(p.direction_var.get(), std::string(pp::CHOOSE));
    type_and_return("0");
    EXPECT_EQ(text(p.feedback), "\u2713  Correct");
    EXPECT_EQ(p.states.at("reaction:A:Rx"), "correct");
}

TEST_F(PanelTest, ProgressBarAndCounts) {
    auto& p = open();
    p.questions.resize(4);
    p.states = {{p.questions[0].key, "correct"}, {p.questions[1].key, "shown"},
                {p.questions[2].key, "wrong"},   {p.questions[3].key, "new"}};
    p.refresh_list();
    EXPECT_EQ(text(p.score), "1 / 4 correct");
    EXPECT_EQ(text(p.counts), "Not tried yet: 1    Try again: 1    Answer shown: 1");
    std::vector<std::pair<std::string, std::vector<double>>> bars;
    for (const auto& item : tk.call({p.progress, "find", "all"}).as_list())
        bars.emplace_back(tk.call({p.progress, "itemcget", item, "-fill"}).str(),
                          tk.call({p.progress, "coords", item}).as_doubles());
    const std::vector<std::pair<std::string, std::vector<double>>> want = {
        {"#16a34a", {0, 0, 60, 8}}, {"#2563eb", {60, 0, 120, 8}}, {"#dc2626", {120, 0, 180, 8}}};
    EXPECT_EQ(bars, want);
    EXPECT_EQ(dot_fill(3), "#ffffff");
}

TEST_F(PanelTest, NavigationClampsAndRebuildsFromItsOwnButtons) {
    auto& p = open();
    p.show(99);
    EXPECT_EQ(p.index, 8);
    EXPECT_EQ(option(p.next_btn, "-state"), "disabled");
    p.show(-2);
    EXPECT_EQ(p.index, 0);
    for (int k = 1; k <= 3; ++k) {
        tk.call({p.next_btn, "invoke"});
        tk.update();
        EXPECT_EQ(p.index, k);
        EXPECT_EQ(option(p.rows.at(static_cast<std::size_t>(k)), "-background"), pp::CARD);
    }
    tk.call({p.previous_btn, "invoke"});
    tk.update();
    EXPECT_EQ(p.index, 2);
    // Showing the same question again clears what was typed.
    p.value_var.set("12");
    p.show(2);
    EXPECT_EQ(p.value_var.get(), "");
    // The degree question: no unit, no direction box, no instruction line.
    p.show(position_of("classification:degree"));
    EXPECT_EQ(p.answer_widgets.size(), 1u);
    EXPECT_FALSE(has_text(p.body, "Type the size only (no minus sign), then pick the direction."));
    type_and_return("0");
    EXPECT_EQ(text(p.feedback), "\u2713  Correct");
}

// A Check with no option chosen is no try either; a wrong choice is.
TEST_F(PanelTest, ACheckWithNoOptionChosenUsesNoTry) {
    auto& p = open();
    p.show(position_of("diagram:bmd"));
    const practice::Question q = p.questions.at(static_cast<std::size_t>(p.index));
    ASSERT_EQ(q.kind, "choice");
    ASSERT_EQ(p.value_var.get(), "");
    for (int n = 0; n < 3; ++n) {
        tk.call({p.check_btn, "invoke"});
        tk.update();
        EXPECT_EQ(text(p.feedback), "\u2717  Choose an answer") << n;
        EXPECT_EQ(p.attempts.at(q.key), 0) << n;
        EXPECT_EQ(p.states.at(q.key), "new") << n;
    }
    EXPECT_EQ(text(p.attempt_label), "Attempts: 0 \u00B7 Reveal answer unlocks after 3 wrong tries");
    EXPECT_EQ(option(p.reveal_btn, "-state"), "disabled");
    test_support::screenshot(tk, "practice_choice_nothing_chosen", 200);
    const std::string expected = practice::display_answer(q, "SI");
    std::string wrong;
    for (const std::string& c : q.choices)
        if (c != expected) wrong = c;
    ASSERT_FALSE(wrong.empty());
    p.value_var.set(wrong);
    tk.call({p.check_btn, "invoke"});
    tk.update();
    EXPECT_EQ(text(p.feedback), "\u2717  Try again");
    EXPECT_EQ(p.attempts.at(q.key), 1);
    EXPECT_EQ(p.states.at(q.key), "wrong");
}

// The pictures of a card are drawn on a worker: while the problem figure
// is being drawn the card shows with the figure's box kept and the window
// answers (another card can be shown); the picture then fills the box, and
// the diagram choice's pictures come the same way.
TEST_F(PanelTest, TheCardsPicturesAreDrawnOnAWorker) {
    const std::thread::id ui = std::this_thread::get_id();
    struct Drawn {
        std::mutex mutex;
        std::vector<std::thread::id> threads;
        std::vector<double> scales;  // of each drawing, in order
        std::atomic<bool> release{false};
    };
    auto drawn = std::make_shared<Drawn>();
    const auto real = ui_tk::paged_layout::figure_renderer();
    // The stand-in holds a worker until released; the real renderer comes
    // back and the held worker goes on however the test ends.
    struct Restore {
        std::shared_ptr<Drawn> drawn;
        ~Restore() {
            drawn->release = true;
            ui_tk::paged_layout::set_figure_renderer({});
        }
    } const restore{drawn};
    ui_tk::paged_layout::set_figure_renderer(
        [drawn, real, ui](const core::Value& scene, int w, int h, double k, const std::vector<std::string>& marks) {
            {
                std::lock_guard lock(drawn->mutex);
                drawn->threads.push_back(std::this_thread::get_id());
                drawn->scales.push_back(k);
            }
            // Held only off the interface thread, which must never wait.
            if (std::this_thread::get_id() != ui) test_support::hold_until([&] { return drawn->release.load(); });
            return real(scene, w, h, k, marks);
        });
    auto& p = open(loaded_beam(), "classical_equilibrium", false);
    ASSERT_TRUE(p.figure_label);
    EXPECT_TRUE(p.drawing());
    EXPECT_FALSE(p.figure_rendered);
    // The box keeps the figure's size while its picture is drawn.
    const std::string held = option(*p.figure_label, "-image");
    ASSERT_FALSE(held.empty());
    EXPECT_FALSE(pp::needs_refit({static_cast<int>(tk.call({"image", "width", held}).as_int()),
                                  static_cast<int>(tk.call({"image", "height", held}).as_int())},
                                 p.figure_size()));
    test_support::screenshot(tk, "practice_figure_being_drawn", 200);
    // Meanwhile the next card shows at once, its box waiting too.
    ASSERT_NE(p.questions.at(1).kind, "choice");
    tk.call({p.next_btn, "invoke"});
    tk.update();
    EXPECT_TRUE(has_text(p.body, "Question 2 of 9"));
    ASSERT_TRUE(p.figure_label);
    EXPECT_FALSE(p.figure_rendered);
    drawn->release = true;
    ASSERT_TRUE(test_support::wait_until(tk, "the problem figure", [&] { return !p.drawing(); }));
    ASSERT_TRUE(p.figure_rendered);
    EXPECT_FALSE(pp::needs_refit(*p.figure_rendered, p.figure_size()));
    const std::string image = option(*p.figure_label, "-image");
    EXPECT_NE(image, held);
    EXPECT_NEAR(tk.call({"image", "width", image}).as_int(), p.figure_rendered->first, 1);

    p.show(position_of("diagram:bmd"));
    ASSERT_TRUE(test_support::wait_until(tk, "the choice's pictures", [&] { return !p.drawing(); }));
    std::vector<std::string> pictures;
    for (const tk::Widget& radio : p.answer_widgets) {
        const auto kids = tk.call({"winfo", "children", tk.call({"winfo", "parent", radio})}).as_strings();
        ASSERT_EQ(kids.size(), 2u);
        pictures.push_back(option(tk::Widget(kids.back()), "-image"));
    }
    ASSERT_EQ(pictures.size(), 3u);
    for (const std::string& picture : pictures) {
        ASSERT_FALSE(picture.empty());
        EXPECT_EQ(tk.call({"image", "width", picture}).as_int(), 510);
    }
    std::lock_guard lock(drawn->mutex);
    for (const std::thread::id& t : drawn->threads) EXPECT_NE(t, ui);
    // The problem figure once, for the laid-out box, at the screen's scale
    // (the page layout draws its figures at its own scale meanwhile).
    EXPECT_EQ(std::count(drawn->scales.begin(), drawn->scales.end(), p.dpi()), 1);
}

TEST_F(PanelTest, DiagramChoiceWithPictures) {
    auto& p = open();
    p.show(position_of("diagram:bmd"));
    EXPECT_FALSE(p.figure_label);
    ASSERT_EQ(p.answer_widgets.size(), 3u);
    ASSERT_TRUE(test_support::wait_until(tk, "the pictures", [&] { return !p.drawing(); }));
    std::vector<std::string> pictures;
    for (const tk::Widget& radio : p.answer_widgets) {
        const auto kids = tk.call({"winfo", "children", tk.call({"winfo", "parent", radio})}).as_strings();
        ASSERT_EQ(kids.size(), 2u);
        pictures.push_back(option(tk::Widget(kids.back()), "-image"));
    }
    // Three pictures of their own, each of the drawn size.
    EXPECT_EQ(std::set<std::string>(pictures.begin(), pictures.end()).size(), 3u);
    for (const std::string& picture : pictures) {
        EXPECT_EQ(tk.call({"image", "width", picture}).as_int(), 510);
        EXPECT_EQ(tk.call({"image", "height", picture}).as_int(), 161);
    }
    EXPECT_EQ(p.value_var.get(), "");
    test_support::screenshot(tk, "practice_diagram_choice", 200);
    // A click on the second picture chooses "B"; Return on a radio checks.
    const tk::Widget row = tk::Widget(tk.call({"winfo", "parent", p.answer_widgets[1]}).str());
    const auto kids = tk.call({"winfo", "children", row}).as_strings();
    // The widget's own click binding, run as Tk would run it (a generated
    // press is not always delivered to a label inside a canvas window).
    std::string script = tk.call({"bind", tk::Widget(kids.back()), "<Button-1>"}).str();
    for (const char* field : {"%W", "%x", "%y", "%X", "%Y", "%D", "%K", "%k", "%A", "%b", "%s", "%w", "%h", "%T", "%d"}) {
        const std::string value = std::string(field) == "%W" ? kids.back() : "0";
        for (auto at = script.find(field); at != std::string::npos; at = script.find(field))
            script.replace(at, 2, value);
    }
    tk.call({"uplevel", "#0", script});
    tk.update();
    EXPECT_EQ(p.value_var.get(), "B");
    const auto& q = p.questions[static_cast<std::size_t>(p.index)];
    p.value_var.set(std::get<std::string>(q.expected));
    tk.call({"focus", "-force", p.answer_widgets[0]});
    tk.update();
    tk.call({"event", "generate", p.answer_widgets[0], "<Return>"});
    tk.update();
    EXPECT_EQ(text(p.feedback), "\u2713  Correct");
}

TEST_F(PanelTest, HintIsTypesetOnceAndBelowItTheFigure) {
    auto& p = open();
    p.show(position_of("moment:AB:4.5"));
    p.hint();
    p.hint();
    ASSERT_TRUE(test_support::wait_until(tk, "the hint", [&] { return !p.drawing(); }));
    tk.update();
    const auto boxes = tk.call({"winfo", "children", p.hint_box}).as_strings();
    ASSERT_EQ(boxes.size(), 1u);
    const auto inside = tk.call({"winfo", "children", tk::Widget(boxes[0])}).as_strings();
    ASSERT_EQ(inside.size(), 2u);
    EXPECT_EQ(text(tk::Widget(inside[0])), "HINT");
    const std::string image = option(tk::Widget(inside[1]), "-image");
    ASSERT_FALSE(image.empty());
    EXPECT_GT(tk.call({"image", "width", image}).as_int(), 20);
    EXPECT_EQ(p.states.at("moment:AB:4.5"), "new");
    // The figure box is the card's last piece, below the hint area.
    const auto pieces = tk.call({"pack", "slaves", p.body}).as_strings();
    ASSERT_TRUE(p.figure_label);
    EXPECT_EQ(pieces.back(), tk.call({"winfo", "parent", *p.figure_label}).str());
    test_support::screenshot(tk, "practice_hint", 200);
}

TEST_F(PanelTest, AHintDrawnLateLeavesTheShownHintInPlace) {
    auto& p = open();
    p.show(position_of("moment:AB:4.5"));
    // Hint asked twice; the first drawing is held until the second is shown.
    struct Hold {
        std::atomic<int> started{0};
        std::atomic<bool> release{false};
    };
    const auto hold = std::make_shared<Hold>();
    ui_tk::practice_panel::set_hint_draw_observer([hold] {
        if (hold->started.fetch_add(1) == 0)
            test_support::hold_until([&] { return hold->release.load(); });
    });
    struct LetGo {
        Hold& hold;
        ~LetGo() {
            hold.release = true;
            ui_tk::practice_panel::set_hint_draw_observer({});
        }
    } const let_go{*hold};
    p.hint();
    // The second is asked once the first is held, so that it is the first
    // that comes in late, whichever worker starts first.
    ASSERT_TRUE(test_support::wait_until(tk, "the first drawing to start", [&] { return hold->started == 1; }));
    p.hint();
    const auto shown = [&]() -> std::vector<std::string> {
        const auto boxes = tk.call({"winfo", "children", p.hint_box}).as_strings();
        if (boxes.size() != 1) return {};
        return tk.call({"winfo", "children", tk::Widget(boxes[0])}).as_strings();
    };
    ASSERT_TRUE(test_support::wait_until(tk, "the second hint", [&] { return shown().size() == 2; }));
    const tk::Widget equation(shown()[1]);
    const std::string image = option(equation, "-image");
    ASSERT_FALSE(image.empty());
    hold->release = true;
    ASSERT_TRUE(test_support::wait_until(tk, "the first drawing", [&] { return !p.drawing(); }));
    tk.update();
    // The picture on show is still there, and still the one shown.
    EXPECT_GT(tk.call({"image", "width", image}).as_int(), 20);
    EXPECT_EQ(option(equation, "-image"), image);
}

TEST_F(PanelTest, HintWaitsForNoPageLayout) {
    auto& p = open();
    // A layout holding the lock on another thread must not stall the hint:
    // it shows while the lock is still held.
    std::atomic<bool> held{false}, release{false};
    std::thread holder([&] {
        std::lock_guard lock(ui_tk::paged_layout::RENDER_LOCK);
        held = true;
        test_support::hold_until([&] { return release.load(); });
    });
    struct Release {
        std::atomic<bool>& release;
        std::thread& holder;
        ~Release() {
            release = true;
            holder.join();
        }
    } const let_go{release, holder};
    ASSERT_TRUE(test_support::hold_until([&] { return held.load(); }));
    p.show(position_of("shear:AB:4.5"));
    p.hint();
    ASSERT_TRUE(test_support::wait_until(tk, "the hint", [&] { return !p.drawing(); }));
    const auto boxes = tk.call({"winfo", "children", p.hint_box}).as_strings();
    ASSERT_EQ(boxes.size(), 1u);
    const auto inside = tk.call({"winfo", "children", tk::Widget(boxes[0])}).as_strings();
    ASSERT_EQ(inside.size(), 2u);
    EXPECT_FALSE(option(tk::Widget(inside[1]), "-image").empty());
}

TEST_F(PanelTest, AFailingFigureLeavesAnEmptyBox) {
    ui_tk::paged_layout::set_figure_renderer(
        [](const core::Value&, int, int, double, const std::vector<std::string>&) -> platform::gfx::RgbImage {
            throw std::runtime_error("no drawing");
        });
    auto& p = open();
    ui_tk::paged_layout::set_figure_renderer({});
    ASSERT_TRUE(p.figure_label);
    EXPECT_FALSE(p.figure_rendered);
    EXPECT_EQ(option(*p.figure_label, "-image"), "");
    // No redraw is scheduled for that card, however it is resized.
    tk.call({"wm", "geometry", ".", "1000x900"});
    tk.update();
    EXPECT_FALSE(p.refit_job.pending());
}

TEST_F(PanelTest, StaleDrawingLocksAndUnlocks) {
    open();
    const std::string message(app::commands::STALE_SOLUTION_MESSAGE);
    host->stale = message;
    viewer->update_stale_notice();
    tk.update();
    ASSERT_NE(viewer->practice_panel, nullptr);
    auto& locked = panel();
    EXPECT_EQ(locked.locked_message, message);
    EXPECT_TRUE(locked.questions.empty());
    EXPECT_TRUE(has_text(viewer->practice, "Practice is locked"));
    EXPECT_TRUE(has_text(viewer->practice, message));
    EXPECT_TRUE(has_text(viewer->practice, "Run the analysis again to practise on the current model."));
    EXPECT_FALSE(has_text(viewer->practice, "Practice"));
    test_support::screenshot(tk, "practice_locked", 200);
    // Still stale: the same panel stays.
    const ui_tk::PracticePanel* before = &locked;
    viewer->update_stale_notice();
    EXPECT_EQ(viewer->practice_panel.get(), before);
    // Fresh again: questions once more, from the start.
    host->stale.reset();
    viewer->update_stale_notice();
    ASSERT_TRUE(test_support::wait_until(tk, "the questions", [&] {
        return viewer->practice_panel && viewer->practice_panel->ready();
    }));
    tk.update();
    EXPECT_FALSE(panel().locked_message);
    EXPECT_EQ(panel().questions.size(), 9u);
    EXPECT_FALSE(has_text(viewer->practice, "Practice is locked"));
    EXPECT_EQ(tk.call({"winfo", "children", viewer->practice}).as_strings().size(), 2u);  // header and work area
}

// Every card shows the one problem figure: the next card uses the picture
// drawn for the first while the box is the same size.
TEST_F(PanelTest, TheNextCardReusesTheDrawnFigure) {
    auto& p = open();
    ASSERT_TRUE(p.figure_label);
    const std::string first = option(*p.figure_label, "-image");
    ASSERT_FALSE(first.empty());
    // Counts the drawings at the screen's scale: the page layout, which may
    // still run on its workers, draws its figures at a scale of its own.
    auto drawn = std::make_shared<std::atomic<int>>(0);
    const double k = p.dpi();
    const auto real = ui_tk::paged_layout::figure_renderer();
    struct Restore {
        ~Restore() { ui_tk::paged_layout::set_figure_renderer({}); }
    } const restore;
    ui_tk::paged_layout::set_figure_renderer(
        [drawn, real, k](const core::Value& scene, int w, int h, double s, const std::vector<std::string>& marks) {
            if (s == k) ++*drawn;
            return real(scene, w, h, s, marks);
        });
    ASSERT_NE(p.questions.at(1).kind, "choice");
    p.show(1);
    ASSERT_TRUE(p.figure_label);
    EXPECT_EQ(option(*p.figure_label, "-image"), first);
    // Nothing asked of a worker, nothing drawn here.
    EXPECT_FALSE(p.drawing());
    EXPECT_EQ(drawn->load(), 0);
    ASSERT_TRUE(p.figure_rendered);
    EXPECT_FALSE(pp::needs_refit(*p.figure_rendered, p.figure_size()));
}

TEST_F(PanelTest, AChangedBoxRedrawsTheFigureOnceLater) {
    auto& p = open();
    ASSERT_TRUE(p.figure_rendered);
    const auto box = p.figure_size();
    // Within 30 px: nothing scheduled.
    p.figure_rendered = std::make_pair(box.first - 30, box.second + 30);
    p.fit_scroll();
    EXPECT_FALSE(p.refit_job.pending());
    // Beyond: one redraw, 120 ms after the last of several fits.
    p.figure_rendered = std::make_pair(box.first - 31, box.second);
    const std::string before = option(*p.figure_label, "-image");
    for (int k = 0; k < 3; ++k) p.fit_scroll();
    EXPECT_TRUE(p.refit_job.pending());
    ASSERT_TRUE(test_support::pump_until(tk, [&] { return !p.refit_job.pending() && !p.drawing(); }, 10000));
    EXPECT_EQ(*p.figure_rendered, p.figure_size());
    EXPECT_NE(option(*p.figure_label, "-image"), before);
}

TEST_F(PanelTest, DroppedWhileARedrawIsPending) {
    auto& p = open();
    // As if the figure had been drawn for a much smaller card.
    ASSERT_TRUE(p.figure_rendered);
    p.figure_rendered = std::make_pair(100, 100);
    p.fit_scroll();
    ASSERT_TRUE(p.refit_job.pending());
    host->stale = std::string(app::commands::STALE_SOLUTION_MESSAGE);
    viewer->update_stale_notice();
    test_support::pump_for(tk, 300);
    EXPECT_TRUE(panel().locked_message);
}

TEST_F(PanelTest, UnitsFollowTheMainWindow) {
    auto& p = open();
    const int shear = position_of("shear:AB:4.5");
    const int ay = position_of("reaction:A:Ry");
    p.show(ay);
    EXPECT_TRUE(has_text(p.body, "kN"));
    host->units = "EN";
    viewer->refresh_appearance();
    tk.update();
    EXPECT_EQ(p.index, ay);
    EXPECT_TRUE(has_text(p.body, "kip"));
    const auto row_texts = all_texts(p.rows.at(static_cast<std::size_t>(shear)));
    EXPECT_NE(row_texts.back().find("x = 14.76 ft"), std::string::npos) << row_texts.back();
    // Answers are read in the shown system: 5 kN = 1.12404 kip.
    pick_direction("up");
    type_and_return("1.124");
    EXPECT_EQ(text(p.feedback), "\u2713  Correct");
    p.show(position_of("moment:AB:4.5"));
    EXPECT_NE(text(p.wrap_labels.at(0)).find("14.76 ft"), std::string::npos);
    // 7.5 kN·m = 5.5317 kip·ft.
    type_and_return("5.53");
    EXPECT_EQ(text(p.feedback), "\u2713  Correct");
    host->units = "SI";
    viewer->refresh_appearance();
    tk.update();
    EXPECT_NE(text(p.wrap_labels.at(0)).find("4.5 m"), std::string::npos);
}

TEST_F(PanelTest, ShowMeTheStepOpensTheDetailedTab) {
    auto& p = open();
    ASSERT_TRUE(test_support::pump_until(
        tk, [&] { return !viewer->busy && viewer->pages && !viewer->pages->empty(); }, 120000));
    p.show(position_of("reaction:A:Ry"));
    int asked = 0;
    p.ask_yes_no = [&](const std::string& title, const std::string& message, const tk::Widget&) {
        ++asked;
        EXPECT_EQ(title, "Show the solution?");
        EXPECT_NE(message.find("\n\nOpen it anyway?"), std::string::npos);
        return false;
    };
    // Practice first on: No keeps everything as it was.
    viewer->practice_first_locked = true;
    tk.call({p.step_btn, "invoke"});
    tk.update();
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(viewer->practice_first_locked);
    EXPECT_EQ(tk.call({viewer->book, "select"}).str(), viewer->practice.path());
    // Yes: the lock ends and the Detailed tab shows the reactions.
    p.ask_yes_no = [&](const std::string&, const std::string&, const tk::Widget&) {
        ++asked;
        return true;
    };
    tk.call({p.step_btn, "invoke"});
    tk.update();
    EXPECT_EQ(asked, 2);
    EXPECT_FALSE(viewer->practice_first_locked);
    EXPECT_EQ(tk.call({viewer->book, "select"}).str(), viewer->detail.path());
    const auto selected = tk.call({viewer->nav, "curselection"}).as_ints();
    ASSERT_EQ(selected.size(), 1u);
    const auto k = static_cast<std::size_t>(selected[0]);
    const auto page = static_cast<std::size_t>(viewer->nav_targets.at(k));
    const auto& sections = (*viewer->pages)[page].sections;
    EXPECT_TRUE(viewer->nav_keys.at(k) == "reactions" ||
                std::find(sections.begin(), sections.end(), "reactions") != sections.end());
}

TEST_F(PanelTest, PanelDroppedWhileTheQuestionIsOpen) {
    auto& p = open();
    viewer->practice_first_locked = true;
    // The drawing changes while the box waits: the panel goes away under it.
    p.ask_yes_no = [&](const std::string&, const std::string&, const tk::Widget&) {
        host->stale = std::string(app::commands::STALE_SOLUTION_MESSAGE);
        viewer->update_stale_notice();
        return true;
    };
    const tk::Widget step = p.step_btn;
    tk.call({step, "invoke"});
    tk.update();
    ASSERT_NE(viewer->practice_panel, nullptr);
    EXPECT_TRUE(panel().locked_message);
    EXPECT_TRUE(viewer->practice_first_locked);
    EXPECT_EQ(tk.call({viewer->book, "select"}).str(), viewer->practice.path());
}

TEST_F(PanelTest, ShuffleKeepsStatesAndResetClearsThem) {
    auto& p = open();
    p.show(position_of("classification:degree"));
    type_and_return("0");
    std::vector<std::string> before;
    for (const auto& q : p.questions) before.push_back(q.key);
    p.shuffle();
    EXPECT_EQ(p.index, 0);
    EXPECT_EQ(p.states.at("classification:degree"), "correct");
    std::vector<std::string> after;
    for (const auto& q : p.questions) after.push_back(q.key);
    EXPECT_TRUE(std::is_permutation(before.begin(), before.end(), after.begin(), after.end()));
    EXPECT_EQ(dot_fill(position_of("classification:degree")), "#16a34a");
    p.reset();
    EXPECT_EQ(p.states.at("classification:degree"), "new");
    EXPECT_EQ(p.attempts.at("classification:degree"), 0);
    std::vector<std::string> kept;
    for (const auto& q : p.questions) kept.push_back(q.key);
    EXPECT_EQ(kept, after);
    EXPECT_EQ(text(p.score), "0 / 9 correct");
}

// Shuffle and Reset on a long list whose rows have all been made: the rows
// stay (none is made again) and show the new order and states, the top ones
// as the click returns, the others soon after on idle; the list is back at
// its top with the first row selected.
TEST_F(PanelTest, ShuffleAndResetWriteTheNewOrderIntoTheRowsMade) {
    auto& p = open(test_support::storey_frame(3, 3, 3.5, 6.0, 10.0, 10.0, 0.0), "direct_stiffness");
    ASSERT_TRUE(test_support::wait_until(tk, "the whole question list", [&] {
        tk.call({p.list_canvas, "yview", "moveto", 1.0});
        return p.list_complete();
    }));
    const std::size_t total = p.questions.size();
    ASSERT_GT(total, 100u);
    // One question answered wrong, shown near the end of the list.
    const int sized = position_where([](const practice::Question& q) { return q.kind == "number"; });
    const std::string wrong = p.questions[static_cast<std::size_t>(sized)].key;
    p.show(static_cast<int>(total) - 1);
    p.show(sized);
    p.value_var.set("123456789");
    p.submit();
    tk.update();
    std::vector<std::string> paths, keys;
    for (const tk::Widget& w : p.rows) paths.push_back(w.path());
    for (const auto& q : p.questions) keys.push_back(q.key);

    // Every row as its question now stands: number, topic, prompt, state
    // dot, and only the first row selected.
    auto expect_rows = [&](const char* after) {
        ASSERT_EQ(p.rows.size(), total) << after;
        for (std::size_t n = 0; n < total; ++n) {
            const practice::Question& q = p.questions[n];
            EXPECT_EQ(p.rows[n].path(), paths[n]) << after << " row " << n;
            EXPECT_TRUE(has_text(p.rows[n], "Q" + std::to_string(n + 1) + " \u00B7 " + pp::topic(q)))
                << after << " row " << n;
            EXPECT_TRUE(has_text(p.rows[n], pp::short_prompt(practice::prompt_text(q)))) << after << " row " << n;
            EXPECT_EQ(dot_fill(static_cast<int>(n)), pp::state_style(p.states.at(q.key)).fill) << after << " row " << n;
            EXPECT_EQ(option(p.rows[n], "-background"), n == 0 ? pp::CARD : pp::SIDEBAR) << after << " row " << n;
        }
        EXPECT_EQ(p.index, 0) << after;
        EXPECT_EQ(tk.call({p.list_canvas, "yview"}).as_doubles().at(0), 0.0) << after;
        EXPECT_TRUE(has_text(p.body, "Question 1 of " + std::to_string(total))) << after;
    };

    p.shuffle();
    EXPECT_FALSE(p.list_current());  // the rows below the top follow on idle
    ASSERT_TRUE(test_support::wait_until(tk, "the shuffled list", [&] { return p.list_current(); }));
    tk.update();
    std::vector<std::string> shuffled;
    for (const auto& q : p.questions) shuffled.push_back(q.key);
    EXPECT_TRUE(std::is_permutation(keys.begin(), keys.end(), shuffled.begin(), shuffled.end()));
    EXPECT_NE(shuffled, keys);  // a fixed order of more than 100 questions: 1 in 100! chance
    EXPECT_EQ(p.states.at(wrong), "wrong");
    expect_rows("shuffle");
    EXPECT_EQ(dot_fill(position_of(wrong)), "#dc2626");

    p.reset();
    ASSERT_TRUE(test_support::wait_until(tk, "the reset list", [&] { return p.list_current(); }));
    tk.update();
    std::vector<std::string> kept;
    for (const auto& q : p.questions) kept.push_back(q.key);
    EXPECT_EQ(kept, shuffled);
    EXPECT_EQ(p.states.at(wrong), "new");
    EXPECT_EQ(p.attempts.at(wrong), 0);
    expect_rows("reset");
    EXPECT_EQ(dot_fill(position_of(wrong)), "#ffffff");
    EXPECT_EQ(text(p.score), "0 / " + std::to_string(total) + " correct");
}

TEST_F(PanelTest, CardsForEveryKindOfInput) {
    auto& p = open();
    practice::Question multi{"axial:zero-members", "multi", "Which members carry no force?",
                             std::vector<std::string>{"CD"}};
    multi.choices = {"AB", "BC", "CD", "DE", "EF", "FG", "GH"};
    practice::Question tc{"axial:AB", "number+tc", "What is the force in member AB?", 106.67};
    tc.quantity = "force";
    tc.direction = "T";
    tc.choices = {"T", "C", "0"};
    tc.difficulty = 2;
    p.questions = {multi, tc};
    p.states = {{multi.key, "new"}, {tc.key, "new"}};
    p.attempts = {{multi.key, 0}, {tc.key, 0}};
    p.index = 0;
    p.refresh_list();
    p.show(0);
    ASSERT_EQ(p.answer_widgets.size(), 7u);
    for (std::size_t n = 0; n < 7; ++n) {
        const auto info = tk.call({"grid", "info", p.answer_widgets[n]}).as_list();
        std::map<std::string, std::string> opts;
        for (std::size_t k = 0; k + 1 < info.size(); k += 2) opts[info[k].str()] = info[k + 1].str();
        EXPECT_EQ(opts["-row"], std::to_string(n / 6));
        EXPECT_EQ(opts["-column"], std::to_string(n % 6));
    }
    EXPECT_EQ(option(p.previous_btn, "-state"), "disabled");
    tk.call({p.answer_widgets[2], "invoke"});
    tk.call({"focus", "-force", p.answer_widgets[2]});
    tk.update();
    tk.call({"event", "generate", p.answer_widgets[2], "<Return>"});
    tk.update();
    EXPECT_EQ(text(p.feedback), "\u2713  Correct");

    p.show(1);
    EXPECT_TRUE(has_text(p.body, "Tension / compression"));
    EXPECT_TRUE(has_text(p.body, "Type the size only (no minus sign), then pick the direction."));
    EXPECT_TRUE(has_text(p.body, "Difficulty \u25CF\u25CF\u25CB   "));
    const tk::Widget box = p.answer_widgets.at(1);
    EXPECT_EQ(tk.call({box, "cget", "-values"}).as_strings(), (std::vector<std::string>{"T", "C", "0"}));
    EXPECT_EQ(tk.call({box, "get"}).str(), std::string(pp::CHOOSE));
    EXPECT_EQ(option(p.next_btn, "-state"), "disabled");
    pick_direction("T");
    type_and_return("106.67");
    EXPECT_EQ(text(p.feedback), "\u2713  Correct");
    EXPECT_TRUE(p.finished());

    // No questions: the card says so.
    p.questions.clear();
    p.states.clear();
    p.attempts.clear();
    p.refresh_list();
    p.show(0);
    EXPECT_TRUE(has_text(p.body, "No practice questions are available for this result."));
    EXPECT_EQ(text(p.score), "0 / 0 correct");
    EXPECT_FALSE(p.finished());
    p.refresh_units();  // nothing to redo
}

// The propped cantilever in both unit systems, with practice first on:
// finishing every question ends the lock.
TEST_F(PanelTest, ProppedCantileverFinishedUnlocksTheSolution) {
    core::Value::Map general;
    general.insert_or_assign("practice_first", core::Value(true));
    utils::preferences::update("general", core::Value(std::move(general)));
    auto& p = open(propped_8m(), "slope_deflection");
    ASSERT_TRUE(viewer->practice_first_locked);
    ASSERT_TRUE(p.give_up_btn);
    EXPECT_EQ(text(*p.give_up_btn), "Give up and view solution");
    // Shuffle, Reset, Give up from left to right.
    const int x_shuffle = static_cast<int>(tk.call({"winfo", "x", p.shuffle_btn}).as_int());
    const int x_reset = static_cast<int>(tk.call({"winfo", "x", p.reset_btn}).as_int());
    const int x_give = static_cast<int>(tk.call({"winfo", "x", *p.give_up_btn}).as_int());
    EXPECT_LT(x_shuffle, x_reset);
    EXPECT_LT(x_reset, x_give);
    EXPECT_EQ(tk.call({viewer->book, "tab", viewer->detail, "-state"}).str(), "disabled");

    p.show(position_of("end-moment:AB:i"));
    pick_direction("counterclockwise");
    type_and_return("80");
    EXPECT_EQ(text(p.feedback), "\u2713  Correct");
    // 80 kN·m = 59.005 kip·ft.
    host->units = "EN";
    viewer->refresh_appearance();
    tk.update();
    pick_direction("counterclockwise");
    type_and_return("59.0");
    EXPECT_EQ(text(p.feedback), "\u2713  Correct");
    p.show(position_of("zero-shear:AB:0"));
    type_and_return("16.40");  // 5 m
    EXPECT_EQ(text(p.feedback), "\u2713  Correct");

    // Every other question: three wrong tries (readable, so each counts),
    // then the answer.
    for (std::size_t k = 0; k < p.questions.size(); ++k) {
        if (p.states.at(p.questions[k].key) == "correct") continue;
        EXPECT_TRUE(viewer->practice_first_locked);
        p.show(static_cast<int>(k));
        for (int t = 0; t < 3; ++t) {
            p.value_var.set("987654");
            p.submit();
        }
        tk.call({p.reveal_btn, "invoke"});
        tk.update();
    }
    EXPECT_TRUE(p.finished());
    EXPECT_FALSE(viewer->practice_first_locked);
    EXPECT_EQ(tk.call({viewer->book, "tab", viewer->detail, "-state"}).str(), "normal");
    // A reset does not lock again.
    p.reset();
    EXPECT_FALSE(viewer->practice_first_locked);
}

}  // namespace
