// The code-load form: a notebook of pages with their own row numbers, the
// error line under it, errors that bring their page forward, key releases
// that clear the error (not the release of the Return that caused it) and
// the scrolling level table.
#include "ui_tk/code_load_dialog.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/errors.hpp"
#include "support/gui.hpp"

namespace tk = platform::tk;
using ui_tk::CodeLoadDialog;

namespace {

class Host : public ui_tk::DialogHost {
public:
    explicit Host(tk::Interp& interp) : interp_(interp) {}
    tk::Interp& interp() override { return interp_; }
    tk::Widget root_window() const override { return interp_.root(); }
    void center_dialog(const tk::Widget& window) override { ui_tk::centre_over(interp_, window, interp_.root()); }

private:
    tk::Interp& interp_;
};

class CodeLoadForm : public ::testing::Test {
protected:
    void SetUp() override {
        interp = std::make_unique<tk::Interp>("quorvane-test");
        interp->call({"wm", "geometry", ".", "900x700+20+20"});
        interp->update();
        host = std::make_unique<Host>(*interp);
    }
    void TearDown() override {
        host.reset();
        interp.reset();
    }
    CodeLoadDialog& make() {
        return CodeLoadDialog::open(*host, "Test Form", "Sub", {"Project", "Coefficients", "Levels"});
    }
    std::string cget(const tk::Widget& w, const char* option) { return interp->call({w, "cget", option}).str(); }
    std::string grid_info(const tk::Widget& w, const char* key) {
        const auto info = interp->call({"grid", "info", w}).as_strings();
        for (std::size_t i = 0; i + 1 < info.size(); i += 2) {
            if (info[i] == key) return info[i + 1];
        }
        return "";
    }
    std::string selected(const CodeLoadDialog& f) { return interp->call({f.book(), "select"}).str(); }
    std::string ring(const tk::Widget& e) { return cget(e, "-highlightbackground"); }
    void key(const tk::Widget& w, const char* sequence) {
        interp->call({"focus", "-force", w});
        interp->update();
        interp->call({"event", "generate", w, sequence});
        interp->update();
    }

    test_support::PrivateFolders folders;
    std::unique_ptr<tk::Interp> interp;
    std::unique_ptr<Host> host;
};

}  // namespace

// The notebook in body row 0, its pages in the given order with a fixed
// page area, each page numbering its rows from 0; a check box spans both
// columns; the error line lands in body row 1.
TEST_F(CodeLoadForm, PagesRowsAndTheErrorLine) {
    CodeLoadDialog& f = make();
    EXPECT_EQ(grid_info(f.book(), "-row"), "0");
    EXPECT_EQ(grid_info(f.book(), "-columnspan"), "3");
    EXPECT_EQ(cget(f.book(), "-width"), "550");
    EXPECT_EQ(cget(f.book(), "-height"), "335");
    std::vector<std::string> texts;
    for (const std::string& page : interp->call({f.book(), "tabs"}).as_strings()) {
        texts.push_back(interp->call({f.book(), "tab", tk::Widget(page), "-text"}).str());
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"Project", "Coefficients", "Levels"}));

    auto& a = f.var("");
    auto& b = f.var("right");
    auto& c = f.var(0);
    const tk::Widget e1 = f.field("Project", "Location", a);
    const tk::Widget box = f.choice("Project", "Direction", b, {"right", "left"});
    const tk::Widget check = f.checkbox("Project", "Dynamic", c);
    const tk::Widget e2 = f.field("Coefficients", "Ca", a, 12);
    EXPECT_EQ(grid_info(e1, "-row"), "0");
    EXPECT_EQ(grid_info(box, "-row"), "1");
    EXPECT_EQ(grid_info(check, "-row"), "2");
    EXPECT_EQ(grid_info(check, "-columnspan"), "2");
    EXPECT_EQ(grid_info(e2, "-row"), "0");  // its own page starts again at 0
    EXPECT_EQ(f.rows("Project"), 3);
    EXPECT_EQ(f.rows("Coefficients"), 1);
    EXPECT_EQ(cget(e1, "-width"), "20");
    EXPECT_EQ(cget(e2, "-width"), "12");
    EXPECT_EQ(grid_info(e1, "-sticky"), "ew");
    EXPECT_EQ(cget(box, "-state"), "readonly");
    EXPECT_EQ(f.entries(), (std::vector<tk::Widget>{e1, e2}));  // only entries take part in error marking

    // An unknown page: a lookup error before anything is made.
    const auto children = interp->call({"winfo", "children", f.tab("Project")}).as_strings().size();
    EXPECT_THROW(f.field("Nowhere", "x", a), core::KeyError);
    EXPECT_THROW(f.checkbox("Nowhere", "x", c), core::KeyError);
    EXPECT_EQ(interp->call({"winfo", "children", f.tab("Project")}).as_strings().size(), children);

    f.actions("Compute and Apply", [] {});
    const tk::Widget error_line = f.body().child("error");
    EXPECT_EQ(grid_info(error_line, "-row"), "1");
    ASSERT_TRUE(f.primary_button());
    EXPECT_EQ(cget(*f.primary_button(), "-text"), "Compute and Apply");
    f.show(e1);
    interp->update();
    EXPECT_EQ(interp->call({"focus"}).str(), e1.path());
    // The page area keeps its size whatever a page holds (three rows, none).
    for (const char* page : {"Project", "Levels"}) {
        interp->call({f.book(), "select", f.tab(page)});
        interp->update();
        EXPECT_EQ(interp->call({"winfo", "width", f.tab(page)}).as_int(), 550) << page;
        EXPECT_EQ(interp->call({"winfo", "height", f.tab(page)}).as_int(), 335) << page;
    }
}

// A page with more rows than 335 pixels hold makes the page area taller,
// so its last row is not cut off.
TEST_F(CodeLoadForm, TallPagesAreNotCutOff) {
    CodeLoadDialog& f = make();
    std::vector<tk::Widget> fields;
    for (int i = 0; i < 12; ++i) fields.push_back(f.field("Coefficients", "Row " + std::to_string(i), f.var("1")));
    f.actions("Go", [] {});
    f.show();
    interp->call({f.book(), "select", f.tab("Coefficients")});
    interp->update();
    const tk::Widget page = f.tab("Coefficients");
    const long long page_height = interp->call({"winfo", "height", page}).as_int();
    EXPECT_GT(page_height, 335);
    const tk::Widget& last = fields.back();
    EXPECT_LE(interp->call({"winfo", "y", last}).as_int() + interp->call({"winfo", "height", last}).as_int(),
              page_height);
    EXPECT_EQ(interp->call({"winfo", "width", page}).as_int(), 550);
}

// On a short screen (500 pixels) the rows close up and the page area
// shrinks, so the whole form with its footer fits; every row stays whole.
TEST_F(CodeLoadForm, ShortScreensCloseTheRowsUp) {
    CodeLoadDialog& f = make();
    std::vector<tk::Widget> fields;
    for (int i = 0; i < 9; ++i) fields.push_back(f.field("Coefficients", "Row " + std::to_string(i), f.var("1")));
    std::vector<ui_tk::LevelRow> rows;
    for (int i = 1; i <= 5; ++i) rows.push_back({"Level " + std::to_string(i), std::to_string(3 * i), &f.var("1")});
    f.level_table("Levels", "Kz", {"Level", "z", "Kz"}, rows);
    f.actions("Go", [] {});
    f.fit_pages(500);
    f.show();
    interp->call({f.book(), "select", f.tab("Coefficients")});
    interp->update();
    EXPECT_LE(interp->call({"winfo", "reqheight", f.window()}).as_int(), 500 - CodeLoadDialog::SCREEN_MARGIN);
    const tk::Widget page = f.tab("Coefficients");
    const tk::Widget& last = fields.back();
    EXPECT_LE(interp->call({"winfo", "y", last}).as_int() + interp->call({"winfo", "height", last}).as_int(),
              interp->call({"winfo", "height", page}).as_int());
    // A tall screen keeps the full spacing.
    CodeLoadDialog& g = make();
    const tk::Widget e = g.field("Coefficients", "Row", g.var("1"));
    g.actions("Go", [] {});
    g.fit_pages(1000);
    EXPECT_EQ(grid_info(e, "-pady"), "5");
    EXPECT_EQ(cget(g.book(), "-height"), "335");
}

// set_error brings its page forward before marking; every other entry, in
// any page or level table, keeps the normal ring; without an entry the
// focus stays; an unknown page leaves the page shown.
TEST_F(CodeLoadForm, ErrorsBringTheirPageForward) {
    CodeLoadDialog& f = make();
    auto& a = f.var("1");
    auto& b = f.var("2");
    auto& w = f.var("100");
    const tk::Widget e1 = f.field("Project", "A", a);
    const tk::Widget e2 = f.field("Coefficients", "B", b);
    const auto table = f.level_table("Levels", "Weights", {"Level", "h", "w"}, {{"Roof", "3", &w}});
    ASSERT_EQ(table.size(), 1u);
    f.actions("Go", [] {});
    f.show(e1);
    interp->update();
    EXPECT_EQ(selected(f), f.tab("Project").path());

    f.set_error("Bad B.", e2, "Coefficients");
    interp->update();
    EXPECT_EQ(selected(f), f.tab("Coefficients").path());
    EXPECT_EQ(f.error_var().get(), "Bad B.");
    EXPECT_EQ(ring(e2), ui_tk::ERROR);
    EXPECT_EQ(ring(e1), ui_tk::BORDER);
    EXPECT_EQ(ring(table[0]), ui_tk::BORDER);
    EXPECT_EQ(interp->call({"focus"}).str(), e2.path());

    f.set_error("Bad weight.", std::nullopt, "Levels");
    interp->update();
    EXPECT_EQ(selected(f), f.tab("Levels").path());
    EXPECT_EQ(ring(e2), ui_tk::BORDER);
    EXPECT_EQ(interp->call({"focus"}).str(), e2.path());  // not moved

    f.set_error("Elsewhere.", std::nullopt, "No such page");
    EXPECT_EQ(selected(f), f.tab("Levels").path());
    EXPECT_EQ(f.error_var().get(), "Elsewhere.");
    f.clear_error();
    EXPECT_EQ(f.error_var().get(), "");
}

// A key release in any field or level entry clears the error line; a
// release in a choice does not; and the release of the Return that ran a
// failing action leaves its message in place.
TEST_F(CodeLoadForm, KeyReleasesClearTheErrorButNotTheReturnThatCausedIt) {
    CodeLoadDialog& f = make();
    auto& a = f.var("x");
    auto& dir = f.var("right");
    auto& w = f.var("100");
    const tk::Widget e1 = f.field("Project", "A", a);
    const tk::Widget box = f.choice("Project", "Direction", dir, {"right", "left"});
    const auto table = f.level_table("Levels", "Weights", {"Level", "h", "w"}, {{"Roof", "3", &w}});
    int runs = 0;
    f.actions("Go", [&] {
        ++runs;
        f.clear_error();
        f.set_error("Enter a valid A.", e1, "Project");
    });
    f.show(e1);
    interp->update();

    key(e1, "<KeyPress-Return>");
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(f.error_var().get(), "Enter a valid A.");
    key(e1, "<KeyRelease-Return>");
    EXPECT_EQ(f.error_var().get(), "Enter a valid A.");
    EXPECT_EQ(ring(e1), ui_tk::ERROR);
    key(e1, "<KeyRelease-KP_Enter>");
    EXPECT_EQ(f.error_var().get(), "Enter a valid A.");

    key(box, "<KeyRelease-a>");
    EXPECT_EQ(f.error_var().get(), "Enter a valid A.");
    EXPECT_EQ(dir.get(), "right");

    key(e1, "<KeyRelease-Tab>");
    EXPECT_EQ(f.error_var().get(), "");
    EXPECT_EQ(ring(e1), ui_tk::BORDER);

    f.set_error("Again.", e1);
    interp->call({f.book(), "select", f.tab("Levels")});
    interp->update();
    key(table[0], "<KeyRelease-Shift_L>");
    EXPECT_EQ(f.error_var().get(), "");
}

// The level table: header and rows, the value column taking the width the
// other two leave, the scroll region following the table, one unit per
// wheel event on the canvas only; an empty table registers nothing.
TEST_F(CodeLoadForm, LevelTableScrollsAndFillsItsWidth) {
    CodeLoadDialog& f = make();
    std::vector<ui_tk::LevelRow> rows;
    for (int i = 1; i <= 30; ++i) {
        rows.push_back({"Level " + std::to_string(i), std::to_string(3 * i), &f.var("100")});
    }
    const auto entries = f.level_table("Levels", "Effective seismic weight", {"Level", "Elevation h (m)", "Weight"},
                                       rows);
    const auto none = f.level_table("Coefficients", "Nothing", {"a", "b", "c"}, {});
    EXPECT_TRUE(none.empty());
    ASSERT_EQ(entries.size(), 30u);
    EXPECT_EQ(f.entries(), entries);
    f.actions("Go", [] {});
    f.show();
    interp->call({f.book(), "select", f.tab("Levels")});
    interp->update();

    const tk::Widget page = f.tab("Levels");
    const tk::Widget canvas = page.child("holder").child("canvas");
    const tk::Widget table = canvas.child("table");
    // The page's first layout: the table is as wide as its shown canvas.
    ASSERT_TRUE(test_support::wait_until(*interp, "the table to fill its canvas", [&] {
        const long long w = interp->call({"winfo", "width", canvas}).as_int();
        return interp->call({"winfo", "ismapped", table}).as_bool() && w > 1 &&
               interp->call({"winfo", "width", table}).as_int() == w;
    }));
    interp->update();
    EXPECT_EQ(cget(page.child("heading"), "-text"), "Effective seismic weight");
    EXPECT_EQ(cget(table.child("head1"), "-text"), "Elevation h (m)");
    EXPECT_EQ(cget(table.child("name30"), "-text"), "Level 30");
    EXPECT_EQ(cget(table.child("elevation2"), "-text"), "6");
    EXPECT_EQ(interp->call({entries[4], "cget", "-textvariable"}).str(), rows[4].variable->name());
    // As wide as the canvas; the entries take what the labels leave.
    const long long cw = interp->call({"winfo", "width", canvas}).as_int();
    EXPECT_GT(cw, 400);
    EXPECT_EQ(interp->call({"winfo", "width", table}).as_int(), cw);
    const long long entry_right = interp->call({"winfo", "x", entries[0]}).as_int() +
                                  interp->call({"winfo", "width", entries[0]}).as_int();
    EXPECT_EQ(entry_right, cw);
    // The scroll region is the table's box.
    const auto region = interp->call({canvas, "cget", "-scrollregion"}).as_doubles();
    ASSERT_EQ(region.size(), 4u);
    EXPECT_EQ(region[3] - region[1], interp->call({"winfo", "height", table}).as_int());
    EXPECT_GT(region[3], interp->call({"winfo", "height", canvas}).as_int());  // 30 rows do not fit

    // The bar shows while there is something to scroll to.
    EXPECT_TRUE(interp->call({"winfo", "ismapped", page.child("holder").child("bar")}).as_bool());

    const auto top = [&] { return interp->call({canvas, "canvasy", 0}).as_double(); };
    EXPECT_EQ(top(), 0.0);
    interp->call({"event", "generate", canvas, "<MouseWheel>", "-delta", -120});
    interp->update();
    const double one = top();
    EXPECT_GT(one, 0.0);
    interp->call({"event", "generate", canvas, "<MouseWheel>", "-delta", 0});  // 0 counts as down
    interp->update();
    EXPECT_NEAR(top(), 2 * one, 1.0);
    interp->call({"event", "generate", canvas, "<MouseWheel>", "-delta", 240});  // the size does not matter
    interp->update();
    EXPECT_NEAR(top(), one, 1.0);
    interp->call({"event", "generate", entries[0], "<MouseWheel>", "-delta", -120});  // not on the canvas
    interp->update();
    EXPECT_NEAR(top(), one, 1.0);

    // An empty table has nothing to scroll: no bar.
    interp->call({f.book(), "select", f.tab("Coefficients")});
    interp->update();
    ASSERT_TRUE(test_support::wait_until(*interp, "the empty table to be shown", [&] {
        return interp->call({"winfo", "ismapped", f.tab("Coefficients").child("holder").child("canvas").child("table")})
            .as_bool();
    }));
    interp->update();
    EXPECT_EQ(cget(f.tab("Coefficients").child("holder").child("canvas").child("table").child("head2"), "-text"), "c");
    EXPECT_FALSE(interp->call({"winfo", "ismapped", f.tab("Coefficients").child("holder").child("bar")}).as_bool());
}
