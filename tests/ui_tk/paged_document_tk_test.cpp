// The paged document of the older "Detailed Solution" window on a display:
// sheets and formats, placement and page breaks, finishing, wheel
// navigation by generated events, the reading zoom from natural values, and
// the document's lifetime.  With $QUORVANE_SHOT_DIR set, screenshots of a
// 40-page document at 100 % and 180 %.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "core/numtext.hpp"
#include "support/gui.hpp"
#include "ui_tk/paged_document_tk.hpp"

namespace {

namespace tk = platform::tk;
using ui_tk::paged::Pady;
using ui_tk::paged::PagedSolutionDocument;

class PagedDocument : public ::testing::Test {
protected:
    void SetUp() override {
        tk.call({"wm", "geometry", ".", "1000x800+0+0"});
        tk.call({"wm", "deiconify", "."});
        holder = tk.unique_child(tk.root(), "holder");
        tk.call({"frame", holder});
        tk.call({"pack", holder, "-fill", "both", "-expand", 1});
    }
    void TearDown() override {
        for (const auto& c : tk.call({"winfo", "children", "."}).as_strings()) tk.call({"destroy", c});
    }

    PagedSolutionDocument& make(std::string title = "Detailed Solution") {
        PagedSolutionDocument& d = PagedSolutionDocument::create(tk, holder, std::move(title));
        d.pack();
        tk.update();
        return d;
    }
    // A plain frame of the given size made on the current sheet.
    tk::Widget block(PagedSolutionDocument& d, int w, int h) {
        const tk::Widget f = tk.unique_child(d.content_parent(), "fig");
        tk.call({"frame", f, "-width", w, "-height", h, "-background", "#e0f2fe"});
        return f;
    }
    // Advances the writing position of an empty sheet to `y` with one block.
    void fill_to(PagedSolutionDocument& d, int y) { d.window_create("end", block(d, 100, y)); }

    std::map<std::string, std::string> place(const tk::Widget& w) {
        std::map<std::string, std::string> out;
        const auto info = tk.call({"place", "info", w}).as_strings();
        for (std::size_t i = 0; i + 1 < info.size(); i += 2) out[info[i]] = info[i + 1];
        return out;
    }
    long long cget(const tk::Widget& w, const char* option) { return tk.call({w, "cget", option}).as_int(); }
    // The size the widget's font description states (points, or negative
    // pixels).
    long long font_size(const tk::Widget& w) {
        const auto words = tk.call({w, "cget", "-font"}).as_strings();
        if (!words.empty() && words[0].rfind('-', 0) == 0) {
            for (std::size_t i = 0; i + 1 < words.size(); i += 2) {
                if (words[i] == "-size") return *core::num::parse_integer(words[i + 1]);
            }
        }
        return *core::num::parse_integer(words.at(1));
    }
    std::vector<std::string> labels_of(const tk::Widget& content) {
        std::vector<std::string> out;
        for (const auto& c : tk.call({"winfo", "children", content}).as_strings()) {
            if (tk.call({"winfo", "class", tk::Widget(c)}).str() == "Label") out.push_back(c);
        }
        return out;
    }
    double first_view(const PagedSolutionDocument& d, const char* axis) {
        return tk.call({d.canvas(), axis}).as_doubles().at(0);
    }
    // Scrolls sideways so that sheet `i` starts 40 px from the viewport's
    // left edge (for the screenshots of a column wider than the viewport).
    void show_sheet(const PagedSolutionDocument& d, std::size_t i) {
        tk.update();
        const auto region = tk.call({d.canvas(), "cget", "-scrollregion"}).as_doubles();
        const double x = stack_x(d) + tk.call({"winfo", "x", d.pages()[i].page}).as_double() - 40.0;
        tk.call({d.canvas(), "xview", "moveto", (x - region[0]) / (region[2] - region[0])});
        tk.update();
    }
    double stack_x(const PagedSolutionDocument& d) {
        const auto item = tk.call({d.canvas(), "find", "all"}).as_strings().at(0);
        return tk.call({d.canvas(), "coords", item}).as_doubles().at(0);
    }

    tk::Interp tk;
    tk::Widget holder;
};

// ---------------------------------------------------------------------------
// Sheets and formats

TEST_F(PagedDocument, NewDocumentHasOneLetterSheetWithItsFooter) {
    PagedSolutionDocument& d = make();
    ASSERT_EQ(d.page_count(), 1);
    const auto& p = d.pages().front();
    EXPECT_EQ(cget(p.page, "-width"), 816);
    EXPECT_EQ(cget(p.page, "-height"), 1056);
    EXPECT_EQ(tk.call({"winfo", "reqwidth", p.page}).as_int(), 816);
    EXPECT_FALSE(tk.call({"pack", "propagate", p.page}).as_bool());
    EXPECT_EQ(place(p.content), (std::map<std::string, std::string>{{"-x", "96"},
                                                                    {"-y", "96"},
                                                                    {"-width", "624"},
                                                                    {"-height", "816"},
                                                                    {"-relx", "0"},
                                                                    {"-rely", "0"},
                                                                    {"-relwidth", ""},
                                                                    {"-relheight", ""},
                                                                    {"-anchor", "nw"},
                                                                    {"-bordermode", "inside"},
                                                                    {"-in", p.page.path()}}));
    EXPECT_EQ(place(p.page.child("rule"))["-y"], "988");
    EXPECT_EQ(place(p.page.child("rule"))["-width"], "624");
    EXPECT_EQ(place(p.page.child("product"))["-y"], "1001");
    EXPECT_EQ(tk.call({p.page.child("product"), "cget", "-text"}).str(), "Quorvane \xE2\x80\x93 Detailed Solution");
    EXPECT_EQ(tk.call({p.page.child("title"), "cget", "-text"}).str(), "Detailed Solution");
    EXPECT_EQ(place(p.page.child("title"))["-x"], "408");
    EXPECT_EQ(place(p.page.child("title"))["-anchor"], "n");
    EXPECT_EQ(place(p.number)["-x"], "720");
    EXPECT_EQ(place(p.number)["-anchor"], "ne");
    EXPECT_EQ(d.page_label_text(1), "Page 1 of 1");
    EXPECT_EQ(d.content_width(), 624);
    EXPECT_EQ(d.y(), 0);
    EXPECT_EQ(d.zoom_factor(), 1.0);
    EXPECT_FALSE(d.navigation_enabled());
    EXPECT_EQ(d.navigation_tag().rfind("DetailedDocumentNavigation", 0), 0U);
}

TEST_F(PagedDocument, BlocksThatDoNotFitBeginTheNextSheet) {
    struct Case {
        int y;
        int height;
        bool heading;  // keep-with-next
        int pages;
    };
    // A heading's slot is 35 px; keep-with-next asks 32 px more.
    for (const Case c :
         {Case{700, 116, false, 1}, Case{700, 117, false, 2}, Case{749, 0, true, 1}, Case{750, 0, true, 2}}) {
        PagedSolutionDocument& d = make();
        fill_to(d, c.y);
        ASSERT_EQ(d.y(), c.y);
        if (c.heading) {
            d.insert("end", "Heading", "heading");
        } else {
            d.ensure_space(c.height);
        }
        EXPECT_EQ(d.page_count(), c.pages) << "y " << c.y << " height " << c.height;
        tk.call({"destroy", d.canvas()});
    }
}

TEST_F(PagedDocument, ABlockTallerThanASheetStaysOnAnEmptyOneAndTheNextBlockMovesOn) {
    PagedSolutionDocument& d = make();
    d.ensure_space(2000);
    const tk::Widget tall = block(d, 200, 2000);
    d.window_create("end", tall);
    EXPECT_EQ(d.page_count(), 1);
    EXPECT_EQ(d.y(), 2000);
    d.insert("end", "after", "body");
    EXPECT_EQ(d.page_count(), 2);
    EXPECT_EQ(d.y(), 20);
}

// The writer reserved too little: the figure already made on this sheet
// stays on it (overrunning) and the next block begins the next sheet.
TEST_F(PagedDocument, AFigureMadeOnTheCurrentSheetStaysThereWhenItOverruns) {
    PagedSolutionDocument& d = make();
    fill_to(d, 700);
    d.ensure_space(50);
    const tk::Widget fig = block(d, 300, 200);
    d.window_create("end", fig);
    EXPECT_EQ(d.page_count(), 1);
    EXPECT_EQ(place(fig)["-y"], "700");
    EXPECT_EQ(tk.call({"winfo", "manager", fig}).str(), "place");
    EXPECT_EQ(d.y(), 900);
    d.insert("end", "\n");  // an empty line never begins a sheet
    EXPECT_EQ(d.page_count(), 1);
    d.insert("end", "next");
    EXPECT_EQ(d.page_count(), 2);
}

TEST_F(PagedDocument, ExplicitBreaksAndFormatSwitches) {
    PagedSolutionDocument& d = make();
    d.start_matrix_page(40);  // empty Letter sheet: nothing changes
    EXPECT_EQ(d.page_count(), 1);
    EXPECT_EQ(d.content_width(), 624);
    d.insert("end", "text");
    d.start_page();
    d.start_page();
    EXPECT_EQ(d.page_count(), 2);
    d.insert("end", "text");
    d.start_matrix_page(36);
    EXPECT_EQ(d.page_count(), 3);
    EXPECT_EQ(cget(d.pages()[2].page, "-width"), 1584);
    EXPECT_EQ(cget(d.pages()[2].page, "-height"), 1123);
    EXPECT_EQ(place(d.pages()[2].content)["-width"], "1440");
    EXPECT_EQ(place(d.pages()[2].content)["-height"], "931");
    EXPECT_EQ(d.content_width(), 1440);
    d.start_portrait_page();  // still empty: stays A3
    EXPECT_EQ(d.page_count(), 3);
    d.insert("end", "matrix");
    d.start_matrix_page(37);
    EXPECT_EQ(cget(d.pages()[3].page, "-width"), 2245);
    EXPECT_EQ(cget(d.pages()[3].page, "-height"), 1587);
    EXPECT_EQ(place(d.pages()[3].content)["-width"], "2077");
    EXPECT_EQ(place(d.pages()[3].content)["-height"], "1371");
    EXPECT_EQ(place(d.pages()[3].page.child("rule"))["-y"], "1519");
    EXPECT_EQ(place(d.pages()[3].number)["-y"], "1532");
    EXPECT_EQ(PagedSolutionDocument::PAGE_WIDTH, 816);
    EXPECT_EQ(PagedSolutionDocument::MARGIN, 96);
    EXPECT_EQ(PagedSolutionDocument::CONTENT_HEIGHT, 816);
    d.insert("end", "wide");
    d.start_portrait_page();
    EXPECT_EQ(d.page_count(), 5);
    EXPECT_EQ(cget(d.pages()[4].page, "-width"), 816);
    // The earlier sheets keep their own formats.
    EXPECT_EQ(cget(d.pages()[0].page, "-width"), 816);
    EXPECT_EQ(cget(d.pages()[2].page, "-width"), 1584);
}

TEST_F(PagedDocument, TheColumnIsCentredInAWideViewportAndAtTwelveInANarrowOne) {
    PagedSolutionDocument& d = PagedSolutionDocument::create(tk, holder);
    tk.call({"place", d.canvas(), "-x", 0, "-y", 0, "-width", 900, "-height", 500});
    tk.update();
    EXPECT_EQ(stack_x(d), 42.0);
    tk.call({"place", d.canvas(), "-width", 500});
    tk.update();
    EXPECT_EQ(stack_x(d), 12.0);
    const auto region = tk.call({d.canvas(), "cget", "-scrollregion"}).as_ints();
    ASSERT_EQ(region.size(), 4U);
    EXPECT_EQ(region[0], 12);
    EXPECT_EQ(region[1], 14);
}

// ---------------------------------------------------------------------------
// Placement and finishing

TEST_F(PagedDocument, TextLinesBecomeLabelsInSlotsFromTheirEstimate) {
    PagedSolutionDocument& d = make("Analysis Result");
    d.insert("end", "CONCLUSION\n", "heading");
    EXPECT_EQ(d.y(), 45);  // 35 for the line, 10 for the empty last piece
    auto labels = labels_of(d.content_parent());
    ASSERT_EQ(labels.size(), 1U);
    const tk::Widget heading(labels[0]);
    EXPECT_EQ(place(heading)["-x"], "0");
    EXPECT_EQ(place(heading)["-y"], "0");
    EXPECT_EQ(place(heading)["-width"], "624");
    EXPECT_EQ(place(heading)["-height"], "");
    EXPECT_EQ(cget(heading, "-wraplength"), 624);
    EXPECT_EQ(tk.call({heading, "cget", "-font"}).as_strings(),
              (std::vector<std::string>{"Times New Roman", "14", "bold"}));
    EXPECT_EQ(tk.call({heading, "cget", "-foreground"}).str(), "#0f172a");
    EXPECT_EQ(tk.call({heading, "cget", "-anchor"}).str(), "w");
    EXPECT_EQ(tk.call({heading, "cget", "-justify"}).str(), "left");

    d.insert("end", std::string(73, 'a'));
    EXPECT_EQ(d.y(), 45 + 20);
    d.insert("end", std::string(74, 'b'));
    EXPECT_EQ(d.y(), 65 + 38);
    // 73 characters, not bytes: "·" is two bytes.
    std::string dots;
    for (int i = 0; i < 73; ++i) dots += "\xC2\xB7";
    d.insert("end", dots);
    EXPECT_EQ(d.y(), 103 + 20);
    d.insert("end", "caption text", "caption");
    labels = labels_of(d.content_parent());
    const tk::Widget caption(labels.back());
    EXPECT_EQ(tk.call({caption, "cget", "-foreground"}).str(), "#1e293b");
    EXPECT_EQ(place(caption)["-y"], "123");
    EXPECT_EQ(d.y(), 143);
    d.insert("end", "   ");  // a line of spaces is not empty
    EXPECT_EQ(labels_of(d.content_parent()).size(), labels.size() + 1);
    EXPECT_EQ(d.y(), 163);
    d.insert("end", "");  // empty text: the gap alone, no label
    EXPECT_EQ(d.y(), 170);
    d.insert("end", "a\n\nb", "document_title");
    EXPECT_EQ(d.y(), 170 + 39 + 11 + 39);
    EXPECT_EQ(labels_of(d.content_parent()).size(), labels.size() + 3);
}

TEST_F(PagedDocument, EmbeddedWidgetsAreCentredWithTheirSpacing) {
    struct Case {
        Pady pady;
        int width;
        const char* x;
        const char* y;
        int advance;
    };
    const Case cases[] = {
        {Pady{4, 10}, 300, "162", "4", 80 + 14}, {Pady{4, 10, 2}, 300, "162", "0", 80},
        {Pady(6), 700, "0", "6", 80 + 12},       {Pady(), 624, "0", "0", 80},
        {Pady::of({1, 2}), 1, "311", "1", 83},
    };
    for (const Case& c : cases) {
        PagedSolutionDocument& d = make();
        const tk::Widget f = block(d, c.width, 80);
        d.window_create("end", f, c.pady);
        EXPECT_EQ(place(f)["-x"], c.x) << c.width;
        EXPECT_EQ(place(f)["-y"], c.y) << c.width;
        EXPECT_EQ(place(f)["-width"], "");
        EXPECT_EQ(d.y(), c.advance) << c.width;
        tk.call({"destroy", d.canvas()});
    }
}

TEST_F(PagedDocument, FinalizeDropsAnEmptyLastSheetAndNumbersTheRest) {
    PagedSolutionDocument& d = make();
    d.finalize();
    EXPECT_EQ(d.page_count(), 1);
    EXPECT_EQ(d.page_label_text(1), "Page 1 of 1");

    d.insert("end", "one");
    d.start_page();
    d.insert("end", "two");
    d.start_page();
    d.start_page();
    EXPECT_EQ(d.page_count(), 3);
    EXPECT_EQ(d.page_label_text(3), "Page 3 of 3");
    const tk::Widget third = d.pages()[2].page;
    const std::size_t recorded = d.recorded_widgets();
    d.finalize();
    tk.update();
    // Content frame, rule and three footer labels of the dropped sheet.
    EXPECT_EQ(d.recorded_widgets(), recorded - 5);
    EXPECT_EQ(d.page_count(), 2);
    EXPECT_FALSE(tk.exists(third));
    EXPECT_EQ(d.page_label_text(1), "Page 1 of 2");
    EXPECT_EQ(d.page_label_text(2), "Page 2 of 2");
    d.finalize();  // again: harmless
    EXPECT_EQ(d.page_count(), 2);
}

TEST_F(PagedDocument, ALastSheetWithOnlyEmptyLinesStays) {
    PagedSolutionDocument& d = make();
    d.insert("end", "one");
    d.start_page();
    d.insert("end", "\n\n");
    d.finalize();
    EXPECT_EQ(d.page_count(), 2);
}

// ---------------------------------------------------------------------------
// Wheel navigation

TEST_F(PagedDocument, WheelModeFromTheModifierState) {
    for (int s : {4, 5, 12}) EXPECT_EQ(PagedSolutionDocument::wheel_mode(s), "zoom") << s;
    for (int s : {1, 9}) EXPECT_EQ(PagedSolutionDocument::wheel_mode(s), "horizontal") << s;
    for (int s : {0, 8, 2}) EXPECT_EQ(PagedSolutionDocument::wheel_mode(s), "vertical") << s;
    EXPECT_EQ(PagedSolutionDocument::wheel_mode(std::nullopt), "vertical");
}

TEST_F(PagedDocument, NavigationTagsEveryWidgetOnceAndEndsTheEvent) {
    PagedSolutionDocument& d = make();
    d.enable_navigation();
    d.insert("end", "written after enabling");
    const tk::Widget fig = block(d, 200, 100);
    int own_wheel = 0;
    auto own = tk.bind(fig, "<Button-4>", [&](const tk::Event&) { ++own_wheel; });
    d.window_create("end", fig);
    const std::string label = labels_of(d.content_parent()).front();
    EXPECT_EQ(tk.call({"bindtags", tk::Widget(label)}).as_strings().at(0), label);  // not tagged yet
    d.finalize();
    d.enable_navigation();
    for (const std::string& w : test_support::descendants(tk, d.stack().path())) {
        const auto tags = tk.call({"bindtags", tk::Widget(w)}).as_strings();
        EXPECT_EQ(tags.at(0), d.navigation_tag()) << w;
        EXPECT_EQ(std::count(tags.begin(), tags.end(), d.navigation_tag()), 1) << w;
    }
    EXPECT_EQ(tk.call({"bindtags", d.stack()}).as_strings().at(0), d.navigation_tag());
    EXPECT_NE(tk.call({"bindtags", d.canvas()}).as_strings().at(0), d.navigation_tag());
    tk.call({"event", "generate", fig, "<Button-4>"});
    tk.update();
    EXPECT_EQ(own_wheel, 0);  // the document's tag ended the event
}

TEST_F(PagedDocument, WheelScrollsByThreeUnitsAndControlZooms) {
    PagedSolutionDocument& d = make();
    for (int i = 0; i < 6; ++i) {
        d.insert("end", "Line " + core::num::integer(i));
        d.start_page();
    }
    d.finalize();
    d.enable_navigation();
    tk.update();
    const tk::Widget target(labels_of(d.pages()[0].content).front());
    auto scrolled = [&](const char* axis, auto gen) {
        tk.call({d.canvas(), "yview", "moveto", 0.5});
        tk.call({d.canvas(), "xview", "moveto", 0.0});
        tk.update();
        const double before = first_view(d, axis);
        gen();
        tk.update();
        return first_view(d, axis) - before;
    };
    // Button 4 (away from the user) moves up, button 5 down, by 3 units
    // (one tenth of the visible height each).
    const double height = tk.call({"winfo", "height", d.canvas()}).as_double();
    const auto region = tk.call({d.canvas(), "cget", "-scrollregion"}).as_doubles();
    const double unit = 0.1 * height / (region[3] - region[1]);
    const double up = scrolled("yview", [&] { tk.call({"event", "generate", target, "<Button-4>"}); });
    EXPECT_NEAR(up, -3 * unit, 0.2 * unit);
    const double down = scrolled("yview", [&] { tk.call({"event", "generate", target, "<Button-5>"}); });
    EXPECT_NEAR(down, 3 * unit, 0.2 * unit);
    // The handler's delta rules.
    auto by_delta = [&](int delta, int button) {
        return scrolled("yview", [&] {
            tk::Event e;
            e.delta = delta;
            e.button = button;
            d.on_navigation_wheel(e);
        });
    };
    EXPECT_LT(by_delta(120, 0), 0);
    EXPECT_GT(by_delta(-120, 0), 0);
    EXPECT_LT(by_delta(30, 0), 0);
    EXPECT_GT(by_delta(0, 0), 0);
    EXPECT_NEAR(by_delta(30, 0), by_delta(120, 0), 1e-9);

    // Shift scrolls sideways: make the viewport narrower than a sheet.
    tk.call({"wm", "geometry", ".", "500x800"});
    tk.update();
    tk.call({d.canvas(), "xview", "moveto", 0.2});
    tk.update();
    const double x0 = first_view(d, "xview");
    tk.call({"event", "generate", target, "<Button-5>", "-state", 1});
    tk.update();
    EXPECT_GT(first_view(d, "xview"), x0);

    // Control zooms, Control+Shift too.
    tk.call({"event", "generate", target, "<Button-4>", "-state", 4});
    tk.update();
    EXPECT_NEAR(d.zoom_factor(), 1.1, 1e-12);
    tk.call({"event", "generate", target, "<Button-5>", "-state", 5});
    tk.update();
    EXPECT_NEAR(d.zoom_factor(), 1.0, 1e-12);
    tk.call({"event", "generate", target, "<MouseWheel>", "-delta", 120, "-state", 4});
    tk.update();
    EXPECT_NEAR(d.zoom_factor(), 1.1, 1e-12);
}

// ---------------------------------------------------------------------------
// Reading zoom

TEST_F(PagedDocument, ZoomIsClampedAndReportedOnlyWhenItChanges) {
    PagedSolutionDocument& d = make();
    std::vector<double> heard;
    d.set_zoom_callback([&](double f) { heard.push_back(f); });
    EXPECT_EQ(heard, std::vector<double>{1.0});
    d.reset_zoom();
    d.set_zoom(1.0000005);
    EXPECT_EQ(heard.size(), 1U);
    d.set_zoom(5);
    EXPECT_EQ(d.zoom_factor(), 1.8);
    d.zoom_by(1);
    d.set_zoom(0.1);
    EXPECT_EQ(d.zoom_factor(), 0.65);
    d.zoom_by(-1);
    d.zoom_by(0);
    EXPECT_EQ(heard, (std::vector<double>{1.0, 1.8, 0.65}));
    d.reset_zoom();
    EXPECT_EQ(d.zoom_factor(), 1.0);
    d.zoom_by(0);  // out by 1/1.1
    EXPECT_NEAR(d.zoom_factor(), 0.9090909090909091, 1e-15);
    d.set_zoom_callback(nullptr);
    d.zoom_by(1);
    EXPECT_EQ(heard.size(), 5U);
}

TEST_F(PagedDocument, ZoomStepsCompoundOnTheCurrentFactor) {
    PagedSolutionDocument& d = make();
    std::vector<double> in;
    for (int i = 0; i < 8; ++i) {
        d.zoom_by(1);
        in.push_back(d.zoom_factor());
    }
    const double expect_in[] = {1.1, 1.21, 1.331, 1.4641, 1.61051, 1.771561, 1.8, 1.8};
    for (std::size_t i = 0; i < in.size(); ++i) EXPECT_NEAR(in[i], expect_in[i], 1e-9) << i;
    d.zoom_by(-1);
    EXPECT_NEAR(d.zoom_factor(), 1.6363636363636365, 1e-12);
    d.zoom_by(-1);
    EXPECT_NEAR(d.zoom_factor(), 1.4876033057851239, 1e-12);
    d.reset_zoom();
    const double expect_out[] = {0.9090909090909091, 0.8264462809917354, 0.7513148009015777, 0.6830134553650705, 0.65};
    for (double e : expect_out) {
        d.zoom_by(-1);
        EXPECT_NEAR(d.zoom_factor(), e, 1e-12);
    }
}

TEST_F(PagedDocument, SheetsScaleFromTheirOwnFormatWithHalfEvenRounding) {
    PagedSolutionDocument& d = make();
    d.insert("end", "letter");
    d.start_landscape_page();
    d.insert("end", "a3");
    d.start_matrix_page(50);
    d.insert("end", "a2");
    struct Case {
        double zoom;
        std::size_t page;
        long long w, h, cw, ch;
    };
    const Case cases[] = {
        {1.8, 0, 1469, 1901, 1123, 1469}, {0.65, 0, 530, 686, 406, 530},
        {1.5, 0, 1224, 1584, 936, 1224},  {1.5, 1, 2376, 1684, 2160, 1396},  // 1684.5 gives 1684
        {1.5, 2, 3368, 2380, 3116, 2056},                                    // 3367.5 gives 3368, 2380.5 gives 2380
    };
    for (const Case& c : cases) {
        d.set_zoom(c.zoom);
        const auto& p = d.pages()[c.page];
        EXPECT_EQ(cget(p.page, "-width"), c.w) << c.zoom << " page " << c.page;
        EXPECT_EQ(cget(p.page, "-height"), c.h) << c.zoom << " page " << c.page;
        EXPECT_EQ(cget(p.content, "-width"), c.cw) << c.zoom << " page " << c.page;
        EXPECT_EQ(cget(p.content, "-height"), c.ch) << c.zoom << " page " << c.page;
        EXPECT_EQ(place(p.content)["-width"], core::num::integer(c.cw));
    }
    // The footer rule: height from its requested size, width from its place.
    d.set_zoom(1.8);
    const tk::Widget rule = d.pages()[0].page.child("rule");
    EXPECT_EQ(cget(rule, "-height"), 2);
    EXPECT_EQ(place(rule)["-width"], "1123");
    d.set_zoom(0.65);
    EXPECT_EQ(cget(rule, "-height"), 1);
    EXPECT_EQ(place(rule)["-width"], "406");
}

TEST_F(PagedDocument, PlacedWidgetsFontsAndWrapLengthsScaleFromNaturalValues) {
    PagedSolutionDocument& d = make();
    fill_to(d, 300);
    d.insert("end", "A line of body text");
    const tk::Widget line(labels_of(d.content_parent()).back());
    const tk::Widget footer = d.pages()[0].page.child("product");
    const tk::Widget free_width = tk.unique_child(d.content_parent(), "free");
    tk.call({"label", free_width, "-text", "natural width", "-font", tk::Obj::list({"Helvetica", -12})});
    tk.call({"place", free_width, "-x", 10, "-y", 500});
    const tk::Widget small = tk.unique_child(d.content_parent(), "small");
    tk.call({"label", small, "-text", "8 pt", "-font", tk::Obj::list({"Helvetica", 8})});
    tk.call({"place", small, "-x", 0, "-y", 600});
    const long long natural_width = tk.call({"winfo", "reqwidth", free_width}).as_int();

    d.set_zoom(1.5);
    EXPECT_EQ(place(line)["-x"], "0");
    EXPECT_EQ(place(line)["-y"], "450");
    EXPECT_EQ(place(line)["-width"], "936");
    EXPECT_EQ(cget(line, "-wraplength"), 936);
    EXPECT_EQ(font_size(line), 18);
    EXPECT_EQ(place(footer)["-x"], "144");
    EXPECT_EQ(place(footer)["-y"], "1502");  // 1501.5
    EXPECT_EQ(font_size(footer), 15);
    EXPECT_EQ(font_size(free_width), -18);  // a pixel size stays one
    EXPECT_EQ(place(free_width)["-width"], "");
    EXPECT_EQ(place(free_width)["-x"], "15");

    d.set_zoom(0.65);
    EXPECT_EQ(place(line)["-y"], "195");
    EXPECT_EQ(place(line)["-width"], "406");
    EXPECT_EQ(cget(line, "-wraplength"), 406);
    EXPECT_EQ(font_size(line), 8);
    EXPECT_EQ(place(footer)["-x"], "62");
    EXPECT_EQ(place(footer)["-y"], "651");
    EXPECT_EQ(font_size(footer), 6);  // 6.5 gives 6
    EXPECT_EQ(font_size(small), 6);   // 5.2 gives 5, raised to 6

    // No drift: back at 1.0 every value is natural again.
    d.set_zoom(1.8);
    d.reset_zoom();
    EXPECT_EQ(place(line)["-y"], "300");
    EXPECT_EQ(place(line)["-width"], "624");
    EXPECT_EQ(cget(line, "-wraplength"), 624);
    EXPECT_EQ(font_size(line), 12);
    EXPECT_EQ(place(footer)["-x"], "96");
    EXPECT_EQ(place(footer)["-y"], "1001");
    EXPECT_EQ(font_size(footer), 10);
    EXPECT_EQ(font_size(small), 8);
    tk.update();
    EXPECT_EQ(tk.call({"winfo", "reqwidth", free_width}).as_int(), natural_width);
}

TEST_F(PagedDocument, WidgetsPlacedWhileZoomedScaleFromTheNextChange) {
    PagedSolutionDocument& d = make();
    d.set_zoom(1.5);
    const tk::Widget fig = tk.unique_child(d.content_parent(), "plot");
    tk.call({"canvas", fig, "-width", 200, "-height", 100, "-highlightthickness", 0});
    d.window_create("end", fig, Pady{20, 0});
    tk.update();
    EXPECT_EQ(place(fig)["-x"], "212");
    EXPECT_EQ(place(fig)["-y"], "20");
    EXPECT_EQ(tk.call({"winfo", "reqwidth", fig}).as_int(), 200);
    d.zoom_by(1);                        // 1.65 from the natural values
    EXPECT_EQ(place(fig)["-x"], "350");  // 349.8
    EXPECT_EQ(place(fig)["-y"], "33");
    EXPECT_EQ(cget(fig, "-width"), 330);
    EXPECT_EQ(cget(fig, "-height"), 165);

    // A sheet made while zoomed is at that zoom from the start.
    d.set_zoom(1.5);
    d.start_page();
    const auto& p = d.pages().back();
    EXPECT_EQ(cget(p.page, "-width"), 1224);
    EXPECT_EQ(cget(p.page, "-height"), 1584);
    EXPECT_EQ(cget(p.content, "-width"), 936);
    EXPECT_EQ(place(p.content)["-y"], "144");
    d.reset_zoom();
    EXPECT_EQ(cget(p.content, "-width"), 624);
    EXPECT_EQ(place(p.content)["-y"], "96");
}

TEST_F(PagedDocument, TheDocumentIsFreedWithItsWidgetsAndItsBindingsFindNothing) {
    PagedSolutionDocument& a = make("A");
    PagedSolutionDocument& b = make("B");
    EXPECT_NE(a.navigation_tag(), b.navigation_tag());
    a.enable_navigation();
    b.enable_navigation();
    const long na = *core::num::parse_integer(a.navigation_tag().substr(26));
    const long nb = *core::num::parse_integer(b.navigation_tag().substr(26));
    EXPECT_EQ(PagedSolutionDocument::find(na), &a);
    const tk::Widget a_canvas = a.canvas();
    tk.call({"destroy", a_canvas});
    tk.update();
    EXPECT_EQ(PagedSolutionDocument::find(na), nullptr);
    EXPECT_EQ(PagedSolutionDocument::find(nb), &b);
    b.zoom_by(1);
    b.insert("end", "still works");
    tk.call({"destroy", holder});
    tk.update();
    EXPECT_EQ(PagedSolutionDocument::find(nb), nullptr);
}

// ---------------------------------------------------------------------------
// A long document

TEST_F(PagedDocument, FortyPagesZoomScrollAndPageNumbers) {
    PagedSolutionDocument& d = make("Simply supported beam, 6 m");
    std::string zoom_text;
    d.set_zoom_callback([&](double f) {
        zoom_text = core::num::integer(static_cast<long long>(ui_tk::paged::zoom_round(f * 100))) + "%";
    });
    d.enable_navigation();
    d.insert("end", "Simply supported beam\n", "document_title");
    d.insert("end", "Older worked solution, written on fixed sheets\n", "subtitle");
    int section = 0;
    while (d.page_count() < 40 || d.y() < 400) {
        ++section;
        d.insert("end", core::num::integer(section) + ". Section " + core::num::integer(section), "heading");
        d.insert("end",
                 "The beam carries 10 kN/m over 6 m; each support takes wL/2 = 30 kN and the largest "
                 "moment is wL\xC2\xB2/8 = 45 kN\xC2\xB7m at midspan.");
        d.insert("end", "M(x) = 30 x \xE2\x88\x92 5 x\xC2\xB2", "formula");
        if (section % 3 == 0) {
            d.ensure_space(180);
            const tk::Widget fig = tk.unique_child(d.content_parent(), "fig");
            tk.call({"canvas", fig, "-width", 420, "-height", 160, "-background", "#f8fafc", "-highlightthickness", 0});
            tk.call({fig, "create", "line", 20, 20, 400, 20, "-width", 3});
            tk.call({fig, "create", "line", 20, 20, 210, 140, 400, 20, "-smooth", 1, "-fill", "#2563eb", "-width", 2});
            d.window_create("end", fig, Pady{6, 12});
        }
        if (section % 17 == 0) {
            d.start_matrix_page(12);
            d.insert("end", "Stiffness matrix on a landscape sheet", "subheading");
            d.start_portrait_page();
        }
        ASSERT_LT(section, 2000);
    }
    d.start_page();  // an empty last sheet, dropped by finalize
    const int before = d.page_count();
    d.finalize();
    ASSERT_EQ(d.page_count(), before - 1);
    const int n = d.page_count();
    EXPECT_GE(n, 40);
    for (int i = 1; i <= n; ++i) {
        EXPECT_EQ(d.page_label_text(i), "Page " + core::num::integer(i) + " of " + core::num::integer(n));
    }
    tk.update();
    EXPECT_EQ(zoom_text, "100%");
    EXPECT_EQ(d.visible_page(), 1);
    show_sheet(d, 0);
    test_support::screenshot(tk, "paged_document_100", 200);

    // The wheel over a label moves down through the sheets.
    const tk::Widget target(labels_of(d.pages()[0].content).at(2));
    for (int i = 0; i < 30; ++i) tk.call({"event", "generate", target, "<Button-5>"});
    tk.update();
    EXPECT_GT(d.visible_page(), 1);
    const double y_before = first_view(d, "yview");

    // Control+wheel to the largest zoom keeps the same share of the document
    // at the top of the viewport.
    for (int i = 0; i < 8; ++i) tk.call({"event", "generate", d.stack(), "<Button-4>", "-state", 4});
    tk.update();
    EXPECT_EQ(d.zoom_factor(), 1.8);
    EXPECT_EQ(zoom_text, "180%");
    EXPECT_NEAR(first_view(d, "yview"), y_before, 0.002);
    EXPECT_EQ(cget(d.pages()[0].page, "-width"), 1469);
    show_sheet(d, static_cast<std::size_t>(d.visible_page() - 1));
    test_support::screenshot(tk, "paged_document_180", 200);

    d.set_zoom(0.65);
    EXPECT_EQ(zoom_text, "65%");
    EXPECT_EQ(cget(d.pages()[n - 1].page, "-height"), 686);
    tk.call({d.canvas(), "yview", "moveto", 1.0});
    tk.update();
    EXPECT_GE(d.visible_page(), n - 1);
}

}  // namespace
