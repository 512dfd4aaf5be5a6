#include "ui_tk/messages.hpp"

#include "support/gui.hpp"
#include "ui_tk/technical_dialog.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

namespace tk = platform::tk;
namespace msg = ui_tk::messages;

namespace {

class MessageTest : public ::testing::Test {
protected:
    void SetUp() override {
        interp = std::make_unique<tk::Interp>("quorvane-test");
        interp->call({"wm", "geometry", ".", "900x600+40+40"});
        interp->update();
    }
    void TearDown() override {
        answer = tk::Timer();
        interp.reset();
    }

    // The open shared-look box (a child toplevel "dialog<n>" of the root).
    std::optional<tk::Widget> open_box() {
        for (const std::string& child : interp->call({"winfo", "children", "."}).as_strings()) {
            if (child.rfind(".dialog", 0) == 0 && interp->call({"winfo", "ismapped", tk::Widget(child)}).as_bool()) {
                return tk::Widget(child);
            }
        }
        return std::nullopt;
    }

    // Once the box is on screen: run `act` with it (inside the box's wait).
    void when_open(std::function<void(const tk::Widget&)> act) {
        answer = interp->after(20, [this, act] {
            if (auto box = open_box()) {
                seen = *box;
                act(*box);
            } else {
                when_open(act);
            }
        });
    }
    void press(const tk::Widget& box, const char* sequence) {
        interp->call({"focus", "-force", box});
        interp->call({"event", "generate", box, sequence});
    }
    std::string button_text(const tk::Widget& box, int index_from_right) {
        auto kids = interp->call({"pack", "slaves", box.child("footer")}).as_strings();
        return interp->call({tk::Widget(kids.at(static_cast<std::size_t>(index_from_right))), "cget", "-text"}).str();
    }

    std::unique_ptr<tk::Interp> interp;
    tk::Timer answer;
    std::optional<tk::Widget> seen;
};

}  // namespace

// Return answers the primary (rightmost) button, Escape and the close box
// the cancel value, for each kind of question.
TEST_F(MessageTest, AnswersByKey) {
    when_open([this](const tk::Widget& b) { press(b, "<Return>"); });
    EXPECT_TRUE(msg::askyesno(*interp, "Delete", "Delete the section?"));
    when_open([this](const tk::Widget& b) { press(b, "<Escape>"); });
    EXPECT_FALSE(msg::askyesno(*interp, "Delete", "Delete the section?"));
    when_open([this](const tk::Widget& b) { press(b, "<Escape>"); });
    EXPECT_EQ(msg::askyesnocancel(*interp, "Save", "Save changes?"), std::nullopt);
    when_open([this](const tk::Widget& b) { press(b, "<Escape>"); });
    EXPECT_EQ(msg::askquestion(*interp, "Q", "Go on?"), "no");
    when_open([this](const tk::Widget& b) { press(b, "<Escape>"); });
    EXPECT_EQ(msg::showerror(*interp, "Error", "It failed."), "ok");
    when_open([this](const tk::Widget& b) {
        interp->call({"uplevel", "#0", interp->call({"wm", "protocol", b, "WM_DELETE_WINDOW"})});
    });
    EXPECT_FALSE(msg::askretrycancel(*interp, "Retry", "Try again?"));
    // Return answers the default even with the focus on another button.
    when_open([this](const tk::Widget& b) {
        const auto kids = interp->call({"pack", "slaves", b.child("footer")}).as_strings();
        interp->call({"focus", "-force", tk::Widget(kids.back())});
        interp->call({"event", "generate", tk::Widget(kids.back()), "<Return>"});
    });
    EXPECT_EQ(msg::askyesnocancel(*interp, "Save", "Save changes?"), std::optional<bool>(true));
}

// The `default` option moves the primary button (Return then answers it);
// an unknown default is ignored; `icon` changes the look only.
TEST_F(MessageTest, DefaultAndIconOptions) {
    std::string primary_text;
    when_open([&](const tk::Widget& b) {
        for (const std::string& k : interp->call({"pack", "slaves", b.child("footer")}).as_strings()) {
            if (ui_tk::is_flat_primary(*interp, tk::Widget(k))) {
                primary_text = interp->call({tk::Widget(k), "cget", "-text"}).str();
            }
        }
        press(b, "<Return>");
    });
    EXPECT_FALSE(msg::askyesno(*interp, "Delete", "Delete?", {.default_value = "no"}));
    EXPECT_EQ(primary_text, "No");

    when_open([this](const tk::Widget& b) { press(b, "<Return>"); });
    EXPECT_TRUE(msg::askyesno(*interp, "Delete", "Delete?", {.default_value = "retry"}));

    std::string accent;
    std::string title;
    when_open([&](const tk::Widget& b) {
        accent = interp->call({b.child("header").child("accent"), "cget", "-background"}).str();
        title = interp->call({"wm", "title", b}).str();
        press(b, "<Escape>");
    });
    msg::askyesno(*interp, std::nullopt, "Delete?", {.icon = "error"});
    EXPECT_EQ(accent, std::string(ui_tk::ERROR));
    EXPECT_EQ(title, "Quorvane");  // no title: the program's name
    when_open([&](const tk::Widget& b) {
        accent = interp->call({b.child("header").child("accent"), "cget", "-background"}).str();
        press(b, "<Escape>");
    });
    msg::askretrycancel(*interp, "Retry", "Again?");
    EXPECT_EQ(accent, "#d97706");  // the warning look
}

// The box is modal: it holds the grab while it waits; timers keep running.
TEST_F(MessageTest, ModalWhileWaiting) {
    int ticks = 0;
    std::function<void()> tick;
    tk::Timer ticker;
    tick = [&] {
        ++ticks;
        ticker = interp->after(10, tick);
    };
    ticker = interp->after(10, tick);
    std::string grab;
    // Answered once the ticker has run five more times in the box's wait
    // (or, if it stopped, after 10 s).
    int ticks_in_wait = 0;
    std::function<void()> close_when_ticked;
    when_open([&](const tk::Widget& b) {
        grab = interp->call({"grab", "current"}).str();
        const int opened_at = ticks;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        close_when_ticked = [&, b, opened_at, deadline] {
            ticks_in_wait = ticks - opened_at;
            if (ticks_in_wait >= 5 || std::chrono::steady_clock::now() > deadline) return press(b, "<Return>");
            answer = interp->after(10, close_when_ticked);
        };
        close_when_ticked();
    });
    msg::showinfo(*interp, "Saved", "The project was saved.", {.detail = "C:/work/beam.qvn"});
    EXPECT_EQ(grab, seen->path());
    EXPECT_GE(ticks_in_wait, 5);
    ticker.cancel();
}

// Destroying the owner while the box waits ends the wait with the cancel value.
TEST_F(MessageTest, OwnerDestroyedEndsTheWait) {
    interp->call({"toplevel", ".owner"});
    interp->call({"wm", "geometry", ".owner", "400x300+100+100"});
    interp->update();
    // Once the box waits (it holds the grab), its owner goes.
    std::function<void()> destroy_when_waiting = [&] {
        if (!interp->call({"grab", "current"}).str().empty()) {
            interp->call({"destroy", ".owner"});
        } else {
            answer = interp->after(20, destroy_when_waiting);
        }
    };
    answer = interp->after(20, destroy_when_waiting);
    // Box owned by .owner: look for it there.
    EXPECT_FALSE(msg::askokcancel(*interp, "Close", "Close the window?", {.parent = tk::Widget(".owner")}));
}

// No owner on screen (the root withdrawn, as while the splash shows): the
// native box answers.
TEST_F(MessageTest, HiddenOwnerUsesNativeBox) {
    interp->call({"wm", "withdraw", "."});
    interp->update();
    EXPECT_EQ(msg::detail::owner(*interp, {}), std::nullopt);
    std::function<void()> look;
    look = [&] {
        if (interp->exists(tk::Widget(".__tk__messagebox"))) {
            interp->call({".__tk__messagebox.yes", "invoke"});
        } else {
            answer = interp->after(20, look);
        }
    };
    answer = interp->after(20, look);
    EXPECT_TRUE(msg::askyesno(*interp, "Native", "Shown natively?"));
    interp->call({"wm", "deiconify", "."});
    interp->update();
    EXPECT_TRUE(msg::detail::owner(*interp, {}).has_value());
    // A parent that no longer exists falls back to the root window.
    EXPECT_EQ(msg::detail::owner(*interp, {.parent = tk::Widget(".gone")}), tk::Widget("."));
}

TEST(MessageLook, KindsAndIconSize) {
    EXPECT_EQ(msg::kind_look("error").glyph, "\u00d7");
    EXPECT_EQ(msg::kind_look("warning").edge, "#d97706");
    EXPECT_EQ(msg::kind_look("nonsense").glyph, "i");
    // 28 px at 100 % and below, 35 at 125 %, 42 at 150 %.
    EXPECT_EQ(msg::detail::icon_size(0.75), 28);
    EXPECT_EQ(msg::detail::icon_size(1.25), 35);
    EXPECT_EQ(msg::detail::icon_size(1.5), 42);
}

// A box for a look at it (QUORVANE_SHOW_MS keeps it up).
TEST_F(MessageTest, LookOfABox) {
    const char* ms = std::getenv("QUORVANE_SHOW_MS");
    when_open([&](const tk::Widget& b) {
        answer = interp->after(ms ? std::atoi(ms) : 50, [this, b] { press(b, "<Escape>"); });
    });
    msg::askyesnocancel(*interp, "Unsaved Changes",
                        "The project has changes that are not saved. Save them before closing?",
                        {.detail = "Choosing No discards the changes made since the last save."});
}
