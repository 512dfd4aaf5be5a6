// What the display tests of the older result path share: a main window with
// the drawing, tool and analysis-request hooks whose older message boxes are
// collected in `boxes`, and the drawn hand cases they analyse (a span under
// a uniform load, steel rectangles, joint loads, the model check of a
// determinate beam).
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/analysis_request.hpp"
#include "app/app.hpp"
#include "app/older_run_tk.hpp"
#include "core/value.hpp"
#include "draw/store.hpp"
#include "draw/tools_tk.hpp"
#include "draw/view_tk.hpp"
#include "logic/section_store.hpp"
#include "logic/stores.hpp"
#include "support/gui.hpp"
#include "ui_tk/solution_viewer_tk.hpp"

namespace test_support {

// Steel (E 200 000 MPa) and a rectangle `b_mm` × `h_mm` named `name` on
// `members`; with `Ixx_mm4` the section's Ixx is set to it.
inline void steel_rectangle(const std::vector<std::int64_t>& members, double b_mm = 200.0, double h_mm = 300.0,
                            std::optional<double> Ixx_mm4 = std::nullopt, const std::string& name = "R200x300") {
    logic::Material steel(0, "Steel 200 GPa", "Steel", 200000.0, 77.0);
    logic::save_material(steel);
    logic::assign_material_to_members(steel.id, members);
    auto section = std::make_shared<logic::Section>(0, name, "rectangle",
                                                    core::Value::Map{{"b_mm", b_mm}, {"h_mm", h_mm}});
    logic::save_section(section);
    if (Ixx_mm4) {
        for (auto& s : logic::list_sections()) {
            if (s->id == section->id) s->Ixx_mm4 = *Ixx_mm4;
        }
    }
    logic::assign_section_to_members(section->id, members);
}

// A point load of `P_kN` pointing down at joint `node`.
inline void joint_load(std::int64_t node, double P_kN) {
    auto def = logic::save_load(std::make_shared<logic::Load>(0, "point", "node"));
    def->P_kN = P_kN;
    def->axis_dir = "down";
    logic::apply_load_to_node(node, logic::copy_load_for_application(*def));
}

// One member from (0, 0) to (L, 0) with `left` and `right` supports and
// 10 kN/m down over its whole length; no material or section.
inline void udl_span(draw::DrawingStore& dg, double L, const std::string& left, const std::string& right) {
    dg.add_node_direct(0, 0);
    dg.add_node_direct(L, 0);
    dg.append_member_direct(0, 0, L, 0);
    dg.supports.push_back({1, left, 90.0});
    dg.supports.push_back({2, right, 90.0});
    auto def = logic::save_load(std::make_shared<logic::Load>(0, "udl", "member"));
    def->w_kNpm = 10.0;
    def->axis_dir = "down";
    logic::apply_load_to_member(1, logic::copy_load_for_application(*def));
}

// The model check of a stable, determinate, simply supported beam.
inline core::Value beam_report() {
    using core::Value;
    return Value::Map{{"structure_type", "beam"},
                      {"can_analyze", true},
                      {"classification", Value::Map{{"degree", 0}, {"configuration", "Simply supported beam"},
                                                    {"stability", "Stable"}, {"static_condition", "Determinate"}}}};
}

// A 1280 × 760 main window; the older path's boxes land in `boxes` as
// "title: message".
class OlderWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        logic::reset_stores();
        interp = std::make_unique<platform::tk::Interp>("quorvane-test");
        app::Hooks hooks = app::standard_hooks();
        draw::install_draw_hooks(hooks);
        draw::install_tool_hooks(hooks);
        app::analysis::fill_analysis_request_hooks(hooks);
        window = std::make_unique<app::QuorvaneApp>(*interp, std::move(hooks));
        interp->call({"wm", "geometry", ".", "1280x760+0+0"});
        interp->update();
        saved_messages = app::older::messages();
        app::older::messages().showinfo = [this](app::QuorvaneApp&, const std::string& t, const std::string& m) {
            boxes.push_back(t + ": " + m);
        };
        app::older::messages().showerror = app::older::messages().showinfo;
    }
    void TearDown() override {
        app::older::messages() = saved_messages;
        app::older::progress_observer() = nullptr;  // a test's listener never outlives it
        EXPECT_TRUE(ui_tk::shutdown_layout_workers(std::chrono::seconds(60)));
        window.reset();
        interp.reset();
        logic::reset_stores();
    }

    app::QuorvaneApp& app() { return *window; }
    std::string status() const { return window->status_var ? window->status_var->get() : ""; }
    std::optional<platform::tk::Widget> window_titled(const std::string& title) {
        return mapped_window_titled(*interp, title);
    }

    std::unique_ptr<platform::tk::Interp> interp;
    std::unique_ptr<app::QuorvaneApp> window;
    app::older::Messages saved_messages;
    std::vector<std::string> boxes;
};

}  // namespace test_support
