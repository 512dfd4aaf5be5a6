// The Learn page on the Help workspace's Learn tab, driven like a student:
// typing into the search box, picking a hit, Previous and Next, showing an
// answer, turning the wheel over a card, resizing.  With QUORVANE_SHOT_DIR
// set it also saves pictures of the contents and of chapters with
// equations, tables and sketches.
#include "style/learn_page_tk.hpp"

#include "app/app.hpp"
#include "core/errors.hpp"
#include "draw/tools_tk.hpp"
#include "draw/view_tk.hpp"
#include "learn/book.hpp"
#include "style/help_workspace_tk.hpp"
#include "style/learn_page.hpp"
#include "style/window_chrome_tk.hpp"
#include "support/chrome_hooks.hpp"
#include "support/gui.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace tk = platform::tk;
namespace lp = style::learn_page;
namespace hp = style::help;
using app::QuorvaneApp;
using test_support::pump_for;
using test_support::pump_until;

namespace {

class LearnPageTest : public ::testing::Test {
protected:
    void SetUp() override { interp = std::make_unique<tk::Interp>("quorvane-test"); }
    void TearDown() override {
        window.reset();
        interp.reset();
    }
    // The main window, Help shown, the Learn tab selected.
    lp::LearnPage& open_learn() {
        app::Hooks hooks = test_support::chrome_hooks();
        window = std::make_unique<QuorvaneApp>(*interp, std::move(hooks));
        call({"wm", "geometry", ".", "1400x900"});
        interp->update();
        EXPECT_TRUE(window->select_ribbon_page("Help"));
        EXPECT_TRUE(window->installed.show_help_page("learn", std::nullopt));
        interp->update();
        lp::LearnPage* page = lp::learn_page(*window);
        if (page == nullptr) throw std::runtime_error("no Learn page");
        EXPECT_TRUE(test_support::wait_for_size(*interp, page->text()));
        return *page;
    }
    tk::Obj call(std::initializer_list<tk::Obj> words) { return interp->call(words); }
    std::string cget(const tk::Widget& w, const char* option) { return call({w, "cget", option}).str(); }
    std::string text_of(const lp::LearnPage& page) { return call({page.text(), "get", "1.0", "end"}).str(); }
    // Types `keys` (key symbols) into the search box, a press and a release each.
    void type(lp::LearnPage& page, const std::vector<std::string>& keys) {
        call({"focus", "-force", page.search_entry()});
        interp->update();
        for (const std::string& k : keys) {
            call({"event", "generate", page.search_entry(), "<KeyPress>", "-keysym", k});
            call({"event", "generate", page.search_entry(), "<KeyRelease>", "-keysym", k});
        }
        interp->update();
    }
    void clear_search(lp::LearnPage& page) {
        page.query().set("");
        call({"event", "generate", page.search_entry(), "<KeyRelease>", "-keysym", "BackSpace"});
        interp->update();
    }
    std::vector<std::string> rows(const lp::LearnPage& page, const std::string& parent = "") {
        return call({page.tree(), "children", parent}).as_strings();
    }
    std::string row_text(const lp::LearnPage& page, const std::string& iid) {
        return call({page.tree(), "item", iid, "-text"}).str();
    }
    std::vector<std::string> kinds(const lp::LearnPage& page) {
        std::vector<std::string> out;
        for (const auto& f : page.fluid()) out.push_back(f.kind);
        return out;
    }
    bool has_kind(const lp::LearnPage& page, const std::string& kind) {
        const auto k = kinds(page);
        return std::find(k.begin(), k.end(), kind) != k.end();
    }
    std::vector<std::string> hits(const lp::LearnPage& page) {
        return call({page.text(), "tag", "ranges", "hit"}).as_strings();
    }

    test_support::PrivateFolders folders;
    std::unique_ptr<tk::Interp> interp;
    std::unique_ptr<QuorvaneApp> window;
};

TEST_F(LearnPageTest, TheLearnTabShowsTheFirstChapter) {
    lp::LearnPage& page = open_learn();
    const hp::HelpWorkspace* ws = hp::help_workspace(*window);
    ASSERT_NE(ws, nullptr);
    EXPECT_TRUE(ws->learn_built());
    EXPECT_EQ(page.order().size(), 32u);
    EXPECT_EQ(page.current(), "welcome");
    EXPECT_EQ(cget(page.prev_button(), "-text"), "\u25C0  Previous");
    EXPECT_EQ(cget(page.prev_button(), "-state"), "disabled");
    EXPECT_EQ(cget(page.next_button(), "-state"), "normal");
    EXPECT_EQ(cget(page.position(), "-text"), "Chapter 1 of 32");
    EXPECT_EQ(cget(page.search_status(), "-text"), "Search, e.g. 'wind' or 'carry-over'");
    const std::string text = text_of(page);
    const std::string first_line = text.substr(0, text.find('\n'));
    EXPECT_TRUE(first_line.ends_with("  \u00B7  CHAPTER 1.1")) << first_line;
    EXPECT_EQ(cget(page.text(), "-state"), "disabled");
    // Seven part rows, every chapter under its part, the open one selected.
    const auto parts = rows(page);
    ASSERT_EQ(parts.size(), 7u);
    EXPECT_EQ(parts.front(), "part:foundations");
    EXPECT_EQ(row_text(page, "part:force_methods"), "Part 4 \u00B7 Force Methods (Indeterminate)");
    EXPECT_EQ(call({page.tree(), "item", "part:foundations", "-tags"}).str(), "part");
    std::size_t chapters = 0;
    for (const auto& p : parts) chapters += rows(page, p).size();
    EXPECT_EQ(chapters, 32u);
    EXPECT_EQ(call({page.tree(), "selection"}).str(), "welcome");
    // The contents pane keeps 320 px whatever the window's width.
    for (const auto& [width, height] : {std::pair{1000, 800}, {1500, 900}}) {
        ASSERT_TRUE(test_support::resize_window(*interp, tk::Widget("."), width, height));
        EXPECT_EQ(call({"winfo", "width", page.side()}).as_int(), 320) << width;
    }
    // Selecting the tab again builds nothing new.
    EXPECT_TRUE(window->installed.show_help_page("learn", std::nullopt));
    EXPECT_EQ(lp::learn_page(*window), &page);
}

TEST_F(LearnPageTest, TypingARememberedPhraseFindsTheChapter) {
    lp::LearnPage& page = open_learn();
    type(page, {"c", "a", "r", "r", "y", "minus", "o", "v", "e", "r"});
    EXPECT_EQ(page.query().get(), "carry-over");
    EXPECT_EQ(cget(page.search_status(), "-text"), "1 chapter(s) mention 'carry-over'");
    ASSERT_EQ(rows(page), (std::vector<std::string>{"part:displacement"}));
    ASSERT_EQ(rows(page, "part:displacement"), (std::vector<std::string>{"moment_distribution"}));
    EXPECT_EQ(row_text(page, "moment_distribution"), "5.2   Moment Distribution (Hardy Cross)");
    // The open chapter was filtered out: it stays on the page, no row selected.
    EXPECT_EQ(page.current(), "welcome");
    EXPECT_TRUE(call({page.tree(), "selection"}).str().empty());

    // Picking the part row moves on to its only chapter, which opens.
    call({page.tree(), "selection", "set", tk::Obj::list({"part:displacement"})});
    ASSERT_TRUE(pump_until(*interp, [&] { return page.current() == "moment_distribution"; }));
    EXPECT_EQ(cget(page.position(), "-text"), "Chapter 20 of 32");
    const std::string text = text_of(page);
    EXPECT_NE(text.find("Moment Distribution (Hardy Cross)"), std::string::npos);
    // Equations as images, the sketch, call-outs and a worked example.
    EXPECT_EQ(page.image_count(), learn::equations(learn::section("moment_distribution").block_list()).size());
    EXPECT_GT(page.image_count(), 0u);
    EXPECT_TRUE(has_kind(page, "figure"));
    EXPECT_TRUE(has_kind(page, "bar"));
    EXPECT_TRUE(has_kind(page, "callout"));
    EXPECT_NE(page.visible_text().find("WORKED EXAMPLE  \u00B7  "), std::string::npos);
    // The search words are marked on the new page, case ignored.
    const auto marks = hits(page);
    ASSERT_FALSE(marks.empty());
    EXPECT_EQ(call({page.text(), "get", marks[0], marks[1]}).str().size(), std::string("carry-over").size());
    // Next leads to Kani's Method.
    EXPECT_EQ(cget(page.next_button(), "-text"), "5.3 Kani's Method  \u25B6");
    EXPECT_EQ(cget(page.prev_button(), "-text"), "\u25C0  5.1 Slope-Deflection Method");
    call({page.next_button(), "invoke"});
    interp->update();
    EXPECT_EQ(page.current(), "kani");
    EXPECT_EQ(cget(page.position(), "-text"), "Chapter 21 of 32");
    // The tree still lists only the hit: its selection stays where it was.
    EXPECT_EQ(call({page.tree(), "selection"}).str(), "moment_distribution");
}

TEST_F(LearnPageTest, SearchStatusMarksAndNoMatch) {
    lp::LearnPage& page = open_learn();
    page.open("nscp_wind");
    type(page, {"w", "i", "n", "d"});
    const std::size_t wind = learn::search("wind").size();
    EXPECT_EQ(cget(page.search_status(), "-text"), std::to_string(wind) + " chapter(s) mention 'wind'");
    std::size_t listed = 0;
    for (const auto& p : rows(page)) listed += rows(page, p).size();
    EXPECT_EQ(listed, wind);
    // Every mark on the wind chapter reads "wind" in some case.
    const auto marks = hits(page);
    ASSERT_FALSE(marks.empty());
    for (std::size_t i = 0; i + 1 < marks.size(); i += 2) {
        std::string word = call({page.text(), "get", marks[i], marks[i + 1]}).str();
        std::transform(word.begin(), word.end(), word.begin(), [](unsigned char c) { return std::tolower(c); });
        EXPECT_EQ(word, "wind");
    }
    clear_search(page);
    type(page, {"x", "y", "z"});
    EXPECT_EQ(cget(page.search_status(), "-text"), "No chapter mentions 'xyz'");
    EXPECT_TRUE(rows(page).empty());
    EXPECT_EQ(page.current(), "nscp_wind");
    EXPECT_TRUE(hits(page).empty());
    // One-letter words filter but never mark.
    clear_search(page);
    EXPECT_EQ(page.filter("a").size(), learn::search("a").size());
    EXPECT_TRUE(hits(page).empty());
    // Blank: the whole book again, the open chapter selected, no marks.
    EXPECT_EQ(page.filter("  \t").size(), 32u);
    EXPECT_EQ(cget(page.search_status(), "-text"), "Search, e.g. 'wind' or 'carry-over'");
    EXPECT_EQ(call({page.tree(), "selection"}).str(), "nscp_wind");
}

TEST_F(LearnPageTest, StepsWalkTheWholeBookWithoutWrapping) {
    lp::LearnPage& page = open_learn();
    page.step(-1);
    EXPECT_EQ(page.current(), "welcome");
    page.step(2);
    EXPECT_EQ(page.current(), page.order()[2]);
    EXPECT_EQ(cget(page.prev_button(), "-state"), "normal");
    page.open(page.order().back());
    EXPECT_EQ(cget(page.next_button(), "-text"), "Next  \u25B6");
    EXPECT_EQ(cget(page.next_button(), "-state"), "disabled");
    EXPECT_EQ(cget(page.position(), "-text"), "Chapter 32 of 32");
    page.step(1);
    EXPECT_EQ(page.current(), page.order().back());
    // An unknown chapter changes nothing.
    const std::string before = text_of(page);
    EXPECT_THROW(page.open("no_such_chapter"), core::KeyError);
    EXPECT_EQ(page.current(), page.order().back());
    EXPECT_EQ(text_of(page), before);
    // The workspace opens a chapter by id.
    EXPECT_TRUE(window->installed.show_help_page("learn", std::string("kani")));
    EXPECT_EQ(page.current(), "kani");
    EXPECT_EQ(call({page.tree(), "selection"}).str(), "kani");
}

TEST_F(LearnPageTest, EveryChapterOpensWithItsEquationsTypeset) {
    lp::LearnPage& page = open_learn();
    std::size_t images = 0;
    for (const std::string& id : page.order()) {
        page.open(id);
        const learn::Section s = learn::section(id);
        EXPECT_EQ(page.image_count(), learn::equations(s.block_list()).size()) << id;
        EXPECT_NE(text_of(page).find(s.title), std::string::npos) << id;
        images += page.image_count();
    }
    EXPECT_EQ(images, 120u);
    // Reopening reuses the cached images: same photo names.
    page.open("moment_distribution");
    const std::string first = call({page.text(), "image", "names"}).str();
    page.open("kani");
    page.open("moment_distribution");
    EXPECT_EQ(call({page.text(), "image", "names"}).str(), first);
}

TEST_F(LearnPageTest, AnswersShowAndHide) {
    lp::LearnPage& page = open_learn();
    std::string chapter;
    for (const std::string& id : page.order()) {
        page.open(id);
        if (!page.answers().empty()) {
            chapter = id;
            break;
        }
    }
    ASSERT_FALSE(chapter.empty());
    const auto& [question, pair] = *page.answers().begin();
    const auto [answer, button] = pair;
    const std::string answer_text = cget(answer, "-text");
    EXPECT_NE(page.visible_text().find(answer_text), std::string::npos);  // hidden but there
    EXPECT_FALSE(interp->managed(answer));
    EXPECT_EQ(cget(button, "-text"), "Show answer");
    for (int press = 0; press < 3; ++press) {
        call({button, "invoke"});
        EXPECT_TRUE(interp->managed(answer));
        EXPECT_EQ(cget(button, "-text"), "Hide answer");
        // The answer sits between the question and the button.
        const auto order = call({"pack", "slaves", tk::Widget(call({"winfo", "parent", answer}).str())}).as_strings();
        const auto a = std::find(order.begin(), order.end(), answer.path());
        const auto b = std::find(order.begin(), order.end(), button.path());
        EXPECT_LT(a, b);
        EXPECT_EQ(std::count(order.begin(), order.end(), answer.path()), 1);
        call({button, "invoke"});
        EXPECT_FALSE(interp->managed(answer));
        EXPECT_EQ(cget(button, "-text"), "Show answer");
    }
    // Reopening the chapter starts with the answer hidden again.
    page.open(chapter);
    EXPECT_FALSE(interp->managed(page.answers().begin()->second.first));
}

TEST_F(LearnPageTest, ReflowThresholdAndFigureRedraw) {
    lp::LearnPage& page = open_learn();
    page.open("moment_distribution");
    interp->update();
    // Take the reading page out of its pack so its width can be set exactly.
    const tk::Widget holder(call({"winfo", "parent", page.text()}).str());
    call({"pack", "forget", page.text()});
    auto width_of_first = [&](const std::string& kind, const char* option) {
        for (const auto& f : page.fluid())
            if (f.kind == kind) return call({f.widget, "cget", option}).as_int();
        return -1LL;
    };
    // The reading page at `width` px, once its layout and reflow have run.
    auto place_at = [&](int width) {
        call({"place", page.text(), "-x", 0, "-y", 0, "-width", width, "-height", 500});
        EXPECT_TRUE(test_support::wait_until(*interp, "the reading page at " + std::to_string(width) + " px",
                                             [&] { return call({"winfo", "width", page.text()}).as_int() == width; }));
        interp->update();
    };
    place_at(275);
    ASSERT_EQ(call({"winfo", "width", page.text()}).as_int(), 275);
    // Too narrow: the widgets keep the widths they had.
    const long long callout_before = width_of_first("callout", "-width");
    place_at(276);
    EXPECT_EQ(width_of_first("callout", "-width"), 160);
    EXPECT_EQ(width_of_first("bar", "-width"), 200);
    EXPECT_EQ(width_of_first("label", "-wraplength"), 150);
    EXPECT_EQ(width_of_first("figure", "-width"), 140);
    EXPECT_NE(callout_before, 160);
    // A wide page: figures at most 720 px, and only redrawn past 4 px.
    place_at(900);
    EXPECT_EQ(width_of_first("figure", "-width"), 720);
    place_at(760);  // target 624
    EXPECT_EQ(width_of_first("figure", "-width"), 624);
    place_at(764);  // target 628
    EXPECT_EQ(width_of_first("figure", "-width"), 624);
    place_at(766);  // target 630
    EXPECT_EQ(width_of_first("figure", "-width"), 630);
    // A destroyed widget is skipped; the rest are still fitted.
    call({"destroy", page.fluid().front().widget});
    place_at(500);
    EXPECT_NO_THROW(page.reflow());
    EXPECT_EQ(width_of_first("bar", "-width"), 424);
    (void)holder;
}

TEST_F(LearnPageTest, WheelOverACardScrollsThePage) {
    lp::LearnPage& page = open_learn();
    page.open("moment_distribution");
    ASSERT_TRUE(test_support::resize_window(*interp, tk::Widget("."), 1400, 600));
    // The text measures its lines in the background: wait until it knows
    // that the chapter is taller than its view.
    ASSERT_TRUE(test_support::wait_until(*interp, "the chapter to be measured taller than the page", [&] {
        return call({page.text(), "yview"}).as_doubles().at(1) < 1.0;
    }));
    tk::Widget card_label;
    for (const auto& f : page.fluid())
        if (f.kind == "label") {
            card_label = f.widget;
            break;
        }
    ASSERT_FALSE(card_label.is_root());
    auto top = [&] { return call({page.text(), "yview"}).as_doubles().at(0); };
    ASSERT_DOUBLE_EQ(top(), 0.0);
    call({"event", "generate", card_label, "<MouseWheel>", "-delta", -360});
    interp->update();
    const double after = top();
    EXPECT_GT(after, 0.0);
    // X11's wheel buttons scroll too; turning back returns to the top.
    call({"event", "generate", card_label, "<Button-5>"});
    interp->update();
    EXPECT_GT(top(), after);
    call({"event", "generate", card_label, "<MouseWheel>", "-delta", 1200});
    interp->update();
    EXPECT_DOUBLE_EQ(top(), 0.0);
    // A widget made inside a card after the chapter was drawn is not covered.
    const tk::Widget late = tk::Widget(call({"winfo", "parent", card_label}).str()).child("late");
    call({"label", late, "-text", "late"});
    EXPECT_EQ(call({"bindtags", late}).as_strings().size(), 4u);
}

TEST_F(LearnPageTest, BuiltIntoAFilledFrameWithNoChapterYet) {
    const tk::Widget frame(".learn_host");
    call({"frame", frame});
    call({"pack", frame, "-fill", "both", "-expand", 1});
    call({"label", frame.child("leftover"), "-text", "x"});
    lp::LearnPage page(*interp, frame);
    EXPECT_EQ(call({"winfo", "children", frame}).as_strings(),
              (std::vector<std::string>{".learn_host.header", ".learn_host.body"}));
    EXPECT_TRUE(page.current().empty());
    EXPECT_EQ(cget(page.prev_button(), "-text"), "");
    EXPECT_EQ(cget(page.prev_button(), "-state"), "normal");
    // Before any chapter both directions open the first.
    page.step(-1);
    EXPECT_EQ(page.current(), "welcome");
    EXPECT_EQ(page.fluid().front().kind, "cell:2");  // the welcome table, before any reflow
    EXPECT_EQ(call({page.fluid().front().widget, "cget", "-wraplength"}).as_int(), 0);
}

TEST_F(LearnPageTest, StepNumbersAndExampleTags) {
    lp::LearnPage& page = open_learn();
    page.open("direct_stiffness");
    const auto ranges = call({page.text(), "tag", "ranges", "stepno"}).as_strings();
    std::vector<std::string> numbers;
    for (std::size_t i = 0; i + 1 < ranges.size(); i += 2)
        numbers.push_back(call({page.text(), "get", ranges[i], ranges[i + 1]}).str());
    ASSERT_GE(numbers.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(numbers.begin(), numbers.begin() + 5),
              (std::vector<std::string>{"1.  ", "2.  ", "3.  ", "4.  ", "1.  "}));
    // A step inside the example carries the example's box and its own indent.
    const auto tags = call({page.text(), "tag", "names", ranges[8]}).as_strings();
    for (const char* tag : {"step", "stepno", "example", "exstep"})
        EXPECT_NE(std::find(tags.begin(), tags.end(), tag), tags.end()) << tag;
    const auto top = call({page.text(), "tag", "names", ranges[0]}).as_strings();
    EXPECT_EQ(std::find(top.begin(), top.end(), "example"), top.end());
    // The example bar's own line is not shaded.
    for (const std::string& name : call({page.text(), "window", "names"}).as_strings()) {
        if (name.find("example") == std::string::npos) continue;
        const auto bar_tags = call({page.text(), "tag", "names", tk::Widget(name)}).as_strings();
        EXPECT_EQ(bar_tags, (std::vector<std::string>{"block"}));
    }
}

TEST_F(LearnPageTest, Screenshots) {
    if (test_support::shot_dir() == nullptr) GTEST_SKIP() << "QUORVANE_SHOT_DIR not set";
    lp::LearnPage& page = open_learn();
    test_support::screenshot(*interp, "learn-contents", 300);
    type(page, {"c", "a", "r", "r", "y", "minus", "o", "v", "e", "r"});
    call({page.tree(), "selection", "set", tk::Obj::list({"moment_distribution"})});
    pump_until(*interp, [&] { return page.current() == "moment_distribution"; });
    test_support::screenshot(*interp, "learn-moment-distribution", 300);
    call({page.text(), "yview", "moveto", 0.45});
    test_support::screenshot(*interp, "learn-moment-distribution-example", 300);
    clear_search(page);
    // One chapter per book part, scrolled to its first table or sketch.
    for (const auto& part : learn::parts()) {
        const std::string id = part.sections.back().id;
        page.open(id);
        test_support::screenshot(*interp, "learn-" + id, 300);
    }
    // Sketches: a truss, a frame with wind loads.
    for (const char* id : {"method_of_joints", "nscp_wind", "portal_method"}) {
        page.open(id);
        for (const auto& f : page.fluid())
            if (f.kind == "figure") {
                pump_for(*interp, 100);
                call({page.text(), "see", f.widget});
                break;
            }
        test_support::screenshot(*interp, std::string("learn-sketch-") + id, 300);
    }
    // Equations, a table and a sketch on one page.
    page.open("slope_deflection");
    test_support::screenshot(*interp, "learn-slope-deflection", 300);
    call({page.text(), "yview", "moveto", 0.25});
    test_support::screenshot(*interp, "learn-slope-deflection-table-sketch", 300);
    page.open("nscp_combinations");
    call({page.text(), "yview", "moveto", 0.3});
    test_support::screenshot(*interp, "learn-nscp-combinations-table", 300);
}

}  // namespace
