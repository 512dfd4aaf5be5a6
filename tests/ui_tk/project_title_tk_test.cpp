// The window title's unsaved-changes mark after the change notices: the
// interface thread only copies the model, a worker makes its fingerprint,
// and the title follows when the answer comes back; a change while a check
// runs is checked after it, and a change undone back to the saved state
// leaves the title clean.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "app/load_edits_tk.hpp"
#include "app/model_change.hpp"
#include "app/project_io.hpp"
#include "app/undo_history.hpp"
#include "draw/store.hpp"
#include "draw/view_tk.hpp"
#include "logic/session.hpp"
#include "logic/stores.hpp"
#include "persistence/project_format.hpp"
#include "support/gui.hpp"
#include "ui_tk/project_actions.hpp"
#include "units.hpp"

namespace {

namespace tk = platform::tk;
namespace pa = ui_tk::project_actions;
namespace io = app::project_io;
using core::Value;
using test_support::wait_until;

const std::string kDirty = "\xE2\x80\xA2 Quorvane \xE2\x80\x94 Untitled";
const std::string kClean = "Quorvane \xE2\x80\x94 Untitled";

class ProjectTitleTest : public ::testing::Test {
protected:
    void SetUp() override {
        interp = std::make_unique<tk::Interp>("quorvane-test");
        app::Hooks hooks = app::standard_hooks();
        draw::install_draw_hooks(hooks);
        pa::install_project_hooks(hooks);
        window = std::make_unique<app::QuorvaneApp>(*interp, std::move(hooks));
        interp->update();
        io::reset(*window);
        pa::start_timers(*window);
        pa::update_title(*window);
    }
    void TearDown() override {
        window.reset();
        interp.reset();
        units::set_system("SI");
        (void)logic::load_session(Value::Map{{"loads", Value::List{}}});
    }
    std::string title() { return interp->call({"wm", "title", "."}).str(); }
    // The change notices' run, as their timer makes it.
    void notices() { app::run_model_change_listeners(*window); }

    test_support::PrivateFolders folders;
    std::unique_ptr<tk::Interp> interp;
    std::unique_ptr<app::QuorvaneApp> window;
};

TEST_F(ProjectTitleTest, AChangeNoticeMarksTheTitleFromAWorkerAndTheUndoneChangeClearsIt) {
    ASSERT_EQ(title(), kClean);
    draw::DrawingStore& dg = draw::store(*window);
    const draw::Id joint = dg.add_node_direct(2.0, 3.0);
    notices();
    // The notice only started the check: the title still shows what it did.
    EXPECT_TRUE(pa::title_check_pending(*window));
    EXPECT_EQ(title(), kClean);
    ASSERT_TRUE(wait_until(*interp, "the title's mark", [&] { return title() == kDirty; }));
    EXPECT_FALSE(pa::title_check_pending(*window));
    EXPECT_TRUE(io::is_dirty(*window));

    // Taken away again, and the joint counter put back: the saved state.
    std::erase_if(dg.nodes, [&](const draw::NodeRow& n) { return n.id == joint; });
    dg.next_node_id = joint;
    notices();
    ASSERT_TRUE(wait_until(*interp, "the clean title", [&] { return title() == kClean; }));
    EXPECT_FALSE(io::is_dirty(*window));
}

TEST_F(ProjectTitleTest, AChangeWhileACheckRunsIsCheckedAfterIt) {
    window->project.project_title = "bridge";
    notices();
    ASSERT_TRUE(pa::title_check_pending(*window));
    // Back to the clean state before the first answer is in: that answer
    // (dirty) is stale, the second one decides.
    window->project.project_title = "";
    notices();
    ASSERT_TRUE(wait_until(*interp, "both checks", [&] { return !pa::title_check_pending(*window); }));
    EXPECT_EQ(title(), kClean);
    // And the other way round: a change made while a check of the clean
    // state runs ends marked.
    notices();
    window->project.project_title = "truss";
    notices();
    ASSERT_TRUE(wait_until(*interp, "the marked title",
                           [&] { return title() == "\xE2\x80\xA2 Quorvane \xE2\x80\x94 truss"; }));
}

TEST_F(ProjectTitleTest, ATitleSetAtOnceOutranksAnOlderCheck) {
    window->project.project_title = "bridge";
    notices();
    ASSERT_TRUE(pa::title_check_pending(*window));
    // Saved meanwhile: the answer about the model before the save would
    // mark the title again.
    window->project.project_title = "";
    io::mark_clean(*window);
    pa::update_title(*window);
    ASSERT_TRUE(wait_until(*interp, "the check", [&] { return !pa::title_check_pending(*window); }));
    EXPECT_EQ(title(), kClean);
}

TEST_F(ProjectTitleTest, AWindowClosedDuringACheckEndsItsWorker) {
    window->project.project_title = "bridge";
    notices();
    ASSERT_TRUE(pa::title_check_pending(*window));
    interp->call({"destroy", "."});  // the worker is joined with the timers
    window.reset();
    interp.reset();
}

// Each edit made through its command and then undone (every undo entry it
// pushed) leaves the project as saved: the title clean, and the file that
// would be written, id counters included, the same as before the edit.
struct UndoneEdit {
    const char* name;
    std::function<void(app::QuorvaneApp&)> edit;
};

TEST_F(ProjectTitleTest, AnEditUndoneLeavesTheSavedProjectAndACleanTitle) {
    const std::vector<UndoneEdit> edits = {
        {"a joint", [](app::QuorvaneApp& a) { draw::create_node(a, 2.0, -3.0); }},
        {"a member", [](app::QuorvaneApp& a) { draw::create_member(a, 0.0, -5.0, 4.0, -5.0); }},
        {"a joint that splits a member", [](app::QuorvaneApp& a) { draw::create_node(a, 2.0, 0.0); }},
        {"two joints and a member", [](app::QuorvaneApp& a) {
             draw::create_node(a, 7.0, 0.0);
             draw::create_node(a, 7.0, -3.0);
             draw::create_member(a, 7.0, 0.0, 7.0, -3.0);
         }},
        {"a placed load deleted", [](app::QuorvaneApp& a) {
             const auto loads = logic::list_loads();
             ASSERT_FALSE(loads.empty());
             ASSERT_TRUE(app::delete_placed_load(a, loads.back()->id, false));
         }},
    };
    for (const UndoneEdit& e : edits) {
        SCOPED_TRACE(e.name);
        io::reset(*window);
        draw::DrawingStore& dg = draw::store(*window);
        dg.add_node_direct(0.0, 0.0);
        dg.add_node_direct(4.0, 0.0);
        dg.append_member_direct(0.0, 0.0, 4.0, 0.0);
        auto def = logic::save_load(std::make_shared<logic::Load>(0, "point", "member"));
        def->P_kN = 5.0;
        auto placed = logic::copy_load_for_application(*def);
        placed->x = 1.0;
        logic::apply_load_to_member(1, placed);
        app::clear_undo(*window);  // as after Open
        io::mark_clean(*window);
        pa::update_title(*window);
        const Value saved = io::snapshot(*window);
        ASSERT_EQ(title(), kClean);

        e.edit(*window);
        notices();
        ASSERT_TRUE(wait_until(*interp, "the mark", [&] { return title() == kDirty; }));
        while (!window->edit.undo_stack.empty()) app::undo_last(*window);
        notices();
        ASSERT_TRUE(wait_until(*interp, "the clean title", [&] {
            return !pa::title_check_pending(*window) && title() == kClean;
        }));
        EXPECT_FALSE(io::is_dirty(*window));
        EXPECT_EQ(io::snapshot(*window).get("canvas"), saved.get("canvas"));
        EXPECT_EQ(io::snapshot(*window).get("session"), saved.get("session"));
    }
}

// The autosave tick copies the project and leaves the rest to a worker: a
// clean project writes nothing, a changed one is written as the snapshot
// says, and one discarded (saved, closed) while the worker runs is not
// written again.
TEST_F(ProjectTitleTest, TheAutosaveIsWrittenOnAWorkerAndADiscardedOneStaysGone) {
    namespace fs = std::filesystem;
    auto files = [] {
        std::vector<fs::path> out;
        if (!fs::exists(io::autosave_dir())) return out;
        for (const auto& e : fs::directory_iterator(io::autosave_dir()))
            if (e.path().extension() == ".qvn") out.push_back(e.path());
        return out;
    };
    auto settled = [&] {
        return wait_until(*interp, "the autosave", [&] { return !pa::autosave_pending(*window); });
    };
    pa::start_autosave(*window);
    ASSERT_TRUE(settled());
    EXPECT_TRUE(files().empty());

    draw::store(*window).add_node_direct(2.0, 3.0);
    window->project.project_title = "bridge";
    pa::start_autosave(*window);
    ASSERT_TRUE(settled());
    ASSERT_EQ(files().size(), 1u);
    ASSERT_TRUE(window->project.autosave_id);
    EXPECT_EQ(files()[0], io::autosave_dir() / (*window->project.autosave_id + ".qvn"));
    const Value written = persistence::read(files()[0]);
    const Value now = io::snapshot(*window);
    EXPECT_EQ(written.get("canvas"), now.get("canvas"));
    EXPECT_EQ(written.get("session"), now.get("session"));
    EXPECT_EQ(written.get("title"), now.get("title"));
    EXPECT_EQ(written.get("autosave_source").as_text(), "");

    window->project.project_title = "truss";
    pa::start_autosave(*window);
    io::discard_autosave(*window);  // before or after the write: gone either way
    ASSERT_TRUE(settled());
    EXPECT_TRUE(files().empty());
}

}  // namespace
