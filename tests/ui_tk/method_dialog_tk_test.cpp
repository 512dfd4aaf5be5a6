// The method and classification dialogs on a display, driven as the user
// drives them: drawings in the store, radio buttons and footer buttons
// invoked, clicks and keys generated on the main window's canvas.
#include "ui_tk/method_dialog.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "app/commands.hpp"
#include "draw/store.hpp"
#include "draw/tools_tk.hpp"
#include "draw/view_tk.hpp"
#include "logic/section_store.hpp"
#include "logic/session.hpp"
#include "logic/stores.hpp"
#include "support/gui.hpp"
#include "ui_tk/bridge.hpp"
#include "ui_tk/method_dialog_run.hpp"
#include "ui_schema/ui_schema.hpp"
#include "ui_tk/technical_dialog.hpp"
#include "units.hpp"

namespace tk = platform::tk;
namespace md = ui_tk::method_dialog;
using app::QuorvaneApp;
using core::Value;

namespace {

class MethodDialogTk : public ::testing::Test {
protected:
    void SetUp() override {
        logic::reset_stores();
        interp = std::make_unique<tk::Interp>("quorvane-test");
        app::Hooks hooks = app::standard_hooks();
        draw::install_draw_hooks(hooks);
        draw::install_tool_hooks(hooks);
        md::install_method_dialog_hooks(hooks);
        window = std::make_unique<QuorvaneApp>(*interp, std::move(hooks));
        interp->call({"wm", "geometry", ".", "1200x800+0+0"});
        interp->update();
        auto& s = md::detail::run_seams();
        s.show_info = [this](QuorvaneApp&, const std::string& title, const std::string& text) {
            boxes.push_back(title + "|" + text);
        };
        s.show_error = [this](QuorvaneApp&, const std::string& title, const std::string& text) {
            boxes.push_back(title + "|" + text);
        };
        // The viewer is not part of these tests.
        window->hooks.analysis.open_results_view = [](QuorvaneApp&, std::optional<tk::Widget>) {};
    }
    void TearDown() override {
        md::finish_cut_pick(*window, false);
        md::detail::reset_run_seams();
        window.reset();
        interp.reset();
        logic::reset_stores();
        units::set_system("SI");
    }

    std::string status() const { return window->status_var ? window->status_var->get() : ""; }
    std::string cget(const std::string& w, const char* option) { return interp->call({w, "cget", option}).str(); }

    // Every descendant of `top` (depth first, in creation order).
    std::vector<std::string> descendants(const std::string& top) {
        std::vector<std::string> out;
        std::function<void(const std::string&)> walk = [&](const std::string& w) {
            for (const std::string& c : interp->call({"winfo", "children", w}).as_strings()) {
                out.push_back(c);
                walk(c);
            }
        };
        walk(top);
        return out;
    }
    // The widgets of this class under `top` whose -text is `text`.
    std::vector<std::string> with_text(const std::string& top, const std::string& cls, const std::string& text) {
        std::vector<std::string> out;
        for (const std::string& w : descendants(top)) {
            if (interp->call({"winfo", "class", w}).str() != cls) continue;
            if (cget(w, "-text") == text) out.push_back(w);
        }
        return out;
    }
    std::string one(const std::string& top, const std::string& cls, const std::string& text) {
        auto found = with_text(top, cls, text);
        EXPECT_EQ(found.size(), 1u) << cls << " " << text;
        return found.empty() ? std::string(".") : found.front();
    }
    // Whether a packed or gridded widget is placed.
    bool placed(const std::string& w) { return !interp->call({"winfo", "manager", w}).str().empty(); }
    std::string method_window() { return window->analysis.v1_method_window.value_or(""); }
    bool exists(const std::string& w) { return !w.empty() && interp->exists(tk::Widget(w)); }
    // The open "Model Classification" windows.
    std::vector<std::string> classification_windows() {
        std::vector<std::string> out;
        for (const std::string& w : interp->call({"winfo", "children", "."}).as_strings()) {
            if (interp->call({"winfo", "class", w}).str() != "Toplevel") continue;
            if (interp->call({"wm", "title", w}).str() == "Model Classification") out.push_back(w);
        }
        return out;
    }

    // A steel I-section on the given members.
    static void steel_section(const std::vector<std::int64_t>& members) {
        logic::Material steel(0, "Steel S355", "Steel", 210000, 78.5);
        logic::save_material(steel);
        Value dims = Value::Map{};
        dims["h_mm"] = 300;
        dims["bf_mm"] = 200;
        dims["tw_mm"] = 10;
        dims["tf_mm"] = 15;
        auto section = std::make_shared<logic::Section>(0, "W300x200", "i-section", dims);
        section->material_id = steel.id;
        logic::save_section(section);
        logic::assign_section_to_members(section->id, members);
    }

    // Propped cantilever 8 m: fixed at A, roller at B, 10 kN/m downward.
    void propped_cantilever(bool with_section = true) {
        draw::DrawingStore& dg = draw::store(*window);
        dg.add_node_direct(0.0, 0.0);
        dg.add_node_direct(8.0, 0.0);
        dg.append_member_direct(0.0, 0.0, 8.0, 0.0);
        dg.supports.push_back({1, "Fixed", 90.0});
        dg.supports.push_back({2, "Roller", 90.0});
        if (with_section) steel_section({1});
        auto udl = std::make_shared<logic::Load>(0, "udl", "member");
        udl->w_kNpm = 10.0;
        logic::save_load(udl);
        auto copy = logic::copy_load_for_application(*udl);
        copy->start = 0.0;
        copy->end = 8.0;
        logic::apply_load_to_member(1, copy);
    }

    // A triangle truss: A (0, 0) pinned, B (4, 0) on a roller, C 2 m above
    // the middle; members 1 AB, 2 AC, 3 BC.
    void triangle_truss() {
        draw::DrawingStore& dg = draw::store(*window);
        dg.add_node_direct(0.0, 0.0);
        dg.add_node_direct(4.0, 0.0);
        dg.add_node_direct(2.0, -2.0);
        dg.append_member_direct(0.0, 0.0, 4.0, 0.0);
        dg.append_member_direct(0.0, 0.0, 2.0, -2.0);
        dg.append_member_direct(4.0, 0.0, 2.0, -2.0);
        dg.supports.push_back({1, "Hinge", 90.0});
        dg.supports.push_back({2, "Roller", 90.0});
        dg.structure_type = "truss";
        for (draw::Id m : {1, 2, 3}) dg.member_roles[m] = "truss";
        steel_section({1, 2, 3});
        draw::fit_view(*window);
        interp->update();
    }

    // Canvas pixel of the middle of a drawing segment.
    std::pair<long long, long long> middle(double x0, double y0, double x1, double y1) {
        const auto c = draw::to_canvas(window->view, (x0 + x1) / 2, (y0 + y1) / 2);
        return {c[0], c[1]};
    }
    void click_canvas(std::pair<long long, long long> at) {
        interp->call({"event", "generate", *window->canvas, "<Button-1>", "-x", at.first, "-y", at.second});
        interp->update();
    }
    void key_main(const char* sequence) {
        interp->call({"focus", "-force", *window->canvas});
        interp->update();
        interp->call({"event", "generate", *window->canvas, sequence});
        interp->update();
    }

    test_support::PrivateFolders folders;
    std::unique_ptr<tk::Interp> interp;
    std::unique_ptr<QuorvaneApp> window;
    std::vector<std::string> boxes;
};

}  // namespace

// The propped cantilever lists its primary methods with their states, the
// recommended one selected and marked, and Run stores the solution.
TEST_F(MethodDialogTk, ProppedCantileverListsMethodsAndRuns) {
    propped_cantilever();
    const auto cls = app::commands::classify(*ui_tk::bridge::build_structural_model(*window));
    ASSERT_TRUE(cls->can_analyze());
    const auto recommended = cls->recommended("primary");
    ASSERT_TRUE(recommended);

    md::open_method_dialog(*window);
    interp->update();
    const std::string w = method_window();
    ASSERT_TRUE(exists(w));
    EXPECT_EQ(interp->call({"wm", "title", w}).str(), "Choose Analysis Method");
    // One degree indeterminate: three reactions at the fixed end, one at the roller.
    EXPECT_EQ(cget(w + ".header.heading.subtitle", "-text"),
              "Beam \u00b7 " + cls->configuration() + " \u00b7 Stable \u00b7 Statically indeterminate (degree 1)");

    // One radio button per primary offer, in rank order, then the deflection offers.
    std::vector<std::string> titles;
    for (const std::string& rb : descendants(w)) {
        if (interp->call({"winfo", "class", rb}).str() == "Radiobutton") titles.push_back(cget(rb, "-text"));
    }
    std::vector<std::string> expected;
    for (const auto& o : cls->options("primary")) expected.push_back(o.title());
    for (const auto& o : cls->options("approximate")) expected.push_back(o.title());
    for (const auto& o : md::deflection_options(*cls, recommended->code())) expected.push_back(o.title());
    EXPECT_EQ(titles, expected);

    // The recommendation is selected and carries the badge in its row.
    const std::string rb = one(w, "Radiobutton", recommended->title());
    EXPECT_EQ(interp->call({"set", cget(rb, "-variable")}).str(), recommended->code());
    const std::string row = interp->call({"winfo", "parent", rb}).str();
    EXPECT_EQ(with_text(row, "Label", "Recommended").size(), 1u);
    EXPECT_EQ(cget(one(row, "Label", "Recommended"), "-foreground"), "#15803d");
    // The results panel: the beam's summary.
    EXPECT_EQ(cget(one(w, "Label", ui_schema::results_summary("beam", true)), "-foreground"),
              std::string(ui_tk::SUCCESS));

    // Run analysis by direct stiffness: the choice is kept and the solution stored.
    const std::string ds = one(w, "Radiobutton", cls->find("direct_stiffness")->title());
    interp->call({ds, "invoke"});
    const std::string run_btn = one(w, "Button", "Run analysis");
    EXPECT_EQ(cget(run_btn, "-state"), "normal");
    interp->call({run_btn, "invoke"});
    interp->update();
    EXPECT_FALSE(exists(w));
    EXPECT_TRUE(boxes.empty()) << boxes.front();
    ASSERT_TRUE(window->analysis.v1_last_choice);
    EXPECT_EQ(window->analysis.v1_last_choice->primary, "direct_stiffness");
    // The deflection chosen for the recommended method stays chosen: it is
    // still offered after the switch to direct stiffness.
    const std::string first_deflection = md::deflection_options(*cls, recommended->code()).front().code();
    EXPECT_NE(first_deflection, "from_displacement_method");
    EXPECT_EQ(window->analysis.v1_last_choice->deflection, std::optional<std::string>(first_deflection));
    EXPECT_EQ(window->analysis.v1_section_cut, std::optional<std::vector<int>>(std::vector<int>{}));
    ASSERT_TRUE(window->analysis.v1_result);
    EXPECT_TRUE(window->analysis.v1_result->ok);
    EXPECT_TRUE(window->analysis.v1_document);
    ASSERT_TRUE(window->analysis.v1_cls);
    EXPECT_EQ(*window->analysis.v1_cls, *cls);

    // The next opening preselects the last choice.
    md::open_method_dialog(*window);
    interp->update();
    const std::string again = method_window();
    EXPECT_NE(again, w);
    EXPECT_EQ(interp->call({"set", cget(one(again, "Radiobutton", cls->find("direct_stiffness")->title()),
                                        "-variable")})
                  .str(),
              "direct_stiffness");
}

