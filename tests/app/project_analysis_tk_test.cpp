// A saved project opened and analysed without an edit: the analysis is not
// a change to the project, so nothing asks to save it.
#include "ui_tk/project_actions.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "app/commands.hpp"
#include "app/predefined_commands_tk.hpp"
#include "app/project_io.hpp"
#include "core/json.hpp"
#include "draw/store.hpp"
#include "draw/view_tk.hpp"
#include "logic/session.hpp"
#include "logic/stores.hpp"
#include "support/gui.hpp"
#include "support/method_dialog_window.hpp"
#include "support/stores.hpp"
#include "ui_tk/bridge.hpp"
#include "ui_tk/method_dialog.hpp"
#include "ui_tk/method_dialog_run.hpp"
#include "ui_tk/solution_viewer_tk.hpp"
#include "units.hpp"

namespace fs = std::filesystem;
namespace tk = platform::tk;
namespace pa = ui_tk::project_actions;
namespace io = app::project_io;
namespace md = ui_tk::method_dialog;
using app::QuorvaneApp;
using core::Value;

namespace {

class ProjectAnalysisTest : public ::testing::Test {
protected:
    void SetUp() override {
        logic::reset_stores();
        interp = std::make_unique<tk::Interp>("quorvane-test");
        app::Hooks hooks = app::standard_hooks();
        draw::install_draw_hooks(hooks);
        pa::install_project_hooks(hooks);
        window = std::make_unique<QuorvaneApp>(*interp, std::move(hooks));
        interp->update();
        io::reset(*window);
        auto& p = pa::prompts();
        p.ask_yes_no_cancel = [this](QuorvaneApp&, const std::string& title, const std::string& text) {
            asked.push_back(title + "|" + text);
            return std::optional<bool>(false);
        };
        p.show = [](QuorvaneApp&, const std::string&, const std::string&, const std::string&) {};
        p.ask_save_file = [this](QuorvaneApp&, const Value&) { return save_answer; };
        auto& s = md::detail::run_seams();
        s.show_info = [](QuorvaneApp&, const std::string&, const std::string&) {};
        s.show_error = [this](QuorvaneApp&, const std::string& title, const std::string& text) {
            ADD_FAILURE() << title << ": " << text;
        };
    }
    void TearDown() override {
        EXPECT_TRUE(ui_tk::shutdown_layout_workers(std::chrono::seconds(60)));
        md::detail::reset_run_seams();
        pa::reset_prompts();
        window.reset();
        interp.reset();
        units::set_system("SI");
        logic::reset_stores();
    }

    // A two-bay portal frame, fixed at its feet, with a load on each beam
    // and a sway load, its members given a steel section.
    void draw_portal() {
        draw::DrawingStore& dg = draw::store(*window);
        for (double x : {0.0, 6.0, 12.0}) {
            dg.add_node_direct(x, 0.0);
            dg.add_node_direct(x, 4.0);
        }
        dg.append_member_direct(0.0, 0.0, 0.0, 4.0);
        dg.append_member_direct(6.0, 0.0, 6.0, 4.0);
        dg.append_member_direct(12.0, 0.0, 12.0, 4.0);
        dg.append_member_direct(0.0, 4.0, 6.0, 4.0);
        dg.append_member_direct(6.0, 4.0, 12.0, 4.0);
        for (int node : {1, 3, 5}) dg.supports.push_back({node, "Fixed", 90.0});
        test_support::steel_i_section({1, 2, 3, 4, 5});
        for (std::int64_t member : {4, 5}) {
            auto udl = std::make_shared<logic::Load>(0, "udl", "member");
            udl->w_kNpm = 10.0;
            logic::save_load(udl);
            auto copy = logic::copy_load_for_application(*udl);
            copy->start = 0.0;
            copy->end = 6.0;
            logic::apply_load_to_member(member, copy);
        }
    }

    // The analysis as the method dialog's Run starts it: the choice
    // remembered, then the run to its end and the solution shown.
    void analyse(const std::string& code) {
        window->analysis.v1_last_choice = results::MethodChoice{code, std::nullopt};
        auto model = ui_tk::bridge::build_structural_model(*window);
        auto cls = app::commands::classify(*model);
        md::run_and_show(*window, model, cls, code, std::nullopt);
        ASSERT_TRUE(test_support::wait_for_run(*interp, *window));
    }

    test_support::PrivateFolders folders;
    std::unique_ptr<tk::Interp> interp;
    std::unique_ptr<QuorvaneApp> window;
    std::vector<std::string> asked;
    std::string save_answer;
};

}  // namespace

// The project was saved after an analysis by the same method, then opened
// again: analysing it again changes nothing a save would write.
TEST_F(ProjectAnalysisTest, AnalysingAnOpenedProjectLeavesItUnchanged) {
    for (const char* method : {"direct_stiffness", "slope_deflection", "moment_distribution"}) {
        SCOPED_TRACE(method);
        io::reset(*window);
        draw_portal();
        analyse(method);
        const fs::path file = folders.path() / (std::string(method) + ".qvn");
        save_answer = file.string();
        ASSERT_TRUE(pa::save_as(*window));
        ASSERT_FALSE(io::is_dirty(*window));

        io::reset(*window);
        ASSERT_TRUE(pa::open_path(*window, file.string()));
        ASSERT_FALSE(io::is_dirty(*window));
        const std::string opened = core::json::dump(io::snapshot(*window).get("session"));
        const std::string opened_canvas = core::json::dump(io::snapshot(*window).get("canvas"));

        analyse(method);
        EXPECT_EQ(core::json::dump(io::snapshot(*window).get("session")), opened);
        EXPECT_EQ(core::json::dump(io::snapshot(*window).get("canvas")), opened_canvas);
        EXPECT_FALSE(io::is_dirty(*window));
        asked.clear();
        EXPECT_TRUE(pa::confirm_discard(*window));
        EXPECT_TRUE(asked.empty()) << asked.front();
    }
}

// The frame the structure wizard places, with its dead, live and wind
// loads on the members, saved after an analysis and opened again.
TEST_F(ProjectAnalysisTest, AnalysingAnOpenedWizardFrameLeavesItUnchanged) {
    ASSERT_TRUE(app::predefined::insert_predefined_frame(*window, "Portal (1-Bay)", app::predefined::WizardLoads{5, 3, 5}));
    analyse("slope_deflection");
    const fs::path file = folders.path() / "wizard.qvn";
    save_answer = file.string();
    ASSERT_TRUE(pa::save_as(*window));
    io::reset(*window);
    ASSERT_TRUE(pa::open_path(*window, file.string()));
    ASSERT_FALSE(io::is_dirty(*window));
    const Value opened = io::snapshot(*window);

    analyse("slope_deflection");
    const Value now = io::snapshot(*window);
    for (const char* key : {"canvas", "session", "load_sets", "last_analysis", "title", "units"})
        EXPECT_EQ(core::json::dump(now.get(key)), core::json::dump(opened.get(key))) << key;
    EXPECT_FALSE(io::is_dirty(*window));
}
