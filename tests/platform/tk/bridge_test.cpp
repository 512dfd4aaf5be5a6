#include "platform/tk/bridge.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/errors.hpp"

namespace tk = platform::tk;

namespace {

class TkTest : public ::testing::Test {
protected:
    void SetUp() override {
        interp = std::make_unique<tk::Interp>("quorvane-test");
        interp->set_callback_error_handler([this](std::exception_ptr ep) {
            try {
                std::rethrow_exception(ep);
            } catch (const std::exception& e) {
                errors.push_back(core::describe(e));
            }
        });
    }

    void TearDown() override { interp.reset(); }

    // Run the event loop until pred holds or the time is up.
    bool pump_until(const std::function<bool()>& pred, int timeout_ms = 3000) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        while (!pred()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            if (!interp->do_one_event(false)) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        return true;
    }

    // Run the event loop for a while regardless.
    void pump_for(int ms) {
        pump_until([] { return false; }, ms);
    }

    tk::Interp& tcl() { return *interp; }

    std::unique_ptr<tk::Interp> interp;
    std::vector<std::string> errors;
};

// ---- calling commands --------------------------------------------------------

TEST_F(TkTest, ToplevelAndCanvasItemsWithTags) {
    tk::Widget top = tcl().root().child("top");
    EXPECT_EQ(top.path(), ".top");
    tcl().call({"toplevel", top});
    tk::Widget canvas = top.child("c");
    tcl().call({"canvas", canvas, "-width", 200, "-height", 150});
    tcl().call({"pack", canvas});

    long long rect = tcl().call({canvas, "create", "rectangle", 10, 20, 60, 80.5, "-tags",
                                 tk::Obj::list({"member", "m1"})})
                         .as_int();
    long long line =
        tcl().call({canvas, "create", "line", 0, 0, 100, 50, "-tags", "member"}).as_int();
    tcl().call({canvas, "create", "oval", 5, 5, 9, 9, "-tags", "joint"});

    std::vector<long long> members = tcl().call({canvas, "find", "withtag", "member"}).as_ints();
    EXPECT_EQ(members, (std::vector<long long>{rect, line}));
    EXPECT_EQ(tcl().call({canvas, "find", "withtag", "m1"}).as_ints(), std::vector<long long>{rect});
    EXPECT_EQ(tcl().call({canvas, "coords", rect}).as_doubles(),
              (std::vector<double>{10.0, 20.0, 60.0, 80.5}));
    EXPECT_EQ(tcl().call({canvas, "gettags", rect}).as_strings(),
              (std::vector<std::string>{"member", "m1"}));

    tcl().call({canvas, "coords", line, std::vector<tk::Obj>{1.5, 2, 3, 4}});
    EXPECT_EQ(tcl().call({canvas, "coords", line}).as_doubles(),
              (std::vector<double>{1.5, 2.0, 3.0, 4.0}));
    EXPECT_TRUE(tcl().exists(canvas));
    tcl().call({"destroy", top});
    EXPECT_FALSE(tcl().exists(canvas));
}

TEST_F(TkTest, NotebookWithTwoTabs) {
    tk::Widget nb = tcl().unique_child(tcl().root(), "nb");
    tcl().call({"ttk::notebook", nb});
    tk::Widget first = nb.child("model");
    tk::Widget second = nb.child("results");
    tcl().call({"ttk::frame", first});
    tcl().call({"ttk::frame", second});
    tcl().call({nb, "add", first, "-text", "Model"});
    tcl().call({nb, "add", second, "-text", "Results"});
    tcl().call({"pack", nb, "-fill", "both", "-expand", 1});
    tcl().update();

    EXPECT_EQ(tcl().call({nb, "tabs"}).as_strings(),
              (std::vector<std::string>{first.path(), second.path()}));
    EXPECT_EQ(tcl().call({nb, "tab", 1, "-text"}).str(), "Results");
    tcl().call({nb, "select", second});
    EXPECT_EQ(tcl().call({nb, "index", "current"}).as_int(), 1);
}

TEST_F(TkTest, TclErrorCarriesTclsMessage) {
    try {
        tcl().call({"no_such_command", 1});
        FAIL() << "expected TclError";
    } catch (const tk::TclError& e) {
        EXPECT_STREQ(e.what(), "invalid command name \"no_such_command\"");
        EXPECT_NE(e.error_info().find("no_such_command"), std::string::npos);
    }
    tcl().call({"canvas", ".c"});
    try {
        tcl().call({".c", "configure", "-bogus", 1});
        FAIL() << "expected TclError";
    } catch (const tk::TclError& e) {
        EXPECT_STREQ(e.what(), "unknown option \"-bogus\"");
    }
    // The interpreter is still usable and its result was cleared.
    EXPECT_EQ(tcl().call({"string", "length", "abc"}).as_int(), 3);
    EXPECT_THROW(tcl().call(std::span<const tk::Obj>{}), core::ValueError);
}

TEST_F(TkTest, ResultAccessorsRejectWrongKinds) {
    tk::Obj text = tcl().call({"set", "::v", "abc"});
    EXPECT_THROW(text.as_int(), tk::TclError);
    EXPECT_THROW(text.as_double(), tk::TclError);
    EXPECT_THROW(text.as_bool(), tk::TclError);
    EXPECT_THROW(tk::Obj("{unbalanced").as_list(), tk::TclError);
    EXPECT_TRUE(tk::Obj().empty());
    EXPECT_EQ(tk::Obj(-7).as_int(), -7);
    EXPECT_EQ(tk::Obj(std::uint64_t{18446744073709551615ULL}).str(), "18446744073709551615");
    EXPECT_DOUBLE_EQ(tk::Obj(0.1).as_double(), 0.1);
    EXPECT_TRUE(tk::Obj(true).as_bool());
    EXPECT_EQ(tcl().call({"llength", tk::Obj::list({"a b", "", tk::Obj()})}).as_int(), 3);
}

// Text from outside (a student's label, a project file) reaches Tk as data:
// nothing in it is substituted or run.
TEST_F(TkTest, TclSyntaxInTextIsShownLiterallyAndRunsNothing) {
    const std::vector<std::string> hostile = {
        "[set ::qv_sentinel 1]",
        "[exit 1]",
        "$qv_sentinel $::env(HOME)",
        "{",
        "}",
        "\"",
        "\\",
        "a\\nb \\[set ::qv_sentinel 2\\]",
        "text; set ::qv_sentinel 3",
        "{*}[set ::qv_sentinel 4]",
    };
    tcl().call({"canvas", ".c"});
    tcl().call({"pack", ".c"});
    for (const std::string& s : hostile) {
        SCOPED_TRACE(s);
        tcl().call({"label", ".l", "-text", s});
        tcl().call({"pack", ".l"});
        long long item = tcl().call({".c", "create", "text", 20, 20, "-text", s}).as_int();
        tcl().update();
        EXPECT_EQ(tcl().call({".l", "cget", "-text"}).str(), s);
        EXPECT_EQ(tcl().call({".c", "itemcget", item, "-text"}).str(), s);
        EXPECT_EQ(tk::Obj(std::vector<std::string>{s, "x"}).as_strings(),
                  (std::vector<std::string>{s, "x"}));
        tk::Var var = tcl().var(s);
        tcl().call({"ttk::label", ".tl", "-textvariable", var});
        EXPECT_EQ(tcl().call({".tl", "cget", "-text"}).str(), s);
        tcl().call({"destroy", ".l", ".tl"});
    }
    EXPECT_FALSE(tcl().call({"info", "exists", "::qv_sentinel"}).as_bool());
}

// ---- callbacks ---------------------------------------------------------------

TEST_F(TkTest, CommandReceivesArgumentsAndReturnsResult) {
    std::vector<std::string> seen;
    tk::Command join = tcl().command([&](const std::vector<tk::Obj>& args) {
        for (const auto& a : args) seen.push_back(a.str());
        return static_cast<long long>(args.size());
    });
    EXPECT_EQ(tcl().call({join, "a b", 2}).as_int(), 2);
    EXPECT_EQ(seen, (std::vector<std::string>{"a b", "2"}));

    int pressed = 0;
    tk::Command press = tcl().command([&] { ++pressed; });
    tcl().call({"ttk::button", ".b", "-text", "Go", "-command", press});
    tcl().call({".b", "invoke"});
    tcl().call({".b", "invoke"});
    EXPECT_EQ(pressed, 2);

    std::string name = press.name();
    press.reset();
    EXPECT_EQ(tcl().call({"info", "commands", name}).str(), "");
    EXPECT_THROW(tcl().call({".b", "invoke"}), tk::TclError);
}

TEST_F(TkTest, CommandMayDestroyItsOwnHandle) {
    auto holder = std::make_unique<tk::Command>();
    int calls = 0;
    *holder = tcl().command([&] {
        ++calls;
        holder.reset();  // the callback's own handle dies mid-call
    });
    std::string name = holder->name();
    tcl().call({name});
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(tcl().call({"info", "commands", name}).str(), "");
}

TEST_F(TkTest, ExceptionInCallbackReachesHandlerAndInterpreterKeepsWorking) {
    tk::Command bad = tcl().command([]() -> void { throw core::StaticsError("unstable"); });
    tcl().call({"ttk::button", ".b", "-command", bad});
    EXPECT_NO_THROW(tcl().call({".b", "invoke"}));
    ASSERT_EQ(errors, (std::vector<std::string>{"StaticsError: unstable"}));

    tk::Timer t = tcl().after(0, [] { throw std::runtime_error("timer failed"); });
    tcl().post([] { throw core::ValueError("posted failed"); });
    ASSERT_TRUE(pump_until([&] { return errors.size() == 3; }));
    // The timer and the posted function are separate event sources; either may run first.
    std::vector<std::string> later(errors.begin() + 1, errors.end());
    std::sort(later.begin(), later.end());
    EXPECT_EQ(later, (std::vector<std::string>{"ValueError: posted failed",
                                               "runtime_error: timer failed"}));

    // A TclError from a nested call is caught the same way.
    tk::Command nested = tcl().command([&] { tcl().call({"no_such_command"}); });
    tcl().call({nested});
    ASSERT_EQ(errors.size(), 4u);
    EXPECT_EQ(errors[3], "TclError: invalid command name \"no_such_command\"");

    // A failing handler does not let the exception escape either.
    tcl().set_callback_error_handler([](std::exception_ptr) { throw std::runtime_error("x"); });
    EXPECT_NO_THROW(tcl().call({".b", "invoke"}));

    int ok = 0;
    tk::Command good = tcl().command([&] { ++ok; });
    tcl().call({good});
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(tcl().call({"expr", "6*7"}).as_int(), 42);
}

TEST_F(TkTest, BackgroundErrorsReachTheirHandler) {
    std::vector<std::pair<std::string, std::string>> seen;
    tcl().set_background_error_handler([&](const std::string& msg, const std::string& info) {
        seen.emplace_back(msg, info);
    });
    // A Tcl script (a constant list) that fails when the event loop runs it.
    tcl().call({"after", 0, tk::Obj::list({"error", "boom"})});
    ASSERT_TRUE(pump_until([&] { return !seen.empty(); }));
    EXPECT_EQ(seen[0].first, "boom");
    EXPECT_NE(seen[0].second.find("boom"), std::string::npos);
    EXPECT_TRUE(errors.empty());
}

// ---- bindings ----------------------------------------------------------------

TEST_F(TkTest, BoundEventDeliversItsFields) {
    tcl().call({"canvas", ".c", "-width", 200, "-height", 100});
    tcl().call({"pack", ".c"});
    tcl().update();

    std::vector<tk::Event> got;
    tk::Binding click = tcl().bind(".c", "<Button-1>", [&](const tk::Event& e) { got.push_back(e); });
    tcl().call({"event", "generate", ".c", "<Button-1>", "-x", 15, "-y", 25});
    tcl().update();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].widget, ".c");
    EXPECT_EQ(got[0].x, 15);
    EXPECT_EQ(got[0].y, 25);
    EXPECT_EQ(got[0].button, 1);
    EXPECT_EQ(got[0].type, 4);
    EXPECT_EQ(got[0].keysym, "");

    std::vector<tk::Event> keys;
    tk::Binding key = tcl().bind(".c", "<Key>", [&](const tk::Event& e) { keys.push_back(e); });
    tcl().call({"focus", "-force", ".c"});
    tcl().update();
    tcl().call({"event", "generate", ".c", "<Key>", "-keysym", "bracketleft"});
    tcl().call({"event", "generate", ".c", "<<Custom>>", "-data", "[set ::qv_sentinel 1]"});
    std::vector<tk::Event> virt;
    tk::Binding custom = tcl().bind(".c", "<<Custom>>", [&](const tk::Event& e) { virt.push_back(e); });
    tcl().call({"event", "generate", ".c", "<<Custom>>", "-data", "[set ::qv_sentinel 1]"});
    tcl().update();
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0].keysym, "bracketleft");
    EXPECT_EQ(keys[0].text, "[");
    ASSERT_EQ(virt.size(), 1u);
    EXPECT_EQ(virt[0].data, "[set ::qv_sentinel 1]");
    EXPECT_FALSE(tcl().call({"info", "exists", "::qv_sentinel"}).as_bool());
}

TEST_F(TkTest, BindingHandleRemovesOnlyItsOwnScript) {
    tcl().call({"frame", ".f", "-width", 50, "-height", 50});
    tcl().call({"pack", ".f"});
    tcl().update();
    int first = 0, second = 0;
    tk::Binding a = tcl().bind(".f", "<Button-1>", [&](const tk::Event&) { ++first; });
    auto b = std::make_unique<tk::Binding>(
        tcl().bind(".f", "<Button-1>", [&](const tk::Event&) { ++second; }, /*add=*/true));
    tcl().call({"event", "generate", ".f", "<Button-1>"});
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);

    b.reset();
    tcl().call({"event", "generate", ".f", "<Button-1>"});
    EXPECT_EQ(first, 2);
    EXPECT_EQ(second, 1);

    a.reset();
    EXPECT_EQ(tcl().call({"bind", ".f", "<Button-1>"}).str(), "");
    // No stale script is left to fail as a background error.
    tcl().call({"event", "generate", ".f", "<Button-1>"});
    tcl().update();
    EXPECT_TRUE(errors.empty());

    // A handle outliving its window dies quietly.
    tk::Binding gone = tcl().bind(".f", "<Button-1>", [](const tk::Event&) {});
    tcl().call({"destroy", ".f"});
    EXPECT_NO_THROW(gone.reset());
}

TEST_F(TkTest, WheelDeltaIsNormalisedAcrossEventKinds) {
    tcl().call({"canvas", ".c"});
    tcl().call({"pack", ".c"});
    tcl().update();
    std::vector<int> deltas;
    tk::Binding wheel = tcl().bind_wheel(".c", [&](const tk::Event& e) { deltas.push_back(e.delta); });
    tcl().call({"event", "generate", ".c", "<Button-4>"});
    tcl().call({"event", "generate", ".c", "<Button-5>"});
    tcl().call({"event", "generate", ".c", "<MouseWheel>", "-delta", -240});
    tcl().update();
    EXPECT_EQ(deltas, (std::vector<int>{120, -120, -240}));
}

// ---- timers and posting ------------------------------------------------------

TEST_F(TkTest, AfterAndIdleTimersFireOnce) {
    std::vector<std::string> order;
    const auto scheduled = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point idle_at;
    tk::Timer later = tcl().after(300, [&] { order.push_back("after"); });
    tk::Timer idle = tcl().after_idle([&] {
        idle_at = std::chrono::steady_clock::now();
        order.push_back("idle");
    });
    EXPECT_TRUE(later.pending());
    EXPECT_TRUE(idle.pending());
    ASSERT_TRUE(pump_until([&] { return order.size() == 2; }));
    // The idle callback runs once nothing is due: before the timer, unless
    // a busy machine held the loop back until the timer was due as well.
    if (idle_at - scheduled < std::chrono::milliseconds(290)) {
        EXPECT_EQ(order, (std::vector<std::string>{"idle", "after"}));
    }
    EXPECT_FALSE(later.pending());
    EXPECT_FALSE(idle.pending());
    pump_for(30);
    EXPECT_EQ(order.size(), 2u);
}

TEST_F(TkTest, CancelledTimersNeverFire) {
    int fired = 0;
    tk::Timer a = tcl().after(0, [&] { ++fired; });
    tk::Timer b = tcl().after_idle([&] { ++fired; });
    a.cancel();
    b.cancel();
    EXPECT_FALSE(a.pending());
    {
        tk::Timer dropped = tcl().after(0, [&] { ++fired; });
        tk::Timer dropped_idle = tcl().after_idle([&] { ++fired; });
    }
    tk::Timer replaced = tcl().after(0, [&] { ++fired; });
    replaced = tcl().after(0, [&] { fired += 100; });
    bool done = false;
    tk::Timer sentinel = tcl().after(40, [&] { done = true; });
    ASSERT_TRUE(pump_until([&] { return done; }));
    EXPECT_EQ(fired, 100);
}

TEST_F(TkTest, TimerMayRescheduleItself) {
    int ticks = 0;
    tk::Timer timer;
    std::function<void()> tick = [&] {
        ++ticks;
        if (ticks < 3) timer = tcl().after(1, tick);  // replaces the running handle
    };
    timer = tcl().after(1, tick);
    ASSERT_TRUE(pump_until([&] { return ticks == 3; }));
    pump_for(20);
    EXPECT_EQ(ticks, 3);
    EXPECT_FALSE(timer.pending());
}

TEST_F(TkTest, PostFromAnotherThreadRunsOnTheUiThreadInOrder) {
    const std::thread::id ui = std::this_thread::get_id();
    std::vector<int> order;
    std::vector<std::thread::id> threads;
    tk::Poster poster = tcl().poster();
    std::atomic<bool> accepted{true};
    std::thread worker([&] {
        for (int i = 0; i < 50; ++i) {
            accepted = accepted && poster.post([&, i] {
                order.push_back(i);
                threads.push_back(std::this_thread::get_id());
            });
        }
    });
    worker.join();
    EXPECT_TRUE(accepted);
    // Nothing runs until the event loop does.
    EXPECT_TRUE(order.empty());
    ASSERT_TRUE(pump_until([&] { return order.size() == 50; }));
    for (int i = 0; i < 50; ++i) EXPECT_EQ(order[static_cast<std::size_t>(i)], i);
    for (const auto& id : threads) EXPECT_EQ(id, ui);
}

TEST_F(TkTest, PostWakesABlockedEventLoop) {
    std::atomic<bool> ran{false};
    tk::Poster poster = tcl().poster();
    std::thread worker([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        poster.post([&] { ran = true; });
    });
    // A blocking wait with no timers: only the posted work can end it.
    tcl().update();
    while (!ran) tcl().do_one_event(/*wait=*/true);
    worker.join();
    EXPECT_TRUE(ran);
}

TEST_F(TkTest, PostAfterTheInterpreterIsGoneIsRefused) {
    tk::Poster poster = tcl().poster();
    bool ran = false;
    EXPECT_TRUE(poster.post([&] { ran = true; }));
    interp.reset();
    EXPECT_FALSE(poster.post([&] { ran = true; }));
    // A fresh interpreter on the same thread does not run the old queue.
    interp = std::make_unique<tk::Interp>("quorvane-test");
    interp->update();
    EXPECT_FALSE(ran);
}

// ---- variables and images ----------------------------------------------------

TEST_F(TkTest, VariableTracesSeeEveryWrite) {
    tk::Var v = tcl().var("start");
    EXPECT_EQ(v.get(), "start");
    std::vector<std::string> writes;
    v.on_write([&](const std::string& value) { writes.push_back(value); });

    v.set("from C++");
    tcl().call({"set", v.name(), "from Tcl"});
    tcl().call({"ttk::entry", ".e", "-textvariable", v});
    tcl().call({".e", "delete", 0, "end"});
    tcl().call({".e", "insert", 0, "typed"});
    EXPECT_EQ(v.get(), "typed");
    ASSERT_GE(writes.size(), 3u);
    EXPECT_EQ(writes[0], "from C++");
    EXPECT_EQ(writes[1], "from Tcl");
    EXPECT_EQ(writes.back(), "typed");

    std::string name = v.name();
    writes.clear();
    v.clear_traces();
    v.set("quiet");
    EXPECT_TRUE(writes.empty());
    {
        tk::Var gone = std::move(v);
    }
    EXPECT_FALSE(tcl().call({"info", "exists", name}).as_bool());
}

TEST_F(TkTest, PhotoPixelsReadBack) {
    tk::Photo photo = tcl().photo();
    // 3 x 2 RGBA, rows padded to 16 bytes.
    const int stride = 16;
    std::vector<std::uint8_t> px(static_cast<std::size_t>(stride) * 2, 0xEE);
    auto set = [&](int x, int y, tk::Rgba c) {
        std::uint8_t* p = &px[static_cast<std::size_t>(y * stride + x * 4)];
        p[0] = c.r;
        p[1] = c.g;
        p[2] = c.b;
        p[3] = c.a;
    };
    set(0, 0, {255, 0, 0, 255});
    set(1, 0, {0, 255, 0, 255});
    set(2, 0, {0, 0, 255, 255});
    set(0, 1, {10, 20, 30, 255});
    set(1, 1, {40, 50, 60, 255});
    set(2, 1, {0, 0, 0, 0});
    photo.put_rgba(px.data(), 3, 2, stride);
    EXPECT_EQ(photo.width(), 3);
    EXPECT_EQ(photo.height(), 2);
    EXPECT_EQ(photo.pixel(0, 0), (tk::Rgba{255, 0, 0, 255}));
    EXPECT_EQ(photo.pixel(2, 0), (tk::Rgba{0, 0, 255, 255}));
    EXPECT_EQ(photo.pixel(1, 1), (tk::Rgba{40, 50, 60, 255}));
    EXPECT_EQ(photo.pixel(2, 1).a, 0);
    EXPECT_THROW(photo.pixel(3, 0), core::IndexError);
    EXPECT_THROW(photo.pixel(0, -1), core::IndexError);
    EXPECT_THROW(photo.put_rgba(px.data(), 5, 2, stride), core::ValueError);

    // Tk sees the same pixels.
    EXPECT_EQ(tcl().call({photo, "get", 1, 0}).as_ints(), (std::vector<long long>{0, 255, 0}));
    tcl().call({"label", ".l", "-image", photo});

    // A smaller buffer shrinks the image.
    std::vector<std::uint8_t> one = {1, 2, 3, 255};
    photo.put_rgba(one.data(), 1, 1, 4);
    EXPECT_EQ(photo.width(), 1);
    EXPECT_EQ(photo.height(), 1);

    std::string name = photo.name();
    {
        tk::Photo gone = std::move(photo);
    }
    EXPECT_EQ(tcl().call({"lsearch", "-exact", tcl().call({"image", "names"}), name}).as_int(), -1);
}

TEST_F(TkTest, PremultipliedArgbIsConvertedToStraightAlpha) {
    tk::Photo photo = tcl().photo();
    // Native-endian 32-bit ARGB with premultiplied colour, as Cairo stores it.
    const std::uint32_t pixels[3] = {
        0xFF102030u,  // opaque: unchanged
        0x80400000u,  // half transparent red 64/128 -> 128 (rounded)
        0x00000000u,  // fully transparent
    };
    photo.put_argb32_premultiplied(reinterpret_cast<const std::uint8_t*>(pixels), 3, 1, 12);
    EXPECT_EQ(photo.pixel(0, 0), (tk::Rgba{0x10, 0x20, 0x30, 0xFF}));
    EXPECT_EQ(photo.pixel(1, 0), (tk::Rgba{128, 0, 0, 0x80}));
    EXPECT_EQ(photo.pixel(2, 0), (tk::Rgba{0, 0, 0, 0}));
}

// ---- lifetimes -----------------------------------------------------------------

TEST_F(TkTest, HandlesMayOutliveTheInterpreter) {
    bool fired = false;
    tk::Command cmd = tcl().command([] {});
    tk::Timer timer = tcl().after(0, [&] { fired = true; });
    tk::Timer idle = tcl().after_idle([&] { fired = true; });
    tk::Var var = tcl().var("x");
    var.on_write([](const std::string&) {});
    tk::Photo photo = tcl().photo();
    tcl().call({"frame", ".f"});
    tk::Binding bind = tcl().bind(".f", "<Button-1>", [](const tk::Event&) {});
    interp.reset();
    EXPECT_FALSE(timer.pending());
    EXPECT_EQ(var.get(), "");
    EXPECT_THROW(var.set("y"), tk::TclError);
    EXPECT_THROW(static_cast<void>(photo.width()), tk::TclError);
    // The handles die after the interpreter here; no timer fires later.
    tk::Interp fresh("quorvane-test");
    fresh.update();
    EXPECT_FALSE(fired);
}

TEST(TkWidget, ChildPaths) {
    tk::Widget root;
    EXPECT_TRUE(root.is_root());
    EXPECT_EQ(root.child("main").path(), ".main");
    EXPECT_EQ(root.child("main").child("canvas").path(), ".main.canvas");
    EXPECT_EQ(root.child("main").child("canvas").parent(), root.child("main"));
    EXPECT_EQ(root.child("main").parent(), root);
    EXPECT_EQ(root.parent(), root);
    EXPECT_THROW(root.child(""), core::ValueError);
    EXPECT_THROW(root.child("a.b"), core::ValueError);
    EXPECT_THROW(root.child("Main"), core::ValueError);
    EXPECT_THROW(tk::Widget("main"), core::ValueError);
    EXPECT_THROW(tk::Widget(".main."), core::ValueError);
}

TEST_F(TkTest, UniqueChildrenDoNotRepeat) {
    tk::Widget a = tcl().unique_child(tcl().root(), "panel");
    tk::Widget b = tcl().unique_child(tcl().root(), "panel");
    EXPECT_NE(a, b);
    EXPECT_EQ(a.path().rfind(".panel", 0), 0u);
    tcl().call({"frame", a});
    tcl().call({"frame", b});
    EXPECT_THROW(tcl().unique_child(tcl().root(), "Panel"), core::ValueError);
}

TEST_F(TkTest, UseFromAnotherThreadIsRefused) {
    bool refused = false;
    std::thread other([&] {
        try {
            tcl().call({"set", "::x", 1});
        } catch (const std::logic_error&) {
            refused = true;
        }
    });
    other.join();
    EXPECT_TRUE(refused);
}

}  // namespace
