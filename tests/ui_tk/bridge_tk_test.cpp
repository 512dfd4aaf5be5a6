// The model bridge: the load-case name from the window's load sets, the
// project title, a window without a drawing, and the orphan clean-up that
// every build runs first.
#include "ui_tk/bridge.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/app.hpp"
#include "draw/store.hpp"
#include "draw/view_tk.hpp"
#include "logic/stores.hpp"
#include "support/gui.hpp"
#include "ui_tk/bridge_detail.hpp"

namespace tk = platform::tk;
using app::QuorvaneApp;
using core::Value;

namespace {

TEST(BridgeLoadCase, Names) {
    const Value named = Value::Map{{"name", "1.2D+1.6L"}, {"loads", Value::List{}}};
    const Value nameless = Value::Map{{"loads", Value::List{}}};
    const Value blank = Value::Map{{"name", ""}};
    const Value empty = Value::Map{};
    const Value numbered = Value::Map{{"name", 3}};
    struct Case {
        const char* what;
        bool show_only;
        const Value* active;
        std::string expected;
    };
    const Case cases[] = {
        {"display on, named combination", true, &named, "1.2D+1.6L"},
        {"display on, no name entry", true, &nameless, "Active load combination"},
        {"display on, empty name stays empty", true, &blank, ""},
        {"display on, a number for a name", true, &numbered, "3"},
        {"display on, empty mapping", true, &empty, "Current basic load case"},
        {"display on, no combination", true, nullptr, "Current basic load case"},
        {"display off, combination active", false, &named, "Current basic load case"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ui_tk::bridge::detail::load_case_name(c.show_only, c.active), c.expected);
    }
}

class BridgeTest : public ::testing::Test {
protected:
    void SetUp() override {
        logic::reset_stores();
        interp = std::make_unique<tk::Interp>("quorvane-test");
        app::Hooks hooks = app::standard_hooks();
        draw::install_draw_hooks(hooks);
        window = std::make_unique<QuorvaneApp>(*interp, std::move(hooks));
        interp->update();
    }
    void TearDown() override {
        window.reset();
        interp.reset();
        logic::reset_stores();
    }
    std::string status() const { return window->status_var ? window->status_var->get() : ""; }

    test_support::PrivateFolders folders;
    std::unique_ptr<tk::Interp> interp;
    std::unique_ptr<QuorvaneApp> window;
};

}  // namespace

// The window's load sets pick the name: an active combination by index
// while the combination display is on; an index past the end is none.
TEST_F(BridgeTest, ModelNamesTheAnalysedCase) {
    draw::DrawingStore& dg = draw::store(*window);
    dg.add_node_direct(0.0, 0.0);
    dg.add_node_direct(5.0, 0.0);
    dg.append_member_direct(0.0, 0.0, 5.0, 0.0);
    window->loads.generated_load_combinations = {Value::Map{{"name", "1.4D"}, {"loads", Value::List{}}}};
    window->loads.active_load_combination_id = 0;

    EXPECT_EQ(ui_tk::bridge::build_structural_model(*window)->load_case_name(), "Current basic load case");
    window->loads.show_load_combinations_only = true;
    EXPECT_EQ(ui_tk::bridge::build_structural_model(*window)->load_case_name(), "1.4D");
    window->loads.active_load_combination_id = 1;
    EXPECT_EQ(ui_tk::bridge::build_structural_model(*window)->load_case_name(), "Current basic load case");
}

TEST_F(BridgeTest, TitleAndMissingDrawing) {
    window->dg.reset();
    auto m = ui_tk::bridge::build_structural_model(*window);
    EXPECT_TRUE(m->nodes().empty());
    EXPECT_TRUE(m->members().empty());
    EXPECT_EQ(m->title(), "");
    window->project.project_title = "Footbridge";
    EXPECT_EQ(ui_tk::bridge::build_structural_model(*window)->title(), "Footbridge");
}

// Building the model deletes a placement whose member was erased and says
// so; the library definition stays.  Joints come out in engineering axes.
TEST_F(BridgeTest, BuildRemovesOrphanedPlacements) {
    draw::DrawingStore& dg = draw::store(*window);
    dg.add_node_direct(0.0, 0.0);
    dg.add_node_direct(4.0, -3.0);  // 3 m above A on the canvas (y down)
    dg.append_member_direct(0.0, 0.0, 4.0, -3.0);
    auto def = logic::save_load(std::make_shared<logic::Load>(0, "point", "member"));
    def->P_kN = 5.0;
    auto kept = logic::copy_load_for_application(*def);
    kept->x = 1.0;
    logic::apply_load_to_member(1, kept);
    auto lost = std::make_shared<logic::Load>(9, "point", "member");
    lost->definition_id = def->id;
    lost->member_id = 4;
    lost->x = 1.0;
    logic::save_load(lost);
    window->update_status("Ready");

    auto m = ui_tk::bridge::build_structural_model(*window);
    EXPECT_EQ(status(), "Removed obsolete load placement(s): #9");
    ASSERT_EQ(logic::list_loads().size(), 2u);
    EXPECT_EQ(m->member_loads().size(), 1u);
    ASSERT_EQ(m->nodes().size(), 2u);
    EXPECT_EQ(m->nodes()[1].y(), 3.0);

    window->update_status("Ready");
    (void)ui_tk::bridge::build_structural_model(*window);
    EXPECT_EQ(status(), "Ready");
}
