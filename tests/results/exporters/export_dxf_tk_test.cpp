// The main window's DXF slot: "CAD File (.dxf)" of the Export Project
// window writes the window's own drawing and the member assignments of the
// property stores.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "core/errors.hpp"
#include "draw/store.hpp"
#include "logic/stores.hpp"
#include "platform/os/os.hpp"
#include "results/exporters/export_dxf.hpp"
#include "results/exporters/export_dxf_tk.hpp"
#include "support/gui.hpp"
#include "support/stores.hpp"

namespace tk = platform::tk;

namespace {

TEST(DxfExportHook, WritesTheWindowsDrawingAndAssignments) {
    test_support::PrivateFolders folders;
    logic::reset_stores();
    tk::Interp interp("quorvane-test");
    app::Hooks hooks = app::standard_hooks();
    results::exporters::install_export_hooks(hooks);
    ASSERT_TRUE(hooks.exports.export_dxf);
    app::QuorvaneApp window(interp, std::move(hooks));
    const auto target = folders.path() / "frame.dxf";

    // No drawing yet: the sheet's own message, for the "CAD Export" box.
    window.dg.reset();
    try {
        window.hooks.exports.export_dxf(window, target.string());
        ADD_FAILURE() << "no error";
    } catch (const core::ValueError& e) {
        EXPECT_EQ(std::string(e.what()), results::exporters::export_dxf::NO_MEMBERS);
    }
    EXPECT_FALSE(std::filesystem::exists(target));

    window.dg = std::make_shared<draw::DrawingStore>();
    window.dg->add_node_direct(0, 0);
    window.dg->add_node_direct(6, 0);
    window.dg->add_node_direct(12, 0);
    window.dg->append_member_direct(0, 0, 6, 0);
    window.dg->append_member_direct(6, 0, 12, 0);
    test_support::steel_i_section({1, 2});
    window.hooks.exports.export_dxf(window, target.string());

    const std::string bytes = platform::os::read_file(target);
    // Joints A, B, C from the left, members AB and BC, as the canvas letters them.
    for (const char* line : {"\nOVERALL WIDTH = 12 m\n", "\nMembers: AB, BC\n", "\nSection: W300x200 (i-section)\n",
                             "\nh=300 mm, bf=200 mm, tw=10 mm, tf=15 mm\n", "\nMaterial: Steel S355\n",
                             "\nE = 210000 MPa\n", "\nC\n"}) {
        EXPECT_NE(bytes.find(line), std::string::npos) << line;
    }
    logic::reset_stores();
}

// The whole command: Export Project, "CAD File (.dxf)", the save dialog's
// answer, the file, the status line and the closing answer box.
TEST(DxfExportHook, ExportProjectCommandWritesTheSheet) {
    test_support::PrivateFolders folders;
    logic::reset_stores();
    tk::Interp interp("quorvane-test");
    app::Hooks hooks = app::standard_hooks();
    results::exporters::install_export_hooks(hooks);
    app::QuorvaneApp window(interp, std::move(hooks));
    interp.call({"wm", "geometry", ".", "1000x700+0+0"});
    interp.update();
    window.dg = std::make_shared<draw::DrawingStore>();
    window.dg->add_node_direct(0, 0);
    window.dg->add_node_direct(0, -5);
    window.dg->add_node_direct(10, -5);
    window.dg->add_node_direct(10, 0);
    window.dg->append_member_direct(0, 0, 0, -5);
    window.dg->append_member_direct(0, -5, 10, -5);
    window.dg->append_member_direct(10, -5, 10, 0);
    const auto target = folders.path() / "portal frame.dxf";
    window.ask_save_filename = [&](const core::Value&) { return target.string(); };

    window.export_results();
    interp.update();
    std::string chooser;
    for (const std::string& k : interp.call({"winfo", "children", "."}).as_strings()) {
        if (k.rfind(".dialog", 0) == 0) chooser = k;
    }
    ASSERT_FALSE(chooser.empty());
    test_support::screenshot(interp, "dxf_export_chooser", 300);
    const tk::Widget tile(
        interp.call({"grid", "slaves", tk::Widget(chooser + ".body"), "-row", 0}).as_strings().at(0));

    // The answer box is closed from inside its wait; one that never shows
    // fails the test instead of hanging it.  When it shows, the chooser is
    // already gone: the box stands alone over the main window.
    tk::Timer dismiss;
    int tries = 0;
    bool chooser_gone_first = false;
    std::function<void()> look = [&] {
        std::vector<std::string> boxes;
        for (const std::string& k : interp.call({"winfo", "children", "."}).as_strings()) {
            if ((k.rfind(".dialog", 0) == 0 && k != chooser) || k.find("__tk__messagebox") != std::string::npos)
                boxes.push_back(k);
        }
        for (const std::string& k : boxes) {
            if (interp.call({"winfo", "ismapped", tk::Widget(k)}).as_bool()) {
                chooser_gone_first = !interp.exists(tk::Widget(chooser));
                EXPECT_EQ(interp.call({"wm", "title", tk::Widget(k)}).str(), "CAD Export");
                test_support::screenshot(interp, "dxf_export_done", 300);
                interp.call({"event", "generate", tk::Widget(k), "<Escape>"});
                return;
            }
        }
        if (++tries > 500) {
            ADD_FAILURE() << "no answer box appeared";
            for (const std::string& k : boxes) interp.call({"destroy", tk::Widget(k)});
            return;
        }
        dismiss = interp.after(20, look);
    };
    dismiss = interp.after(20, look);
    interp.call({"event", "generate", tile, "<Button-1>"});

    EXPECT_TRUE(chooser_gone_first);
    EXPECT_FALSE(interp.exists(tk::Widget(chooser)));
    EXPECT_EQ(window.status_var ? window.status_var->get() : "", "CAD drawing exported: " + target.string());
    const std::string bytes = platform::os::read_file(target);
    EXPECT_TRUE(bytes.starts_with("0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1009\n"));
    EXPECT_NE(bytes.find("\nOVERALL WIDTH = 10 m\n"), std::string::npos);
    EXPECT_NE(bytes.find("\nNo section/material assignments recorded.\n"), std::string::npos);
}

}  // namespace
