// The main window opens the worked-solution viewer on the document it
// holds: the viewer is kept in analysis.v1_viewer, reads the method notes
// and the stale check through the window, rebuilds the held document when
// the audience mode changes, follows a Settings change, and is let go when
// its window closes.
#include "app/app.hpp"
#include "app/commands.hpp"
#include "app/solution_view.hpp"
#include "core/errors.hpp"
#include "support/gui.hpp"
#include "support/structures.hpp"
#include "ui_tk/solution_viewer_tk.hpp"
#include "utils/preferences.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

namespace tk = platform::tk;

namespace {

class ViewerHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        interp = std::make_unique<tk::Interp>("quorvane-test");
        app::Hooks hooks = app::standard_hooks();
        app::install_viewer_hooks(hooks);
        hooks.analysis.solution_stale_message = [this](app::QuorvaneApp&) { return stale; };
        window = std::make_unique<app::QuorvaneApp>(*interp, std::move(hooks));
        interp->update();
        // What an analysis run of the simply supported beam leaves behind.
        auto& a = window->analysis;
        a.v1_model = std::make_shared<const model::structure::StructuralModel>(test_support::simple_beam());
        a.v1_cls = app::commands::classify(*a.v1_model);
        auto result = std::make_shared<solver::result::AnalysisResult>(
            *app::commands::run_analysis(*a.v1_model, "classical_equilibrium", std::nullopt, std::nullopt, a.v1_cls));
        result->record["notes"] = core::Value::List{core::Value("  "), core::Value(AXIAL_NOTE)};
        a.v1_result = result;
        a.v1_document = app::commands::build_solution(*a.v1_model, *a.v1_result, "student", a.v1_cls);
    }
    void TearDown() override {
        EXPECT_TRUE(ui_tk::shutdown_layout_workers(std::chrono::seconds(60)));  // no layout outlives the test
        window.reset();
        interp.reset();
    }
    std::string status() const { return window->status_var ? window->status_var->get() : ""; }
    bool wait_pages(ui_tk::SolutionViewer& v) {
        return test_support::pump_until(*interp, [&] { return !v.busy && v.pages && !v.pages->empty(); }, 120000);
    }

    static constexpr const char* AXIAL_NOTE =
        "Includes axial deformation; the classical methods assume axially rigid members, so their results can "
        "differ slightly (typically well under 2 %).";
    test_support::PrivateFolders folders;
    std::unique_ptr<tk::Interp> interp;
    std::unique_ptr<app::QuorvaneApp> window;
    std::optional<std::string> stale;
};

TEST_F(ViewerHostTest, OpensOnTheHeldDocumentAndFollowsTheWindow) {
    stale = std::string(app::commands::STALE_SOLUTION_MESSAGE);
    auto viewer = app::show_solution(*window);
    ASSERT_TRUE(viewer);
    EXPECT_EQ(window->analysis.v1_viewer, viewer);
    EXPECT_EQ(viewer->doc, window->analysis.v1_document);
    // Its own window on the root, with the notes of the result and the banner.
    const std::string top = interp->call({"winfo", "toplevel", viewer->frame}).str();
    EXPECT_NE(top, ".");
    EXPECT_EQ(interp->call({"wm", "title", top}).str(), "Detailed Solution");
    EXPECT_EQ(interp->call({viewer->notes_label, "cget", "-text"}).str(), std::string("\u2139 Note: ") + AXIAL_NOTE);
    EXPECT_EQ(interp->call({viewer->stale_label, "cget", "-text"}).str(),
              "\u26a0 Model changed since this solution \u2014 run the analysis again.");
    ASSERT_TRUE(wait_pages(*viewer));

    // A tab change reports on the main window's status line.
    interp->call({viewer->book, "select", viewer->tables});
    interp->update();
    EXPECT_EQ(status(), "Showing: Tables");
    interp->call({viewer->book, "select", viewer->detail});
    interp->update();

    // Picking "Compact": the window's mode changes at once; the document,
    // built on the viewer's worker, becomes the window's held one too.
    const auto student_doc = window->analysis.v1_document;
    interp->call({viewer->mode_box, "set", "Compact"});
    interp->call({"event", "generate", viewer->mode_box, "<<ComboboxSelected>>"});
    EXPECT_EQ(window->analysis.v1_mode, "compact");
    EXPECT_EQ(window->analysis.v1_document, student_doc);
    ASSERT_TRUE(wait_pages(*viewer));
    ASSERT_NE(window->analysis.v1_document, student_doc);
    EXPECT_EQ(window->analysis.v1_document->mode, "compact");
    EXPECT_EQ(viewer->doc, window->analysis.v1_document);

    // A Settings change lays the pages out again.
    ASSERT_TRUE(window->hooks.viewer.refresh_appearance);
    window->hooks.viewer.refresh_appearance(*window);
    EXPECT_TRUE(viewer->busy);
    ASSERT_TRUE(wait_pages(*viewer));

    // Closing the viewer's window lets it go; Print then asks for a run.
    std::weak_ptr<ui_tk::SolutionViewer> weak = viewer;
    viewer.reset();
    interp->call({"destroy", top});
    EXPECT_EQ(window->analysis.v1_viewer, nullptr);
    EXPECT_TRUE(weak.expired());
    window->print_solution();
    EXPECT_EQ(status(), app::PRINT_NEEDS_ANALYSIS);
}

TEST_F(ViewerHostTest, AContainerOfTheWindowHoldsOneViewerAtATime) {
    const tk::Widget holder = interp->root().child("results");
    interp->call({"frame", holder});
    auto first = app::show_solution(*window, holder);
    std::weak_ptr<ui_tk::SolutionViewer> weak = first;
    first.reset();
    auto second = app::show_solution(*window, holder);
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(window->analysis.v1_viewer, second);
    EXPECT_EQ(interp->call({"winfo", "children", holder}).as_strings(),
              (std::vector<std::string>{second->frame.path()}));
    // Toolbar, notes and tabs; no banner while the check finds no change.
    EXPECT_EQ(interp->call({"pack", "slaves", second->frame}).as_strings(),
              (std::vector<std::string>{second->toolbar.path(), second->notes_label.path(), second->book.path()}));
    // The window closes with its viewer open.
    second.reset();
    window.reset();
}

TEST_F(ViewerHostTest, NothingToShowWithoutADocument) {
    window->analysis.v1_document.reset();
    EXPECT_THROW(app::show_solution(*window), core::ValueError);
    EXPECT_EQ(window->analysis.v1_viewer, nullptr);
}

}  // namespace
