// The Geometry ribbon page in the real main window: its groups, the tool
// buttons pressed like a user would, the truss-member and predefined menus,
// the Structure Type read-out, the hidden Tools group, the icon cache,
// tooltips and the polling helper.
//
// With QUORVANE_SHOT_DIR set, the page, the truss cascade and an icon sheet
// are saved there as PNGs.
#include "ribbon_fixture.hpp"

#include "app/analysis_model.hpp"
#include "app/model_change.hpp"
#include "core/errors.hpp"
#include "style/geometry_icons.hpp"

namespace ribbon_test {
namespace {

namespace geo = style::geometry;

class GeometryRibbonTest : public RibbonTest {};

std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::string style_of(tk::Interp& t, const tk::Widget& w) { return t.call({w, "cget", "-style"}).str(); }

TEST_F(GeometryRibbonTest, GroupsInOrderAndToolButtonsRegistered) {
    build();
    const tk::Widget inner = page("Geometry");
    std::vector<std::string> captions;
    for (const std::string& w : interp->call({"pack", "slaves", inner}).as_strings())
        captions.push_back(interp->call({tk::Widget(w), "cget", "-text"}).str());
    EXPECT_EQ(captions, (std::vector<std::string>{"Structure type", "Select", "Draw new", "Supports", "Predefined"}));
    RecordProperty("page_width", static_cast<int>(interp->call({"winfo", "reqwidth", inner}).as_int()));
    const auto v = geo::geometry_ribbon_view(app());
    ASSERT_TRUE(v);
    // The Tools group is built in full but never placed.
    EXPECT_EQ(interp->call({"winfo", "manager", v->tools_group}).str(), "");
    EXPECT_EQ(interp->call({"winfo", "children", v->tools_group}).as_strings().size(), 2U);
    // No load selection is installed: no Select loads button.
    const auto keys = app().tools.tool_btns.keys();
    EXPECT_EQ(keys, (std::vector<std::string>{"SELECT_NODE", "SELECT_MEMBER", "SELECT_SUPPORT", "POINT", "MEMBER",
                                              "SUPPORT_FIXED", "SUPPORT_HINGE", "SUPPORT_ROLLER", "SUPPORT_LINK",
                                              "SUPPORT_CABLE", "SUPPORT_LINK_CABLE", "CHANGE_SUPPORT"}));
    EXPECT_EQ(interp->call({tool_button("SELECT_MEMBER"), "cget", "-text"}).str(), "Select\nmembers");
    // Icons above the two-line texts; the hidden Link/Cable button is never placed.
    EXPECT_FALSE(interp->call({tool_button("SUPPORT_ROLLER"), "cget", "-image"}).str().empty());
    EXPECT_FALSE(interp->call({tool_button("POINT"), "cget", "-image"}).str().empty());
    EXPECT_EQ(interp->call({"winfo", "manager", v->link_cable_button}).str(), "");
    const auto info = interp->call({"pack", "info", v->change_support_button}).as_strings();
    const auto padx = std::find(info.begin(), info.end(), "-padx");
    ASSERT_NE(padx, info.end());
    EXPECT_EQ(*(padx + 1), "2 0");
    shot("geometry_ribbon_1280");
}

TEST_F(GeometryRibbonTest, WithoutAGroupMakerNothingIsBuilt) {
    build();
    const tk::Widget top(".bare");
    interp->call({"toplevel", top});
    EXPECT_THROW(geo::populate(app(), top, style::style::Helpers{nullptr}), core::KeyError);
    EXPECT_TRUE(interp->call({"winfo", "children", top}).as_strings().empty());
}

TEST_F(GeometryRibbonTest, SelectButtonsSetTheFilterAndHighlight) {
    int load_selects = 0;
    build([&](app::Hooks& h) {
        h.tools.set_load_select_mode = [&](QuorvaneApp& a) {
            ++load_selects;
            a.tools.select_mode = "load";
            a.highlight_tool(std::nullopt);
        };
    });
    ASSERT_TRUE(app().tools.tool_btns.contains("SELECT_LOAD"));
    press(tool_button("SELECT_MEMBER"));
    EXPECT_EQ(app().tools.select_mode, "member");
    EXPECT_EQ(app().tools.active_tool, app::Tool::SELECT);
    EXPECT_EQ(app().view.mode_label_text, "SELECT MEMBER");
    for (const auto& [key, button] : app().tools.tool_btns)
        EXPECT_EQ(style_of(*interp, button), key == "SELECT_MEMBER" ? "ToolActive.TButton" : "Tool.TButton") << key;
    EXPECT_EQ(interp->call({"ttk::style", "lookup", "ToolActive.TButton", "-background"}).str(), "#b23b3b");

    press(tool_button("SELECT_LOAD"));
    EXPECT_EQ(load_selects, 1);
    EXPECT_EQ(app().tools.select_mode, "load");
    for (const auto& [key, button] : app().tools.tool_btns) EXPECT_EQ(style_of(*interp, button), "Tool.TButton") << key;
}

TEST_F(GeometryRibbonTest, DrawAndSupportButtonsArmTheirTools) {
    build();
    press(tool_button("MEMBER"));
    EXPECT_EQ(app().tools.active_tool, app::Tool::MEMBER);
    EXPECT_EQ(status(), "Tool: MEMBER");
    EXPECT_EQ(style_of(*interp, tool_button("MEMBER")), "ToolActive.TButton");

    press(tool_button("SUPPORT_ROLLER"));
    EXPECT_EQ(app().tools.active_tool, app::Tool::SUPPORT);
    EXPECT_EQ(app().dg->support_type.first, "Roller");
    EXPECT_DOUBLE_EQ(app().dg->support_type.second, 90.0);
    EXPECT_EQ(app().view.mode_label_text, "SUPPORT ROLLER");
    for (const auto& [key, button] : app().tools.tool_btns)
        EXPECT_EQ(style_of(*interp, button), key == "SUPPORT_ROLLER" ? "ToolActive.TButton" : "Tool.TButton") << key;
    shot("geometry_roller_active");
    // Every kind is armed vertical.
    for (const char* kind : {"Fixed", "Hinge", "Link", "Cable"}) {
        press(tool_button("SUPPORT_" + upper(kind)));
        EXPECT_EQ(app().dg->support_type.first, kind);
        EXPECT_DOUBLE_EQ(app().dg->support_type.second, 90.0);
    }
}

TEST_F(GeometryRibbonTest, ChangeSupportCallsItsSlotOnlyWhenFilled) {
    std::vector<std::optional<std::int64_t>> calls;
    build([&](app::Hooks& h) {
        h.tools.change_selected_support = [&](QuorvaneApp&, std::optional<std::int64_t> id) { calls.push_back(id); };
    });
    press(geo::geometry_ribbon_view(app())->change_support_button);
    ASSERT_EQ(calls.size(), 1U);
    EXPECT_FALSE(calls[0]);
    EXPECT_EQ(style_of(*interp, geo::geometry_ribbon_view(app())->change_support_button), "Tool.TButton");
}

TEST_F(GeometryRibbonTest, TrussMenuPostsBelowTheButtonAndPassesScopes) {
    std::vector<std::pair<std::string, bool>> calls;
    build([&](app::Hooks& h) {
        h.ribbon_commands.set_truss_members = [&](QuorvaneApp&, const std::string& scope, bool as_truss) {
            calls.emplace_back(scope, as_truss);
        };
    });
    const auto v = *geo::geometry_ribbon_view(app());
    EXPECT_EQ(entries(v.truss_role_menu),
              (std::vector<std::string>{"Selected Members \u2192 Truss", "All Members \u2192 Truss", "-",
                                        "Selected Members \u2192 Beam/Frame", "All Members \u2192 Beam/Frame"}));
    EXPECT_EQ(interp->call({v.truss_role_menu, "cget", "-tearoff"}).as_int(), 0);
    press(v.truss_role_button);
    ASSERT_TRUE(pump_until(*interp, [&] { return interp->call({"winfo", "ismapped", v.truss_role_menu}).as_bool(); }));
    const long long bx = interp->call({"winfo", "rootx", v.truss_role_button}).as_int();
    const long long by = interp->call({"winfo", "rooty", v.truss_role_button}).as_int() +
                         interp->call({"winfo", "height", v.truss_role_button}).as_int();
    EXPECT_EQ(interp->call({"winfo", "rootx", v.truss_role_menu}).as_int(), bx);
    EXPECT_EQ(interp->call({"winfo", "rooty", v.truss_role_menu}).as_int(), by);
    EXPECT_EQ(interp->call({"grab", "current"}).str(), "");
    shot("geometry_truss_role_menu");
    interp->call({v.truss_role_menu, "unpost"});
    invoke_entry(v.truss_role_menu, "All Members \u2192 Beam/Frame");
    invoke_entry(v.truss_role_menu, "Selected Members \u2192 Truss");
    EXPECT_EQ(calls, (std::vector<std::pair<std::string, bool>>{{"all", false}, {"selected", true}}));
}

TEST_F(GeometryRibbonTest, WithoutItsSlotsTheRibbonSaysNotImplemented) {
    build();
    const auto v = *geo::geometry_ribbon_view(app());
    invoke_entry(v.truss_role_menu, "All Members \u2192 Truss");
    EXPECT_EQ(status(), "Not implemented");
    app().update_status("Ready");
    invoke_entry(tk::Widget(interp->call({v.predefined_beam, "cget", "-menu"}).str()), "Cantilever");
    EXPECT_EQ(status(), "Not implemented");
    // A truss kind without its insert: "Not implemented", no fallback record.
    app().update_status("Ready");
    invoke_entry(v.truss_bridge_menu, "Pratt");
    EXPECT_EQ(status(), "Not implemented");
    EXPECT_FALSE(app().loads.pending_predef);
}

TEST_F(GeometryRibbonTest, PredefinedMenusHandTheirKinds) {
    std::vector<std::string> got;
    auto record = [&](const char* family) {
        return [&got, family](QuorvaneApp&, const std::string& kind) { got.push_back(std::string(family) + "|" + kind); };
    };
    build([&](app::Hooks& h) {
        h.ribbon_commands.insert_predefined_beam = record("beam");
        h.ribbon_commands.insert_predefined_truss = record("truss");
        h.ribbon_commands.insert_predefined_frame = record("frame");
        h.ribbon_commands.insert_predefined_cable = record("cable");
    });
    const auto v = *geo::geometry_ribbon_view(app());
    const tk::Widget m_truss(interp->call({v.predefined_truss, "cget", "-menu"}).str());
    EXPECT_EQ(entries(m_truss), (std::vector<std::string>{"Bridge Trusses", "Roof Trusses"}));
    EXPECT_EQ(entries(v.truss_bridge_menu).size(), 10U);
    EXPECT_EQ(entries(v.truss_roof_menu).front(), "King Post");
    const tk::Widget m_frame(interp->call({v.predefined_frame, "cget", "-menu"}).str());
    const tk::Widget m_cable(interp->call({v.predefined_cable, "cget", "-menu"}).str());
    EXPECT_EQ(entries(m_cable), (std::vector<std::string>{"Catenary", "Parabolic"}));
    invoke_entry(v.truss_bridge_menu, "Pratt");
    invoke_entry(v.truss_roof_menu, "Scissor");
    invoke_entry(m_frame, "Gable Frame");
    invoke_entry(m_cable, "Catenary");
    EXPECT_EQ(got, (std::vector<std::string>{"truss|Bridge:Pratt", "truss|Roof:Scissor", "frame|Gable Frame",
                                             "cable|catenary"}));

    // The truss cascade, opened as a user would, for the picture.
    interp->call({"tk_popup", m_truss, interp->call({"winfo", "rootx", v.predefined_truss}).as_int(),
                  interp->call({"winfo", "rooty", v.predefined_truss}).as_int() +
                      interp->call({"winfo", "height", v.predefined_truss}).as_int()});
    interp->update();
    interp->call({m_truss, "postcascade", 0});
    shot("geometry_truss_cascade", 300);
    interp->call({m_truss, "unpost"});
    interp->call({"grab", "release", m_truss});
}

TEST_F(GeometryRibbonTest, FailingTrussInsertArmsTheDefaultPlacement) {
    build([&](app::Hooks& h) {
        h.ribbon_commands.insert_predefined_truss = [](QuorvaneApp&, const std::string&) {
            throw core::ValueError("M");
        };
    });
    std::vector<std::string> statuses;
    app().status_var->on_write([&](const std::string& text) { statuses.push_back(text); });
    invoke_entry(geo::geometry_ribbon_view(app())->truss_bridge_menu, "Pratt");
    EXPECT_EQ(statuses, (std::vector<std::string>{"Truss command failed: M",
                                                  "Insert Bridge:Pratt: click canvas to place (fallback)"}));
    EXPECT_EQ(app().view.mode_label_text, "INSERT BRIDGE:PRATT");
    ASSERT_TRUE(app().loads.pending_predef);
    const core::Value& p = *app().loads.pending_predef;
    EXPECT_EQ(p.get("type").as_text(), "truss");
    EXPECT_EQ(p.get("kind").as_text(), "Bridge:Pratt");
    EXPECT_EQ(p.get("panels").as_int(), 6);
    EXPECT_DOUBLE_EQ(p.get("span").as_real(), 12.0);
    EXPECT_DOUBLE_EQ(p.get("height").as_real(), 3.0);
    EXPECT_DOUBLE_EQ(p.get("grid").as_real(), 0.5);
}

TEST_F(GeometryRibbonTest, StructureTypeReadsTheDrawingAndStoresThePick) {
    build();
    const auto v = *geo::geometry_ribbon_view(app());
    EXPECT_EQ(v.structure_type_var->get(), "Auto (detect)");
    EXPECT_EQ(interp->call({v.structure_type_box, "cget", "-state"}).str(), "readonly");
    // The first refresh comes 500 ms after the page was built.
    ASSERT_TRUE(pump_until(*interp, [&] { return v.detected_var->get() == "Nothing drawn yet"; }, 10000));

    // A 6 m beam drawn with the ribbon's own buttons reads as a beam within a second.
    const int y = px(8.0), xa = px(4.0), xb = px(10.0);
    press(tool_button("POINT"));
    click(xa, y);
    click(xb, y);
    press(tool_button("MEMBER"));
    click(xa, y);
    click(xb, y);
    key("<Escape>");
    ASSERT_EQ(app().dg->members.size(), 1U) << status();
    EXPECT_TRUE(pump_until(*interp, [&] { return v.detected_var->get() == "Reads as a beam"; }, 10000))
        << v.detected_var->get();

    // A pick stores its code without undo and refreshes at once.
    const std::size_t undo_before = app().edit.undo_stack.size();
    v.structure_type_var->set("Truss");
    interp->call({"event", "generate", v.structure_type_box, "<<ComboboxSelected>>"});
    EXPECT_EQ(app().dg->structure_type, "truss");
    EXPECT_EQ(app().edit.undo_stack.size(), undo_before);
    // The analysis takes the declared truss as a truss, and so does every
    // surface at once: the detection line, the sidebar and the member roles.
    EXPECT_EQ(v.detected_var->get(), "Reads as a truss");
    EXPECT_EQ(app::structure_type_panel_text(app().dg.get()), "Truss");
    ASSERT_TRUE(app().installed.structure_type_var);
    EXPECT_EQ(app().installed.structure_type_var->get(), "Truss");
    // A stored type changed behind the selector shows on the next refresh.
    app().dg->structure_type = "frame";
    EXPECT_TRUE(v.refresh_detected());
    EXPECT_EQ(v.structure_type_var->get(), "Frame");
    EXPECT_EQ(v.detected_var->get(), "Reads as a frame");
    app().dg->structure_type = "auto";
    EXPECT_TRUE(v.refresh_detected());
    EXPECT_EQ(v.detected_var->get(), "Reads as a beam");
    app().dg->structure_type = "xyz";
    EXPECT_TRUE(v.refresh_detected());
    EXPECT_EQ(v.structure_type_var->get(), "Auto (detect)");
    EXPECT_EQ(app().dg->structure_type, "xyz");
    // Once the selector is gone, the refresh answers false and the next run
    // of the model-change listeners drops it.
    const std::size_t listeners = app().model_change.listeners->size();
    interp->call({"destroy", v.structure_type_box});
    EXPECT_FALSE(v.refresh_detected());
    app::run_model_change_listeners(app());
    EXPECT_EQ(app().model_change.listeners->size(), listeners - 1);
}

TEST_F(GeometryRibbonTest, HiddenToolsGroupPublishesTheSnapAndDimensionSwitches) {
    build();
    const auto v = *geo::geometry_ribbon_view(app());
    ASSERT_NE(app().installed.ribbon_snap_var, nullptr);
    ASSERT_NE(app().installed.ribbon_dimension_var, nullptr);
    const tk::Widget snap = v.tools_group.child("toggles").child("snap");
    EXPECT_EQ(interp->call({snap, "cget", "-variable"}).str(), app().installed.ribbon_snap_var->name());
    // The window's snap switch moves the ribbon's variable with it.
    app().hooks.view.toggle_snap(app(), true);
    EXPECT_TRUE(tk::Obj(app().installed.ribbon_snap_var->get()).as_bool());
    app().hooks.view.toggle_snap(app(), false);
    EXPECT_FALSE(tk::Obj(app().installed.ribbon_snap_var->get()).as_bool());
    // The dimension switch: on also sets the light-blue dimension colour.
    app().view.dimension_color = "#ff0000";
    interp->call({v.tools_group.child("toggles").child("dimension"), "invoke"});
    EXPECT_TRUE(app().view.dimensions_visible);
    EXPECT_EQ(app().view.dimension_color, "#7dd3fc");
    EXPECT_EQ(interp->call({v.tools_group.child("toggles").child("ortho"), "instate", "disabled"}).as_int(), 1);
    // A quick command without its slot.
    interp->call({v.tools_group.child("quick").child("offset-node"), "invoke"});
    EXPECT_EQ(status(), "Not implemented");
}

TEST_F(GeometryRibbonTest, BuiltinIconCacheRevalidatesWithTk) {
    build();
    const auto a = geo::builtin_icon(*interp, "node", 24);
    const auto b = geo::builtin_icon(*interp, "node", 24);
    ASSERT_TRUE(a);
    EXPECT_EQ(a.get(), b.get());
    EXPECT_EQ(a->width(), 24);
    // "wizard" and "predef-frame": the same picture, two images.
    const auto w = geo::builtin_icon(*interp, "wizard", 24);
    const auto f = geo::builtin_icon(*interp, "predef-frame", 24);
    EXPECT_NE(w->name(), f->name());
    EXPECT_EQ(w->pixel(4, 10), f->pixel(4, 10));
    const std::size_t before = geo::builtin_icon_cache_size();
    EXPECT_FALSE(geo::builtin_icon(*interp, "no-such-icon", 24));
    EXPECT_EQ(geo::builtin_icon_cache_size(), before);
    // An image Tk lost is drawn again.
    interp->call({"image", "delete", a->name()});
    const auto c = geo::builtin_icon(*interp, "node", 24);
    ASSERT_TRUE(c);
    EXPECT_NE(c->name(), a->name());
    EXPECT_EQ(c->width(), 24);
}

TEST_F(GeometryRibbonTest, TooltipShowsOnceBelowTheWidget) {
    build();
    const tk::Widget b = tool_button("SUPPORT_HINGE");
    auto tips = [&] {
        std::vector<std::string> out;
        for (const std::string& c : interp->call({"winfo", "children", b}).as_strings())
            if (interp->call({"winfo", "class", tk::Widget(c)}).str() == "Toplevel") out.push_back(c);
        return out;
    };
    interp->call({"event", "generate", b, "<Leave>"});
    EXPECT_TRUE(tips().empty());
    interp->call({"event", "generate", b, "<Enter>"});
    interp->call({"event", "generate", b, "<Enter>"});
    interp->update();
    ASSERT_EQ(tips().size(), 1U);
    const tk::Widget tip(tips()[0]);
    const long long x = interp->call({"winfo", "rootx", b}).as_int() + 10;
    const long long y = interp->call({"winfo", "rooty", b}).as_int() + interp->call({"winfo", "height", b}).as_int() + 2;
    EXPECT_EQ(interp->call({"wm", "geometry", tip}).str().substr(interp->call({"wm", "geometry", tip}).str().find('+')),
              "+" + std::to_string(x) + "+" + std::to_string(y));
    EXPECT_EQ(interp->call({tip.child("l"), "cget", "-text"}).str(), "Hinge/Pin Support (vertical)");
    EXPECT_EQ(interp->call({tip.child("l"), "cget", "-bg"}).str(), "#111");
    interp->call({"event", "generate", b, "<Leave>"});
    interp->update();
    EXPECT_TRUE(tips().empty());
}

TEST_F(GeometryRibbonTest, LegacyPollStopsOnlyOnFalse) {
    build();
    int calls = 0;
    tk::Timer slot;
    geo::legacy_poll(app(), [&]() -> std::optional<bool> { return ++calls < 3 ? std::nullopt : std::optional(false); },
                     slot, 5);
    EXPECT_TRUE(pump_until(*interp, [&] { return calls == 3; }, 10000));
    test_support::pump_for(*interp, 50);
    EXPECT_EQ(calls, 3);
    EXPECT_FALSE(slot.pending());
}

// An icon sheet of every drawn ribbon icon, at 24 px and four times larger.
TEST_F(GeometryRibbonTest, IconSheet) {
    if (test_support::shot_dir() == nullptr) GTEST_SKIP() << "pictures only";
    build();
    const tk::Widget top(".icons");
    interp->call({"toplevel", top, "-bg", "#ffffff"});
    interp->call({"wm", "geometry", top, "+0+0"});
    std::vector<std::shared_ptr<tk::Photo>> keep;
    int col = 0, row = 0;
    auto add = [&](const std::string& name, std::shared_ptr<tk::Photo> photo) {
        if (!photo) return;
        auto big = std::make_shared<tk::Photo>(interp->photo());
        interp->call({big->name(), "copy", photo->name(), "-zoom", 4});
        const tk::Widget cell = top.child("c" + std::to_string(keep.size()));
        interp->call({"frame", cell, "-bg", "#ffffff"});
        interp->call({"label", cell.child("a"), "-image", *photo, "-bg", "#ffffff"});
        interp->call({"label", cell.child("b"), "-image", *big, "-bg", "#ffffff"});
        interp->call({"label", cell.child("t"), "-text", name, "-bg", "#ffffff"});
        for (const char* p : {"a", "b", "t"}) interp->call({"pack", cell.child(p), "-side", "top"});
        interp->call({"grid", cell, "-row", row, "-column", col, "-padx", 4, "-pady", 4});
        keep.push_back(photo);
        keep.push_back(big);
        if (++col == 8) {
            col = 0;
            ++row;
        }
    };
    for (const auto& b : geo::BUILTIN_DRAWERS) add(std::string(b.name), geo::builtin_icon(*interp, b.name, 24));
    for (std::string_view kind : geo::SPEC_KINDS) {
        auto image = geo::render_spec_icon(kind, 32);
        auto photo = std::make_shared<tk::Photo>(interp->photo());
        photo->put_argb32_premultiplied(image->data(), image->width(), image->height(), image->stride());
        add("spec " + std::string(kind), photo);
    }
    interp->call({"raise", top});
    shot("ribbon_icon_sheet", 400);
}

}  // namespace
}  // namespace ribbon_test
