#include "style/update_check_tk.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/project_io.hpp"
#include "app_version.hpp"
#include "draw/tools_tk.hpp"
#include "draw/view_tk.hpp"
#include "platform/os/launcher.hpp"
#include "style/settings_tk.hpp"
#include "style/window_chrome_tk.hpp"
#include "support/chrome_hooks.hpp"
#include "support/gui.hpp"
#include "support/https_server.hpp"
#include "support/release_signer.hpp"

namespace tk = platform::tk;
namespace uc = style::update_check;
namespace up = style::updates;
namespace fs = std::filesystem;
namespace https = platform::os::https;
using app::QuorvaneApp;
using core::Value;
using test_support::pump_for;
using test_support::pump_until;

namespace {

const std::string SHA_ABC = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

Value info(std::initializer_list<std::pair<const char*, Value>> entries) {
    Value v{Value::Map{}};
    for (const auto& [k, x] : entries) v[k] = x;
    return v;
}

// The installer's body as the test hands it over, piece by piece.
struct Feed {
    std::mutex mutex;
    std::condition_variable cv;
    std::deque<std::string> pieces;
    std::optional<std::string> length;
    bool end = false;
    bool abandon = false;
    void push(std::string piece) {
        std::lock_guard<std::mutex> lock(mutex);
        pieces.push_back(std::move(piece));
        cv.notify_all();
    }
    void finish() {
        std::lock_guard<std::mutex> lock(mutex);
        end = true;
        cv.notify_all();
    }
};

up::StreamGet fed_by(const std::shared_ptr<Feed>& feed) {
    return [feed](std::string_view, const https::Limits&, const https::Stream& stream) {
        https::Head head;
        head.status = 200;
        if (feed->length) head.headers = {{"Content-Length", *feed->length}};
        if (!stream.on_head(head)) throw https::TransferError(https::TransferError::Kind::REFUSED, "refused");
        for (;;) {
            std::string piece;
            {
                std::unique_lock<std::mutex> lock(feed->mutex);
                feed->cv.wait_for(lock, std::chrono::milliseconds(20),
                                  [&] { return !feed->pieces.empty() || feed->end || feed->abandon; });
                if (feed->abandon) throw https::TransferError(https::TransferError::Kind::NETWORK, "abandoned");
                if (feed->pieces.empty()) {
                    if (feed->end) return;
                    if (stream.cancelled())
                        throw https::TransferError(https::TransferError::Kind::CANCELLED, "cancelled");
                    continue;
                }
                piece = std::move(feed->pieces.front());
                feed->pieces.pop_front();
            }
            stream.on_piece(piece);
        }
    };
}

class UpdateCheckTest : public ::testing::Test {
protected:
    void SetUp() override { interp = std::make_unique<tk::Interp>("quorvane-test"); }
    void TearDown() override {
        for (auto& f : feeds) {
            std::lock_guard<std::mutex> lock(f->mutex);
            f->abandon = true;
            f->cv.notify_all();
        }
        platform::os::set_launcher_for_tests({});
        answer_timer.cancel();
        window.reset();
        interp.reset();
    }
    QuorvaneApp& open(const std::function<void(app::Hooks&)>& adjust = {}) {
        app::Hooks hooks = test_support::chrome_hooks();
        uc::install_update_hooks(hooks);
        if (adjust) adjust(hooks);
        window = std::make_unique<QuorvaneApp>(*interp, std::move(hooks));
        interp->call({"wm", "geometry", ".", "1300x860"});
        interp->update();
        app::project_io::mark_clean(*window);  // nothing to save: no save question
        opened.clear();
        platform::os::set_launcher_for_tests([this](const std::vector<std::string>& argv) {
            opened.push_back(argv);
            return true;
        });
        return *window;
    }
    std::string status() { return window->status_var->get(); }
    static uc::StartThreadFn at_once() {
        return [](std::function<void()> work) { work(); };
    }
    uc::CheckOptions check_with(Value reply, bool silent = false) {
        uc::CheckOptions o;
        o.fetch = [reply] { return reply; };
        o.start_thread = at_once();
        o.silent = silent;
        return o;
    }

    // A message box seen: title, message text, icon glyph.
    struct Seen {
        std::string title, text, glyph;
    };
    // Answers every message box that appears with the next of `buttons`
    // ("Yes", "No", "OK"), recording it.
    void answer_boxes(std::vector<std::string> buttons) {
        answers = std::move(buttons);
        answer_timer = interp->after(30, [this] { answer_once(); });
    }
    // Whether the main window's root still exists (the in-app update destroys it).
    bool root_alive() {
        try {
            return interp->exists(tk::Widget("."));
        } catch (const tk::TclError&) {
            return false;
        }
    }
    void answer_once() {
        if (!root_alive()) return;
        for (const std::string& child : interp->call({"winfo", "children", "."}).as_strings()) {
            const tk::Widget top(child);
            if (child.rfind(".dialog", 0) != 0 || !interp->call({"winfo", "ismapped", top}).as_bool()) continue;
            const std::string title = interp->call({"wm", "title", top}).str();
            if (title == uc::UPDATE_TITLE) continue;
            Seen s{title, "", ""};
            std::optional<tk::Widget> button;
            for (const std::string& d : test_support::descendants(*interp, child)) {
                const tk::Widget w(d);
                const std::string cls = interp->call({"winfo", "class", w}).str();
                if (cls == "Label") {
                    const std::string t = interp->call({w, "cget", "-text"}).str();
                    if (t.size() > s.text.size()) s.text = t;
                } else if (cls == "Canvas") {
                    for (const std::string& item : interp->call({w, "find", "all"}).as_strings()) {
                        if (interp->call({w, "type", item}).str() == "text")
                            s.glyph = interp->call({w, "itemcget", item, "-text"}).str();
                    }
                } else if (cls == "Button" && !answers.empty() &&
                           interp->call({w, "cget", "-text"}).str() == answers.front()) {
                    button = w;
                }
            }
            if (!button) continue;
            seen.push_back(s);
            test_support::screenshot(*interp, std::string("update_") +
                                                  ::testing::UnitTest::GetInstance()->current_test_info()->name() +
                                                  "_" + std::to_string(seen.size()));
            answers.erase(answers.begin());
            interp->call({*button, "invoke"});
            break;
        }
        answer_timer = interp->after(30, [this] { answer_once(); });
    }
    std::shared_ptr<Feed> feed() {
        feeds.push_back(std::make_shared<Feed>());
        return feeds.back();
    }
    up::ReleaseRecord record(const std::string& sha = SHA_ABC) {
        return up::ReleaseRecord{"1.3.0", std::string(up::DOWNLOADS_URL) + "Quorvane-1.3.0-setup.exe", sha};
    }
    uc::UpdateOptions update_options(const std::shared_ptr<Feed>& f, bool with_spawn = true) {
        uc::UpdateOptions o;
        o.get = fed_by(f);
        o.dest_dir = [this] { return scratch.path() / "update"; };
        if (with_spawn) o.spawn = [this](const std::vector<std::string>& argv) { spawned.push_back(argv); };
        return o;
    }
    std::string note(const uc::ProgressView& v) { return interp->call({v.note, "cget", "-text"}).str(); }
    double bar(const uc::ProgressView& v) { return interp->call({v.bar, "cget", "-value"}).as_double(); }
    int mapped_titled(const std::string& title) {
        int n = 0;
        for (const std::string& child : interp->call({"winfo", "children", "."}).as_strings()) {
            const tk::Widget top(child);
            if (interp->call({"winfo", "toplevel", top}).str() == child &&
                interp->call({"winfo", "ismapped", top}).as_bool() && interp->call({"wm", "title", top}).str() == title)
                ++n;
        }
        return n;
    }

    test_support::PrivateFolders folders;
    utils_test::ScratchDir scratch;
    std::unique_ptr<tk::Interp> interp;
    std::unique_ptr<QuorvaneApp> window;
    std::vector<std::vector<std::string>> opened, spawned;
    std::vector<std::string> answers;
    std::vector<Seen> seen;
    tk::Timer answer_timer;
    std::vector<std::shared_ptr<Feed>> feeds;
};

// ---- the check and its boxes -----------------------------------------------------------

TEST_F(UpdateCheckTest, ManualCheckTellsEveryOutcome) {
    QuorvaneApp& app = open();
    answer_boxes({"OK", "OK"});
    uc::CheckOptions unreachable;
    unreachable.fetch = []() -> Value { throw up::ReleaseServiceError(); };
    unreachable.start_thread = at_once();
    uc::check_updates(app, unreachable);
    EXPECT_EQ(status(), "Checking for updates\u2026");
    ASSERT_TRUE(pump_until(*interp, [&] { return seen.size() == 1; }));
    EXPECT_EQ(seen[0].title, "Check for Updates");
    EXPECT_EQ(seen[0].text, up::COULD_NOT_CHECK);
    EXPECT_EQ(seen[0].glyph, "!");
    EXPECT_EQ(status(), "");
    uc::check_updates(app, check_with(info({{"ok", true}, {"version", "1.0.9"}})));
    ASSERT_TRUE(pump_until(*interp, [&] { return seen.size() == 2; }));
    EXPECT_EQ(seen[1].title, "Check for Updates");
    EXPECT_EQ(seen[1].text, "Quorvane 1.0.9 is up to date.");
    EXPECT_EQ(seen[1].glyph, "i");
}

TEST_F(UpdateCheckTest, QuietCheckShowsOnlyWhatMatters) {
    QuorvaneApp& app = open();
    answer_boxes({"No"});
    const std::string before = status();
    struct Case {
        const char* name;
        Value reply;
    };
    for (const Case& c : std::vector<Case>{{"unreachable", Value(Value::List{Value(1)})},
                                           {"current", info({{"version", "1.0.9"}})},
                                           {"declined before", info({{"version", "1.2.0"}})}}) {
        uc::CheckOptions o = check_with(c.reply, true);
        o.skipped = "1.2.0";
        uc::check_updates(app, o);
        EXPECT_EQ(status(), before) << c.name;
        pump_for(*interp, 300);
        EXPECT_TRUE(seen.empty()) << c.name;
    }
    // A required update is shown even when its version was declined.
    std::vector<std::string> declined;
    uc::CheckOptions o = check_with(info({{"version", "1.2.0"}, {"min_supported", "1.2.0"}}), true);
    o.skipped = "1.2.0";
    o.on_declined = [&](const std::string& v) { declined.push_back(v); };
    uc::check_updates(app, o);
    ASSERT_TRUE(pump_until(*interp, [&] { return seen.size() == 1; }));
    EXPECT_EQ(seen[0].glyph, "!");
    EXPECT_EQ(seen[0].text.rfind("Quorvane 1.0.9 is no longer supported. Version 1.2.0 or later is required", 0), 0u);
    EXPECT_TRUE(declined.empty());  // No to a required update remembers nothing
    EXPECT_TRUE(opened.empty());
}

TEST_F(UpdateCheckTest, DeclinedVersionIsRememberedForTheQuietCheck) {
    QuorvaneApp& app = open();
    answer_boxes({"No", "No"});
    // A quiet check that should show a box waits until it has been
    // answered (its No already stored); one that should not gives the poll
    // its time and sees that nothing came.
    auto quiet = [&](Value reply, bool offered) {
        const Value state = uc::load_state();
        uc::CheckOptions o = check_with(std::move(reply), true);
        if (const Value* s = state.find("skipped")) o.skipped = s->as_text();
        o.on_declined = [](const std::string& v) { uc::save_state(Value::Map{{"skipped", v}}); };
        const std::size_t wanted = seen.size() + 1;
        uc::check_updates(app, o);
        if (offered) {
            EXPECT_TRUE(test_support::wait_until(*interp, "the offer to be answered",
                                                 [&] { return seen.size() >= wanted; }));
        } else {
            pump_for(*interp, 400);
        }
    };
    uc::save_state(Value::Map{{"last", 5.0}, {"other", "kept"}});
    quiet(info({{"version", "1.2.0"}}), true);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].glyph, "?");
    EXPECT_EQ(uc::load_state(), info({{"last", 5.0}, {"other", "kept"}, {"skipped", "1.2.0"}}));
    quiet(info({{"version", "1.2.0"}}), false);  // the same version again: nothing
    EXPECT_EQ(seen.size(), 1u);
    quiet(info({{"version", "1.3.0"}}), true);  // another one is offered
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].text.rfind("Quorvane 1.3.0 is available (you have 1.0.9).", 0), 0u);
    EXPECT_EQ(uc::load_state().get("skipped"), Value("1.3.0"));
    // A manual No remembers nothing; Yes opens the download page.
    answer_boxes({"No", "Yes"});
    uc::check_updates(app, check_with(info({{"version", "1.4.0"}, {"url", "https://talvenor.example/get"}})));
    uc::check_updates(app, check_with(info({{"version", "1.4.0"}, {"url", "https://talvenor.example/get"}})));
    ASSERT_TRUE(pump_until(*interp, [&] { return seen.size() == 4; }));
    EXPECT_EQ(uc::load_state().get("skipped"), Value("1.3.0"));
    EXPECT_EQ(opened, (std::vector<std::vector<std::string>>{{"xdg-open", "https://talvenor.example/get"}}));
}

// ---- the quiet check's schedule ----------------------------------------------------------

TEST_F(UpdateCheckTest, QuietCheckRunsOnceADayAfterTheDelay) {
    QuorvaneApp& app = open();
    const double now = 1'800'000'000.0;
    int fetches = 0;
    uc::AutoCheckOptions o{.fetch = [&] { ++fetches; return info({{"version", "1.0.9"}}); },
                           .start_thread = at_once(), .now = now, .load_state = {}, .save_state = {},
                           .enabled = std::nullopt, .choice = {}, .update = {}};
    // Off, or checked less than a day ago: nothing scheduled or stored.
    uc::AutoCheckOptions off = o;
    off.enabled = false;
    EXPECT_FALSE(uc::schedule_auto_check(app, off));
    uc::save_state(Value::Map{{"last", now - 86399}});
    EXPECT_FALSE(uc::schedule_auto_check(app, o));
    // A day ago: due; after the delay "last" is the scheduling time and the check runs quietly.
    uc::save_state(Value::Map{{"last", now - 86400}});
    EXPECT_TRUE(uc::schedule_auto_check(app, o));
    pump_for(*interp, 7000);
    EXPECT_EQ(fetches, 0);
    EXPECT_EQ(uc::load_state().get("last"), Value(now - 86400));
    ASSERT_TRUE(test_support::wait_until(*interp, "the quiet check", [&] { return fetches == 1; }, 20000));
    EXPECT_EQ(uc::load_state().get("last"), Value(now));
    pump_for(*interp, 200);
    EXPECT_EQ(mapped_titled("Check for Updates"), 0);
    // A state that cannot be read: no check, no failure.
    uc::AutoCheckOptions broken = o;
    broken.load_state = []() -> Value { throw std::runtime_error("unreadable"); };
    EXPECT_FALSE(uc::schedule_auto_check(app, broken));
}

TEST_F(UpdateCheckTest, ClosedBeforeTheDelayWritesNothing) {
    QuorvaneApp& app = open();
    EXPECT_TRUE(uc::schedule_auto_check(app, uc::AutoCheckOptions{.fetch = [] { return Value(); },
                                                                   .start_thread = at_once(),
                                                                   .now = 1'800'000'000.0,
                                                                   .load_state = {},
                                                                   .save_state = {},
                                                                   .enabled = true,
                                                                   .choice = {},
                                                                   .update = {}}));
    pump_for(*interp, 300);
    window.reset();
    interp.reset();
    EXPECT_EQ(uc::load_state(), Value(Value::Map{}));
}

// ---- the in-app update and its progress window ---------------------------------------------

TEST_F(UpdateCheckTest, ProgressWindowShowsTheDownload) {
    QuorvaneApp& app = open();
    auto f = feed();
    f->length = "47815066";  // 45.6 MiB
    uc::start(app, record(), update_options(f));
    auto view = uc::progress_view(app);
    ASSERT_TRUE(view);
    EXPECT_EQ(interp->call({"wm", "title", view->window}).str(), "Updating Quorvane");
    EXPECT_EQ(interp->call({view->bar, "cget", "-length"}).as_int(), 380);
    EXPECT_EQ(interp->call({view->bar, "cget", "-maximum"}).as_double(), 100.0);
    EXPECT_EQ(interp->call({"grab", "current"}).str(), view->window.path());
    f->push(std::string(12897485, 'x'));  // 12.3 MiB
    ASSERT_TRUE(pump_until(*interp, [&] { return note(*view) == "12.3 of 45.6 MB"; }));
    EXPECT_NEAR(bar(*view), 12897485.0 * 100.0 / 47815066.0, 1e-9);
    test_support::screenshot(*interp, "update_progress");
    // A second update is not started while this one runs.
    uc::start(app, record(), update_options(feed()));
    EXPECT_EQ(mapped_titled("Updating Quorvane"), 1);
    // Cancel: the window stays as it is until the worker has stopped, then
    // closes without a word; nothing is started and no file is left.
    answer_boxes({"OK"});
    interp->call({view->cancel, "invoke"});
    EXPECT_TRUE(interp->exists(view->window));
    ASSERT_TRUE(pump_until(*interp, [&] { return !interp->exists(view->window); }));
    pump_for(*interp, 300);
    EXPECT_TRUE(seen.empty());
    EXPECT_TRUE(spawned.empty());
    EXPECT_TRUE(fs::is_empty(scratch.path() / "update"));
    EXPECT_TRUE(root_alive());
}

TEST_F(UpdateCheckTest, OnlyANewerCheckedReleaseStarts) {
    QuorvaneApp& app = open();
    struct Case {
        const char* name;
        up::ReleaseRecord rec;
    };
    const std::string base(up::DOWNLOADS_URL);
    for (const Case& c : std::vector<Case>{
             {"same version", {"1.0.9", base + "Quorvane-1.0.9-setup.exe", SHA_ABC}},
             {"older", {"1.0.8", base + "Quorvane-1.0.8-setup.exe", SHA_ABC}},
             {"no version", {"dev", base + "Quorvane-dev-setup.exe", SHA_ABC}},
             {"upper-case hash", {"1.3.0", base + "Quorvane-1.3.0-setup.exe", "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD"}},
             {"elsewhere", {"1.3.0", "https://talvenor.example/Quorvane-1.3.0-setup.exe", SHA_ABC}},
         }) {
        auto f = feed();
        f->push("abc");
        f->finish();
        uc::start(app, c.rec, update_options(f));
        EXPECT_FALSE(uc::progress_view(app)) << c.name;
        EXPECT_EQ(mapped_titled("Updating Quorvane"), 0) << c.name;
    }
    pump_for(*interp, 300);
    EXPECT_TRUE(spawned.empty());
    EXPECT_FALSE(fs::exists(scratch.path() / "update"));
}

TEST_F(UpdateCheckTest, ProgressTextsWithoutOrBeyondTheDeclaredSize) {
    QuorvaneApp& app = open();
    answer_boxes({"OK", "OK"});
    // No declared size: the bar stays empty, the label counts.
    auto f = feed();
    uc::start(app, record(), update_options(f));
    auto view = uc::progress_view(app);
    ASSERT_TRUE(view);
    ASSERT_TRUE(pump_until(*interp, [&] { return note(*view) == "0.0 MB"; }));
    f->push(std::string(7864320, 'x'));
    ASSERT_TRUE(pump_until(*interp, [&] { return note(*view) == "7.5 MB"; }));
    EXPECT_EQ(bar(*view), 0.0);
    f->finish();  // wrong hash: refused
    ASSERT_TRUE(pump_until(*interp, [&] { return seen.size() == 1; }));
    EXPECT_FALSE(interp->exists(view->window));  // closed before the warning
    EXPECT_EQ(seen[0].title, "Update");
    EXPECT_EQ(seen[0].text, up::safety_message());
    // More than declared: the bar stops at 100 while the label counts on;
    // the body then does not match its length and is refused.
    auto g = feed();
    g->length = "47395635";  // 45.2 MiB
    uc::start(app, record(), update_options(g));
    view = uc::progress_view(app);
    ASSERT_TRUE(view);
    g->push(std::string(48234496, 'x'));  // 46.0 MiB
    ASSERT_TRUE(pump_until(*interp, [&] { return note(*view) == "46.0 of 45.2 MB"; }));
    EXPECT_EQ(bar(*view), 100.0);
    g->finish();
    ASSERT_TRUE(pump_until(*interp, [&] { return seen.size() == 2; }));
    EXPECT_EQ(seen[1].text, up::generic_download_message());
    EXPECT_TRUE(fs::is_empty(scratch.path() / "update"));
    EXPECT_TRUE(spawned.empty());
}

TEST_F(UpdateCheckTest, HelperThatCannotStartLeavesTheProgramRunning) {
    QuorvaneApp& app = open();
    answer_boxes({"OK"});
    auto f = feed();
    f->push("abc");
    f->finish();
    uc::start(app, record(), update_options(f, false));  // no helper can start on this system
    ASSERT_TRUE(pump_until(*interp, [&] { return seen.size() == 1; }));
    EXPECT_EQ(seen[0].title, "Update");
    EXPECT_EQ(seen[0].text, "The installer could not be started. Download the update from talvenor.example.");
    EXPECT_TRUE(root_alive());
    std::ifstream in(scratch.path() / "update" / "Quorvane-1.3.0-setup.exe");
    std::string kept;
    in >> kept;
    EXPECT_EQ(kept, "abc");  // the checked installer stays
}

// ---- "Check for updates" of a packaged build against a local release service ------------------

class PackagedUpdateTest : public UpdateCheckTest {
protected:
    void SetUp() override {
        UpdateCheckTest::SetUp();
        server = std::make_unique<test_support::LocalHttps>();
    }
    void TearDown() override {
        UpdateCheckTest::TearDown();
        server.reset();
    }
    // The window with the Settings page's button on a packaged check.
    void open_packaged() {
        open([this](app::Hooks& h) {
            h.update.check_for_updates = [this](QuorvaneApp& a) {
                uc::CheckOptions o;
                o.choice = up::ReleaseChoice{.packaged = true, .keys = signer.keys(), .now = {}};
                o.update.dest_dir = [this] { return scratch.path() / "update"; };
                o.update.spawn = [this](const std::vector<std::string>& argv) { spawned.push_back(argv); };
                uc::check_updates(a, o);
            };
        });
        ASSERT_TRUE(window->select_ribbon_page("Settings"));
        interp->update();
    }
    void press_check_for_updates() {
        style::settings::SettingsPage* page = style::settings::settings_page(*window);
        ASSERT_NE(page, nullptr);
        const auto button = page->button("Check for updates");
        ASSERT_TRUE(button);
        interp->call({*button, "invoke"});
    }
    void serve(const std::string& token) {
        const Value reply = info({{"ok", true}, {"data", info({{"version", "1.3.0"}, {"release", token}})}});
        server->route("/softwares/api/quorvane/v1/latest.php", test_support::reply(200, core::json::dump(reply)));
        server->route("/softwares/Quorvane/downloads/Quorvane-1.3.0-setup.exe", test_support::reply(200, "abc"));
    }
    std::unique_ptr<test_support::LocalHttps> server;
    test_support::ReleaseSigner signer;
};

TEST_F(PackagedUpdateTest, SignedNewerReleaseIsInstalledFromInside) {
    open_packaged();
    serve(signer.release_token("1.3.0", SHA_ABC));
    answer_boxes({"Yes"});
    press_check_for_updates();
    EXPECT_EQ(status(), "Checking for updates\u2026");
    ASSERT_TRUE(pump_until(*interp, [&] { return !spawned.empty(); }, 20000));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].text,
              "Quorvane 1.3.0 is available (you have 1.0.9).\n\nUpdate now? Quorvane will close, install the update "
              "and reopen. Your settings and projects are kept.");
    ASSERT_EQ(spawned[0].size(), 9u);
    EXPECT_EQ(spawned[0][7], "-EncodedCommand");
    const fs::path setup = scratch.path() / "update" / "Quorvane-1.3.0-setup.exe";
    EXPECT_EQ(up::sha256_file(setup), SHA_ABC);
    // The program closes for the helper.
    EXPECT_TRUE(test_support::wait_until(*interp, "the program to close", [&] { return !root_alive(); }));
    EXPECT_TRUE(opened.empty());
}

TEST_F(PackagedUpdateTest, TamperedTokenGetsTheDownloadPage) {
    open_packaged();
    std::string token = signer.release_token("1.3.0", SHA_ABC);
    token[token.find('.') + 7] ^= 1;  // one character of the payload
    serve(token);
    answer_boxes({"Yes"});
    press_check_for_updates();
    ASSERT_TRUE(pump_until(*interp, [&] { return !opened.empty(); }, 20000));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].text, "Quorvane 1.3.0 is available (you have 1.0.9).\n\nDownload: " +
                                std::string(app_version::HOMEPAGE) + "\n\nOpen the download page?");
    EXPECT_EQ(opened[0], (std::vector<std::string>{"xdg-open", std::string(app_version::HOMEPAGE)}));
    pump_for(*interp, 300);
    EXPECT_TRUE(spawned.empty());
    for (const std::string& p : server->requests()) EXPECT_EQ(p.find("setup.exe"), std::string::npos) << p;
}

}  // namespace
