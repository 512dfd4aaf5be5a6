// The docked panels' pages, built as program entry builds the window (chrome,
// workspace, drawing): their pages, columns and headings, the buttons
// greyed until a row is chosen, buttons without a slot saying "Not
// implemented", the tables the panels fill themselves (Geometry, Sections,
// Materials, End hinges) and the guards of the selection handlers.
// With QUORVANE_SHOT_DIR set, also writes a screenshot of each panel page.
#include "style/side_panels_tk.hpp"
#include "app/property_assignment_tk.hpp"
#include "app/section_dialog_tk.hpp"

#include "draw/tools_tk.hpp"
#include "engine/method_catalog.hpp"
#include "draw/view_tk.hpp"
#include "logic/section_store.hpp"
#include "logic/stores.hpp"
#include "style/window_chrome_tk.hpp"
#include "support/chrome_hooks.hpp"
#include "support/gui.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <utility>
#include <memory>
#include <string>
#include <vector>

namespace tk = platform::tk;
namespace ss = style::style;
using app::QuorvaneApp;
using test_support::pump_until;

// ---- what the tables show (no window) ------------------------------------------

TEST(SideTableText, NumbersInSixDigitsWithoutNegativeZero) {
    const std::vector<std::pair<double, std::string>> cases = {
        {2.5, "2.5"},       {3.0, "3"},           {1.0 / 3.0, "0.333333"}, {12.3456789, "12.3457"},
        {1234567.0, "1.23457e+06"}, {0.00001, "1e-05"}, {-0.0, "0"},      {-2.5, "-2.5"}};
    for (const auto& [v, text] : cases) EXPECT_EQ(ss::table_number(v), text) << v;
}

TEST(SideTableText, SupportRowsByJointWithRestraintsAndDirection) {
    draw::DrawingStore dg;
    dg.nodes = {{10, 1.0, 0.0}, {2, -0.0, -2.5}, {7, 3.0, 2.0}, {4, 0.0, 0.0}, {5, 0.0, 0.0}};
    dg.supports = {{10, "Fixed", 45.0},   {2, "ROLLER", 90.0}, {7, "Link", 33.333333},
                   {4, "hinge", 90.0},    {5, "Spring", 45.0}, {9, "Pin", 90.0}};
    const auto rows = ss::support_rows(dg);
    ASSERT_EQ(rows.size(), 6u);
    std::vector<draw::Id> order;
    for (const auto& r : rows) order.push_back(r.node);
    EXPECT_EQ(order, (std::vector<draw::Id>{2, 4, 5, 7, 9, 10}));  // numeric, not text order
    // joint 2: a roller stored in capitals, above the origin
    EXPECT_EQ(rows[0].label, "N2");
    EXPECT_EQ(rows[0].type, "Roller");
    EXPECT_EQ(rows[0].restrains, "Normal direction");
    EXPECT_EQ(rows[0].reactions, "1");
    EXPECT_EQ(rows[0].direction, "90\u00b0");
    EXPECT_EQ(ss::table_number(rows[0].x), "0");
    EXPECT_EQ(ss::table_number(rows[0].y), "2.5");
    EXPECT_EQ(rows[1].type, "Hinge");
    EXPECT_EQ(rows[1].restrains, "X and Y");
    EXPECT_EQ(rows[1].reactions, "2");
    EXPECT_EQ(rows[1].direction, "\u2014");
    EXPECT_EQ(ss::table_number(rows[1].y), "0");  // never -0
    // a name no drawing tool gives keeps its text and is read as the model
    // reads it (a roller), never as a support without reactions
    EXPECT_EQ(rows[2].type, "Spring");
    EXPECT_EQ(rows[2].restrains, "Normal direction");
    EXPECT_EQ(rows[2].reactions, "1");
    EXPECT_EQ(rows[2].direction, "45\u00b0");
    EXPECT_EQ(rows[3].restrains, "Along the link");
    EXPECT_EQ(rows[3].direction, "33.3333\u00b0");
    // a support whose joint is gone still has its row
    EXPECT_EQ(rows[4].restrains, "X and Y");
    EXPECT_TRUE(std::isnan(rows[4].x) && std::isnan(rows[4].y));
    // a fixed support has no direction whatever its angle
    EXPECT_EQ(rows[5].restrains, "X, Y and rotation");
    EXPECT_EQ(rows[5].reactions, "3");
    EXPECT_EQ(rows[5].direction, "\u2014");
}

TEST(SideTableText, RowAndMemberIdentifiers) {
    EXPECT_EQ(ss::row_record_id("section-4"), 4);
    EXPECT_EQ(ss::row_record_id("release-12"), 12);
    EXPECT_EQ(ss::row_record_id("new-coordinate"), std::nullopt);
    EXPECT_EQ(ss::row_record_id("17"), std::nullopt);
    const std::vector<std::pair<std::string, std::optional<std::int64_t>>> members = {
        {"M7", 7}, {" m7 ", 7}, {"MM12", 12}, {"7", 7}, {"", std::nullopt}, {"M", std::nullopt},
        {"abc", std::nullopt}, {"M1_0", std::nullopt}, {"M7x", std::nullopt}};
    for (const auto& [text, id] : members) EXPECT_EQ(ss::release_member_id(text), id) << "'" << text << "'";
}

TEST(SideTableText, ReleaseCells) {
    struct Case {
        bool i, j;
        const char *start, *end, *connection;
    };
    for (const Case& c : {Case{true, true, "Pin", "Pin", "Pinned at both ends"},
                          Case{false, true, "Rigid", "Pin", "Pinned at end"},
                          Case{true, false, "Pin", "Rigid", "Pinned at start"},
                          Case{false, false, "Rigid", "Rigid", "Rigid"}}) {
        const auto cells = ss::release_cells(c.i, c.j);
        EXPECT_EQ(cells.start, c.start);
        EXPECT_EQ(cells.end, c.end);
        EXPECT_EQ(cells.connection, c.connection);
    }
}

TEST(SideTableText, MaterialDetail) {
    logic::Material steel(1, "ASTM A992", "Steel", 200000.0, 76.97);
    steel.specification = "ASTM A992";
    steel.grade = "50";
    steel.Fy_MPa = 345.0;
    steel.fc_MPa = 30.0;  // Fy wins
    steel.elastic_modulus_source = "Preset";
    EXPECT_EQ(ss::material_detail_text(steel),
              "ASTM A992 \u2014 Steel\nE=200000 MPa   Density=76.97 kN/m\u00b3\nASTM A992 50  Fy=345 MPa\nPreset");
    logic::Material concrete(2, "C21", "Concrete", 24870.06, 23.6);
    concrete.fc_MPa = 21.0;
    concrete.elastic_modulus_source = "";
    EXPECT_EQ(ss::material_detail_text(concrete),
              "C21 \u2014 Concrete\nE=24870.1 MPa   Density=23.6 kN/m\u00b3\n   f'c=21 MPa\nUser-defined");
    logic::Material none(3, "X", "Custom", 2.1e6, 1.0);
    none.Fy_MPa = 0.0;
    EXPECT_EQ(ss::material_detail_text(none), "X \u2014 Custom\nE=2.1e+06 MPa   Density=1 kN/m\u00b3\n   Strength not set\nUser-defined");
}

// ---- the panels in the window -----------------------------------------------------

namespace {

const std::string LOADS = ".main.load_panel.tabs";
const std::string GEOMETRY = ".main.geometry_panel.tabs";
const std::string SECTIONS = ".main.section_panel.tabs";
const std::string LOAD_TABLE = LOADS + ".library.canvas.content.load_table";
const std::string LOAD_CONTROLS = LOADS + ".library.canvas.content.controls";
const std::string COMBO_TABLE = LOADS + ".combos.combination_table";
const std::string NODE_TABLE = GEOMETRY + ".nodes.node_table_border.node_table";
const std::string MEMBER_TABLE = GEOMETRY + ".members.member_table_border.member_table";
const std::string SUPPORT_TABLE = GEOMETRY + ".supports.support_table_border.support_table";
const std::string SECTION_TABLE = SECTIONS + ".sections.section_table_border.section_table";
const std::string SECTION_ACTIONS = SECTIONS + ".sections.section_actions";
const std::string MATERIAL_TABLE = SECTIONS + ".materials.material_table_border.material_table";
const std::string RELEASE_TABLE = SECTIONS + ".releases.release_table_border.release_table";

class PanelsTest : public ::testing::Test {
protected:
    void SetUp() override {
        logic::reset_stores();
        interp = std::make_unique<tk::Interp>("quorvane-test");
    }
    void TearDown() override {
        window.reset();
        interp.reset();
        logic::reset_stores();
    }
    QuorvaneApp& build(const std::function<void(app::Hooks&)>& adjust = {}) {
        app::Hooks hooks = test_support::chrome_hooks();
        if (adjust) adjust(hooks);
        window = std::make_unique<QuorvaneApp>(*interp, std::move(hooks));
        interp->update();
        return *window;
    }
    tk::Obj call(std::initializer_list<tk::Obj> words) { return interp->call(words); }
    std::vector<std::string> tabs(const std::string& notebook) {
        std::vector<std::string> out;
        for (const std::string& page : call({"winfo", "children", tk::Widget(notebook)}).as_strings())
            out.push_back(call({tk::Widget(notebook), "tab", tk::Widget(page), "-text"}).str());
        return out;
    }
    // (column key, heading, width, anchor) of every column.
    std::vector<std::string> columns(const std::string& table) {
        std::vector<std::string> out;
        const tk::Widget t(table);
        for (const std::string& key : call({t, "cget", "-columns"}).as_strings()) {
            out.push_back(key + "|" + call({t, "heading", key, "-text"}).str() + "|" +
                          call({t, "column", key, "-width"}).str() + "|" + call({t, "column", key, "-anchor"}).str());
        }
        return out;
    }
    std::vector<std::string> rows(const std::string& table) {
        return call({tk::Widget(table), "children", ""}).as_strings();
    }
    std::vector<std::string> values(const std::string& table, const std::string& row) {
        return call({tk::Widget(table), "item", row, "-values"}).as_strings();
    }
    std::string tags(const std::string& table, const std::string& row) {
        return call({tk::Widget(table), "item", row, "-tags"}).str();
    }
    std::string state(const std::string& button) { return call({tk::Widget(button), "cget", "-state"}).str(); }
    void select(const std::string& table, std::initializer_list<tk::Obj> rows_) {
        call({tk::Widget(table), "selection", "set", tk::Obj::list(rows_)});
        interp->update();
    }
    void insert(const std::string& table, const std::string& id, std::vector<tk::Obj> vals) {
        call({tk::Widget(table), "insert", "", "end", "-id", id, "-values", tk::Obj(vals)});
    }
    // Tk cannot generate a <Double-1>: two quick presses make one.
    void double_click(const std::string& widget, int x, int y) {
        for (int i = 0; i < 2; ++i) {
            call({"event", "generate", tk::Widget(widget), "<ButtonPress-1>", "-x", x, "-y", y});
            call({"event", "generate", tk::Widget(widget), "<ButtonRelease-1>", "-x", x, "-y", y});
        }
        interp->update();
    }
    void double_click_row(const std::string& table, const std::string& row) {
        // Its page selected first: rows of a hidden page have no box.
        const auto tabs_at = table.find(".tabs.");
        const auto page_end = table.find('.', tabs_at + 6);
        call({tk::Widget(table.substr(0, tabs_at + 5)), "select", tk::Widget(table.substr(0, page_end))});
        interp->update();
        const auto box = call({tk::Widget(table), "bbox", row}).as_ints();
        ASSERT_EQ(box.size(), 4u) << row;
        double_click(table, box[0] + 10, box[1] + box[3] / 2);
    }
    void shot(const std::string& notebook, const std::string& page, const std::string& name) {
        call({tk::Widget(notebook), "select", tk::Widget(notebook + "." + page)});
        test_support::screenshot(*interp, name, 150);
    }

    test_support::PrivateFolders folders;
    std::unique_ptr<tk::Interp> interp;
    std::unique_ptr<QuorvaneApp> window;
};

}  // namespace

TEST_F(PanelsTest, PagesColumnsAndHeadings) {
    build();
    EXPECT_EQ(tabs(GEOMETRY), (std::vector<std::string>{"Nodes", "Members", "Supports"}));
    EXPECT_EQ(tabs(SECTIONS), (std::vector<std::string>{"Sections", "Materials", "End hinges"}));
    EXPECT_EQ(tabs(LOADS), (std::vector<std::string>{"Library", "Patterns", "Combos", "Display"}));
    const std::map<std::string, std::vector<std::string>> expected = {
        {LOAD_TABLE,
         {"id|ID|36|center", "type|Load|44|center", "load_type|Type / Combo|100|center",
          "target|Applied to|100|center", "magnitude|Value|64|center"}},
        {COMBO_TABLE, {"name|Combo|62|w", "formula|Factors|90|w", "loads|Rows|42|w", "summary|Factored loads|170|w"}},
        // Metres in every display system: the headings name the unit.
        {NODE_TABLE, {"node|Node|65|center", "x|X (m)|130|center", "y|Y (m, + up)|130|center"}},
        {MEMBER_TABLE,
         {"member|Member|58|center", "x1|X1|40|center", "y1|Y1 \u2191|40|center", "x2|X2|40|center",
          "y2|Y2 \u2191|40|center", "length|L (m)|50|center", "role|Role|78|center"}},
        {SUPPORT_TABLE,
         {"node|Support|54|center", "type|Type|56|center", "restrains|Restrains|104|center",
          "reactions|Reactions|68|center", "direction|Direction|64|center"}},
        {SECTION_TABLE,
         {"id|ID|38|center", "name|Name|80|center", "material|Material|95|center", "members|Applied to|145|center"}},
        {MATERIAL_TABLE,
         {"id|ID|36|center", "name|Name|82|center", "category|Category|86|center", "grade|Grade|54|center",
          "elastic_modulus|E (MPa)|76|center"}},
        {RELEASE_TABLE,
         {"member|Member|70|center", "start|Start|70|center", "end|End|70|center",
          "connection|Connection|130|center"}},
    };
    // The tables on the pages shown stretch their columns to the panel's
    // width, and the Supports and Materials tables widen a column to its
    // heading (HeadingsFitAndCutTextsShowWholeInATooltip); the others keep
    // the widths they were given.
    for (const auto& [table, cols] : expected) {
        if (table == NODE_TABLE || table == LOAD_TABLE || table == SUPPORT_TABLE || table == MATERIAL_TABLE) {
            std::vector<std::string> without = cols, got = columns(table);
            auto strip = [](std::string& c) {
                const auto a = c.find('|', c.find('|') + 1), b = c.rfind('|');
                c.erase(a, b - a);
            };
            for (auto& c : without) strip(c);
            for (auto& c : got) strip(c);
            EXPECT_EQ(got, without) << table;
        } else {
            EXPECT_EQ(columns(table), cols) << table;
        }
    }
    EXPECT_EQ(call({tk::Widget(LOAD_TABLE), "cget", "-style"}).str(), "Library.Treeview");
    EXPECT_EQ(call({tk::Widget(COMBO_TABLE), "cget", "-style"}).str(), "Combos.Treeview");
    EXPECT_EQ(call({tk::Widget(NODE_TABLE), "cget", "-selectmode"}).str(), "extended");
    EXPECT_EQ(call({tk::Widget(SUPPORT_TABLE), "cget", "-selectmode"}).str(), "browse");
    EXPECT_EQ(call({"ttk::style", "lookup", "Geometry.Treeview", "-rowheight"}).str(), "25");
    EXPECT_EQ(call({"ttk::style", "lookup", "Patterns.Treeview.Heading", "-background"}).str(), "#e2e8f0");
}

TEST_F(PanelsTest, FreshWindowTablesAndTexts) {
    QuorvaneApp& a = build();
    const auto& in = a.installed;
    // Only the Geometry panel is filled at start: the New row alone.
    EXPECT_EQ(rows(NODE_TABLE), (std::vector<std::string>{"new-coordinate"}));
    EXPECT_EQ(values(NODE_TABLE, "new-coordinate"), (std::vector<std::string>{"New", "", ""}));
    EXPECT_EQ(tags(NODE_TABLE, "new-coordinate"), "geometry-even");
    EXPECT_TRUE(rows(MEMBER_TABLE).empty());
    EXPECT_TRUE(rows(SUPPORT_TABLE).empty());
    EXPECT_TRUE(a.installed.geometry_sample_button.has_value());
    EXPECT_EQ(call({*in.geometry_sample_button, "cget", "-text"}).str(), "Example sheet");
    // The hint promises what the buttons do: "Click on drawing" places a load
    // once, "Click several" until Esc.
    EXPECT_EQ(in.load_apply_reason_var->get(),
              "1. Create a load.  2. Click it in the list.  3. Click on drawing, then click a joint (point loads) "
              "or a member: it is placed once. Click several places it on each one you click, until Esc.");
    EXPECT_EQ(in.load_combinations_only_var->get(), "0");
    EXPECT_FALSE(in.selected_section_id.has_value());
    EXPECT_FALSE(in.selected_material_id.has_value());
    // Docking the Sections panel with no section and no member.
    in.set_section_sidebar_visible(true);
    interp->update();
    EXPECT_TRUE(rows(SECTION_TABLE).empty());
    const std::string detail =
        interp->call({"set", call({tk::Widget(SECTIONS + ".sections.detail"), "cget", "-textvariable"})}).str();
    // Not "only for deflections": what each method does without sections,
    // as the method catalogue has it for a frame of degree 3.
    EXPECT_EQ(detail,
              "No sections yet. Without them the classical methods (force method, slope-deflection, moment "
              "distribution) take the same EI for every member and give deflections in terms of EI; the stiffness "
              "method needs E, A and I for every member, or the method dialog's default values. Once one member "
              "has a section, every member needs one. Use Create section on the ribbon above.");
    auto needs = [](const std::set<std::string>& tags, const std::string& code) {
        const auto catalogue = engine::method_catalog::build("frame", 3, tags, 1, 1, true);
        for (const auto& o : catalogue.methods)
            if (o.code() == code) return std::pair{o.needs().size(), catalogue.assume_constant};
        ADD_FAILURE() << "no " << code;
        return std::pair{std::size_t(0), false};
    };
    const std::set<std::string> none{"sway_possible", "all_missing", "missing_EI:AB", "missing_EA:AB",
                                     "missing_EI:BC", "missing_EA:BC"};
    const std::set<std::string> one_missing{"sway_possible", "missing_EI:BC", "missing_EA:BC"};
    EXPECT_EQ(needs(none, "slope_deflection"), (std::pair{std::size_t(0), true}));    // the same EI throughout
    EXPECT_EQ(needs(none, "direct_stiffness"), (std::pair{std::size_t(2), true}));    // E, A, I for each member
    EXPECT_EQ(needs(one_missing, "slope_deflection"), (std::pair{std::size_t(1), false}));  // then for every one
    // Once a section is saved the empty-list note gives way at the next
    // refill, as the list does.
    logic::save_section(std::make_shared<logic::Section>(0, "W300", "rect", core::Value::Map{}));
    in.refresh_section_details_table();
    EXPECT_EQ(rows(SECTION_TABLE).size(), 1u);
    EXPECT_EQ(interp->call({"set", call({tk::Widget(SECTIONS + ".sections.detail"), "cget", "-textvariable"})}).str(),
              "Click a section to select it; double-click to see or edit it.");
    EXPECT_TRUE(rows(RELEASE_TABLE).empty());
    const std::string member_var =
        call({tk::Widget(SECTIONS + ".releases.release_editor.member"), "cget", "-textvariable"}).str();
    EXPECT_EQ(call({"set", member_var}).str(), "");
    EXPECT_TRUE(call({tk::Widget(SECTIONS + ".releases.release_editor.member"), "cget", "-values"}).as_list().empty());
    // Docking the Loads panel: no load yet, so the Display page says how to get one.
    in.set_load_sidebar_visible(true);
    interp->update();
    const auto filters = call({"winfo", "children", tk::Widget(LOADS + ".display.display_filters")}).as_strings();
    ASSERT_EQ(filters.size(), 1u);
    EXPECT_EQ(call({tk::Widget(filters[0]), "cget", "-text"}).str(), "Create a load to add its type here.");
}

TEST_F(PanelsTest, ButtonsGreyedUntilARowIsChosen) {
    build();
    struct Gate {
        std::string table, row;
        std::vector<std::string> buttons;
    };
    const std::vector<Gate> gates = {
        {LOAD_TABLE,
         "3",
         {LOAD_CONTROLS + ".place0", LOAD_CONTROLS + ".place1", LOAD_CONTROLS + ".place2", LOAD_CONTROLS + ".edit",
          LOAD_CONTROLS + ".delete"}},
        {SECTION_TABLE,
         "section-1",
         {SECTION_ACTIONS + ".give0", SECTION_ACTIONS + ".give1", SECTION_ACTIONS + ".give2",
          SECTION_ACTIONS + ".edit", SECTION_ACTIONS + ".delete"}},
        {MATERIAL_TABLE,
         "material-1",
         {SECTIONS + ".materials.material_actions.edit", SECTIONS + ".materials.material_actions.delete"}},
    };
    for (const Gate& g : gates) {
        for (const auto& b : g.buttons) EXPECT_EQ(state(b), "disabled") << b;
        insert(g.table, g.row, {1, "x"});
        select(g.table, {g.row});
        for (const auto& b : g.buttons) EXPECT_EQ(state(b), "normal") << b;
        select(g.table, {});
        for (const auto& b : g.buttons) EXPECT_EQ(state(b), "disabled") << b;
    }
    // Never greyed.
    for (const std::string& b : {LOADS + ".library.canvas.content.create", SECTIONS + ".materials.create",
                                SECTIONS + ".releases.release_actions.apply", GEOMETRY + ".nodes.excel_node_actions.import"})
        EXPECT_EQ(state(b), "normal") << b;
}

namespace {
// Every button of the panels that calls a slot, with the row it needs.
struct SlotButton {
    std::string button;
    std::string table, row;  // a row to choose first (greyed buttons)
    std::function<void(app::Hooks&, std::vector<std::string>&)> install;
};

std::vector<SlotButton> slot_buttons() {
    using P = app::SidePanelHooks;
    auto side = [](app::AppFn P::*slot, std::string name) {
        return [slot, name](app::Hooks& h, std::vector<std::string>& calls) {
            h.side_panels.*slot = [&calls, name](QuorvaneApp&) { calls.push_back(name); };
        };
    };
    return {
        {LOADS + ".library.canvas.content.create", "", "", side(&P::open_load_creator, "create load")},
        {LOAD_CONTROLS + ".place0", LOAD_TABLE, "3", side(&P::apply_selected_load_to_member, "click")},
        {LOAD_CONTROLS + ".place1", LOAD_TABLE, "3", side(&P::apply_selected_load_to_multiple_members, "several")},
        {LOAD_CONTROLS + ".place2", LOAD_TABLE, "3", side(&P::apply_selected_load_to_selected_members, "selected")},
        {LOAD_CONTROLS + ".edit", LOAD_TABLE, "3", side(&P::edit_selected_load_entry, "edit load")},
        {LOAD_CONTROLS + ".delete", LOAD_TABLE, "3", side(&P::delete_selected_load_definition, "delete load")},
        {LOADS + ".display.display_actions.show_all", "", "",
         [](app::Hooks& h, std::vector<std::string>& calls) {
             h.side_panels.set_all_load_categories_visible = [&calls](QuorvaneApp&, bool v) {
                 calls.push_back(v ? "show all" : "hide all");
             };
         }},
        {LOADS + ".display.combinations_only", "", "",
         [](app::Hooks& h, std::vector<std::string>& calls) {
             h.side_panels.set_show_load_combinations_only = [&calls](QuorvaneApp&, bool v) {
                 calls.push_back(v ? "combinations only" : "basic loads");
             };
         }},
        {GEOMETRY + ".nodes.excel_node_actions.import", "", "", side(&P::import_geometry_nodes_from_excel, "import")},
        {GEOMETRY + ".nodes.excel_node_actions.sample", "", "", side(&P::show_geometry_excel_sample, "sample")},
        {SECTION_ACTIONS + ".give0", SECTION_TABLE, "section-1",
         side(&P::apply_selected_sidebar_section_to_selected_members, "give selected")},
        {SECTION_ACTIONS + ".give1", SECTION_TABLE, "section-1",
         side(&P::apply_selected_sidebar_section_to_multiple_members, "give chosen")},
        {SECTION_ACTIONS + ".give2", SECTION_TABLE, "section-1",
         side(&P::apply_selected_sidebar_section_to_all_members, "give all")},
        {SECTION_ACTIONS + ".edit", SECTION_TABLE, "section-1", side(&P::edit_selected_sidebar_section, "edit section")},
        {SECTION_ACTIONS + ".delete", SECTION_TABLE, "section-1",
         side(&P::delete_selected_sidebar_section, "delete section")},
        {SECTIONS + ".materials.create", "", "",
         [](app::Hooks& h, std::vector<std::string>& calls) {
             h.ribbon_commands.open_materials_sections_dialog = [&calls](QuorvaneApp&) {
                 calls.push_back("create material");
             };
         }},
        {SECTIONS + ".materials.material_actions.edit", MATERIAL_TABLE, "material-1",
         side(&P::edit_selected_sidebar_material, "edit material")},
        {SECTIONS + ".materials.material_actions.delete", MATERIAL_TABLE, "material-1",
         side(&P::delete_selected_sidebar_material, "delete material")},
    };
}
}  // namespace

TEST_F(PanelsTest, ButtonsCallTheirSlotOrSayNotImplemented) {
    for (const bool filled : {false, true}) {
        std::vector<std::string> calls;
        QuorvaneApp& a = build([&](app::Hooks& h) {
            if (filled)
                for (const SlotButton& b : slot_buttons()) b.install(h, calls);
        });
        std::size_t expected_calls = 0;
        for (const SlotButton& b : slot_buttons()) {
            // The workbook buttons' and "Show all" slots come filled with the window.
            const bool prefilled = b.button.ends_with(".import") || b.button.ends_with(".sample") ||
                                   b.button.ends_with(".show_all");
            if (!filled && prefilled) continue;
            if (!b.table.empty()) {
                // The row stands for a record the store does not hold: a
                // refill the last selection put off (a redraw) takes it
                // away again, and the buttons go grey with the selection.
                // It is put back until it stays selected with its button
                // ready, as a user's click finds it.
                const std::vector<std::string> wanted{b.row};
                const auto picked = [&] { return call({tk::Widget(b.table), "selection"}).as_strings() == wanted; };
                if (!call({tk::Widget(b.table), "exists", b.row}).as_bool()) insert(b.table, b.row, {1, "x"});
                select(b.table, {b.row});
                ASSERT_TRUE(test_support::wait_until(*interp, b.button + " ready", [&] {
                    if (!call({tk::Widget(b.table), "exists", b.row}).as_bool()) insert(b.table, b.row, {1, "x"});
                    if (!picked()) select(b.table, {b.row});
                    return picked() && state(b.button) == "normal";
                }));
            }
            a.update_status("");
            call({tk::Widget(b.button), "invoke"});
            interp->update();
            if (filled) {
                ++expected_calls;
                EXPECT_EQ(calls.size(), expected_calls) << b.button;
                EXPECT_NE(a.status_var->get(), "Not implemented") << b.button;
            } else {
                EXPECT_EQ(a.status_var->get(), "Not implemented") << b.button;
            }
        }
        if (filled) {
            EXPECT_EQ(calls, (std::vector<std::string>{"create load", "click", "several", "selected", "edit load",
                                                       "delete load", "show all", "combinations only", "import",
                                                       "sample", "give selected", "give chosen", "give all",
                                                       "edit section", "delete section", "create material",
                                                       "edit material", "delete material"}));
        }
        window.reset();
        interp = std::make_unique<tk::Interp>("quorvane-test");
    }
}

TEST_F(PanelsTest, NodesTableNamesJointsByLetterWithYUp) {
    QuorvaneApp& a = build();
    draw::DrawingStore& dg = draw::store(a);
    // A 6 m beam on a hinge and a roller, drawn right to left, and a joint
    // 3 m above its right end (canvas y is downward).
    const draw::Id right = dg.add_node_direct(6.0, 0.0);
    const draw::Id left = dg.add_node_direct(0.0, 0.0);
    const draw::Id top = dg.add_node_direct(6.0, -3.0);
    const draw::Id beam = dg.append_member_direct(6.0, 0.0, 0.0, 0.0);
    const draw::Id post = dg.append_member_direct(6.0, 0.0, 6.0, -3.0);
    dg.member_roles[post] = "truss";
    dg.supports = {{right, "Roller", 90.0}, {left, "Hinge", 90.0}};
    a.installed.refresh_geometry_tables();
    interp->update();
    const auto letters = draw::make_letter_labels(dg);
    ASSERT_TRUE(letters.has_value());
    const std::string L = letters->node.at(left), R = letters->node.at(right), T = letters->node.at(top);
    // Letters, shortest first then alphabetical; +Y up.
    std::map<std::string, std::vector<std::string>> by_name;
    for (const std::string& row : rows(NODE_TABLE)) by_name[values(NODE_TABLE, row).at(0)] = values(NODE_TABLE, row);
    EXPECT_EQ(by_name.at(L), (std::vector<std::string>{L, "0", "0"}));
    EXPECT_EQ(by_name.at(R), (std::vector<std::string>{R, "6", "0"}));
    EXPECT_EQ(by_name.at(T), (std::vector<std::string>{T, "6", "3"}));
    const auto node_rows = rows(NODE_TABLE);
    ASSERT_EQ(node_rows.size(), 4u);
    EXPECT_EQ(node_rows.back(), "new-coordinate");
    EXPECT_EQ(tags(NODE_TABLE, "new-coordinate"), "geometry-odd");  // continues the stripes of three joints
    EXPECT_EQ(tags(NODE_TABLE, node_rows[1]), "geometry-odd");
    std::vector<std::string> shown;
    for (std::size_t i = 0; i < 3; ++i) shown.push_back(values(NODE_TABLE, node_rows[i]).at(0));
    std::vector<std::string> sorted = shown;
    std::sort(sorted.begin(), sorted.end(), [](const std::string& x, const std::string& y) {
        return std::pair{x.size(), x} < std::pair{y.size(), y};
    });
    EXPECT_EQ(shown, sorted);
    for (const std::string& name : shown) EXPECT_NE(name.front(), 'N') << "letters expected, not " << name;
    // Members: ends with +Y up, length, role.
    const auto post_values = values(MEMBER_TABLE, "member-" + std::to_string(post));
    EXPECT_EQ(std::vector<std::string>(post_values.begin() + 1, post_values.end()),
              (std::vector<std::string>{"6", "0", "6", "3", "3", "Truss"}));
    const auto beam_values = values(MEMBER_TABLE, "member-" + std::to_string(beam));
    EXPECT_EQ(beam_values.at(5), "6");
    EXPECT_EQ(beam_values.at(6), "Beam/Frame");
    // Supports by joint id, named by letter.
    EXPECT_EQ(rows(SUPPORT_TABLE),
              (std::vector<std::string>{"support-" + std::to_string(right), "support-" + std::to_string(left)}));
    EXPECT_EQ(values(SUPPORT_TABLE, "support-" + std::to_string(right)),
              (std::vector<std::string>{R, "Roller", "Normal direction", "1", "90\u00b0"}));
    // Letters off: N-names in id order.
    a.view.letter_labels = false;
    a.installed.refresh_geometry_tables();
    std::vector<std::string> plain;
    for (const std::string& row : rows(NODE_TABLE)) plain.push_back(values(NODE_TABLE, row).at(0));
    EXPECT_EQ(plain, (std::vector<std::string>{"N1", "N2", "N3", "New"}));
}

TEST_F(PanelsTest, MemberColumnsShowTheirValuesWhole) {
    QuorvaneApp& a = build();
    auto& dg = *a.dg;
    // A rafter with six-digit ends and length, and a beam member.
    dg.add_node_direct(-12.3457, -10.6845);
    dg.add_node_direct(-6.02, -12.68);
    dg.append_member_direct(-12.3457, -10.6845, -6.02, -12.68);
    a.installed.refresh_geometry_tables();
    call({tk::Widget(GEOMETRY), "select", tk::Widget(GEOMETRY + ".members")});
    interp->update();
    const tk::Widget tree(MEMBER_TABLE);
    const auto cells = values(MEMBER_TABLE, "member-1");
    ASSERT_EQ(cells, (std::vector<std::string>{cells[0], "-12.3457", "10.6845", "-6.02", "12.68", "6.63299",
                                               "Beam/Frame"}));
    const std::string font = call({"ttk::style", "lookup", "Geometry.Treeview", "-font"}).str();
    const auto keys = call({tree, "cget", "-columns"}).as_strings();
    long long total = 0;
    for (std::size_t c = 0; c < keys.size(); ++c) {
        const long long need = call({"font", "measure", font.empty() ? "TkDefaultFont" : font, cells[c]}).as_int();
        const long long width = call({tree, "column", keys[c], "-width"}).as_int();
        EXPECT_LE(need + 8, width) << keys[c] << " " << cells[c];
        total += width;
    }
    // Together wider than the page: the table scrolls sideways, its bar shown.
    const tk::Widget bar(GEOMETRY + ".members.member_table_border.member_xbar");
    ASSERT_GT(total, call({"winfo", "width", tree}).as_int());
    ASSERT_TRUE(pump_until(*interp, [&] { return call({"winfo", "ismapped", bar}).as_bool(); }));
    EXPECT_LT(call({tree, "xview"}).as_list()[1].as_double(), 1.0);
    // Short values again: the widths it was made with, and no bar.
    dg.nodes = {{1, 0, 0}, {2, 6, 0}};
    dg.members = {{1, 0, 0, 6, 0}};
    dg.member_roles[1] = "truss";
    a.installed.refresh_geometry_tables();
    EXPECT_EQ(call({tree, "column", "x1", "-width"}).as_int(), 40);
    EXPECT_EQ(call({tree, "column", "role", "-width"}).as_int(), 78);
    ASSERT_TRUE(pump_until(*interp, [&] { return !call({"winfo", "ismapped", bar}).as_bool(); }));
}

TEST_F(PanelsTest, GeometrySelectionIgnoresTheRefillsOwnEvents) {
    std::vector<std::pair<std::string, std::vector<std::int64_t>>> picks;
    QuorvaneApp& a = build([&](app::Hooks& h) {
        h.side_panels.select_table_geometry = [&picks](QuorvaneApp&, const std::string& kind,
                                                       const std::vector<std::int64_t>& ids) {
            picks.emplace_back(kind, ids);
        };
    });
    draw::DrawingStore& dg = draw::store(a);
    dg.add_node_direct(0.0, 0.0);
    dg.add_node_direct(4.0, 0.0);
    dg.add_node_direct(8.0, 0.0);
    dg.append_member_direct(0.0, 0.0, 4.0, 0.0);
    dg.sel_nodes = {1, 3};
    dg.sel_members = {1};
    a.view.letter_labels = false;
    a.installed.refresh_geometry_tables();
    a.installed.refresh_geometry_tables();  // twice within one pass
    interp->update();
    // The canvas selection came back as row selection, and was not taken as the user's.
    EXPECT_EQ(call({tk::Widget(NODE_TABLE), "selection"}).as_strings(), (std::vector<std::string>{"node-1", "node-3"}));
    EXPECT_EQ(call({tk::Widget(MEMBER_TABLE), "selection"}).as_strings(), (std::vector<std::string>{"member-1"}));
    EXPECT_TRUE(picks.empty());
    // The user's choice: the New row is passed over.
    select(NODE_TABLE, {"node-2", "new-coordinate"});
    ASSERT_EQ(picks.size(), 1u);
    EXPECT_EQ(picks[0].first, "node");
    EXPECT_EQ(picks[0].second, (std::vector<std::int64_t>{2}));
    select(MEMBER_TABLE, {});
    ASSERT_EQ(picks.size(), 2u);
    EXPECT_EQ(picks[1], (std::pair<std::string, std::vector<std::int64_t>>{"member", {}}));
}

// A refill that finds the rows and their selection as they stand selects
// nothing again (a selection set draws the whole table again); a changed
// canvas selection still reaches the rows.
TEST_F(PanelsTest, GeometryRefillLeavesAStandingSelectionAlone) {
    QuorvaneApp& a = build();
    draw::DrawingStore& dg = draw::store(a);
    for (double x : {0.0, 4.0, 8.0}) dg.add_node_direct(x, 0.0);
    dg.append_member_direct(0.0, 0.0, 4.0, 0.0);
    dg.sel_nodes = {1, 3};
    a.view.letter_labels = false;
    a.installed.refresh_geometry_tables();
    interp->update();
    call({"set", "::table_selects", 0});
    call({"bind", tk::Widget(NODE_TABLE), "<<TreeviewSelect>>", "+incr ::table_selects"});
    a.installed.refresh_geometry_tables();
    interp->update();
    EXPECT_EQ(call({"set", "::table_selects"}).str(), "0");
    EXPECT_EQ(call({tk::Widget(NODE_TABLE), "selection"}).as_strings(), (std::vector<std::string>{"node-1", "node-3"}));

    dg.sel_nodes = {2};
    a.installed.refresh_geometry_tables();
    interp->update();
    EXPECT_EQ(call({tk::Widget(NODE_TABLE), "selection"}).as_strings(), (std::vector<std::string>{"node-2"}));
    dg.sel_nodes = {};
    a.installed.refresh_geometry_tables();
    interp->update();
    EXPECT_TRUE(call({tk::Widget(NODE_TABLE), "selection"}).as_strings().empty());
}

TEST_F(PanelsTest, CoordinateEditorOnlyOverXAndYCells) {
    std::vector<std::string> opened;
    QuorvaneApp& a = build([&](app::Hooks& h) {
        h.side_panels.open_coordinate_editor = [&opened](QuorvaneApp&, const tk::Widget&, const std::string& row,
                                                         const std::string& column,
                                                         app::SidePanelHooks::CoordinateDraft& draft,
                                                         const std::function<void()>& refresh) {
            opened.push_back(row + " " + column);
            draft.x = "2.5";
            refresh();
        };
    });
    draw::store(a).add_node_direct(1.0, -2.0);
    a.view.letter_labels = false;
    a.installed.refresh_geometry_tables();
    interp->update();
    const tk::Widget table(NODE_TABLE);
    auto click_cell = [&](const std::string& row, const std::string& column) {
        const auto box = call({table, "bbox", row, column}).as_ints();
        ASSERT_EQ(box.size(), 4u);
        double_click(NODE_TABLE, box[0] + box[2] / 2, box[1] + box[3] / 2);  // x y width height
        test_support::pump_for(*interp, 600);  // the next press starts a new click
    };
    click_cell("node-1", "#1");  // the Node column: no editor
    EXPECT_TRUE(opened.empty());
    click_cell("node-1", "#3");
    click_cell("new-coordinate", "#2");
    EXPECT_EQ(opened, (std::vector<std::string>{"node-1 #3", "new-coordinate #2"}));
    // The draft survives refills and shows on the New row.
    a.installed.refresh_geometry_tables();
    EXPECT_EQ(values(NODE_TABLE, "new-coordinate"), (std::vector<std::string>{"New", "2.5", ""}));
}

TEST_F(PanelsTest, SupportDoubleClickOpensTheSupportDialogOfItsJoint) {
    std::vector<std::int64_t> opened;
    QuorvaneApp& a = build([&](app::Hooks& h) {
        h.tools.change_selected_support = [&opened](QuorvaneApp&, std::optional<std::int64_t> node) {
            opened.push_back(node.value_or(-1));
        };
    });
    draw::DrawingStore& dg = draw::store(a);
    dg.add_node_direct(0.0, 0.0);
    dg.add_node_direct(5.0, 0.0);
    dg.supports = {{2, "Fixed", 90.0}};
    a.installed.refresh_geometry_tables();
    interp->update();
    select(SUPPORT_TABLE, {"support-2"});
    double_click_row(SUPPORT_TABLE, "support-2");
    EXPECT_EQ(opened, (std::vector<std::int64_t>{2}));
}

TEST_F(PanelsTest, HeadingsFitAndCutTextsShowWholeInATooltip) {
    QuorvaneApp& a = build();
    draw::DrawingStore& dg = draw::store(a);
    dg.add_node_direct(0.0, 0.0);
    dg.add_node_direct(5.0, 0.0);
    dg.supports = {{1, "Fixed", 90.0}, {2, "Cable", 60.0}};
    a.installed.refresh_geometry_tables();
    logic::Material steel(0, "Structural steel grade S355 (hot rolled)", "Steel", 210000, 78.5);
    logic::save_material(steel);
    a.installed.refresh_material_details_table();
    call({tk::Widget(GEOMETRY), "select", tk::Widget(GEOMETRY + ".supports")});
    interp->update();
    // Every heading of the two tables fits its column, and the tables are
    // as wide as they were made.
    for (const std::string& table : {SUPPORT_TABLE, MATERIAL_TABLE}) {
        const tk::Widget tree(table);
        long long total = 0;
        for (const std::string& key : call({tree, "cget", "-columns"}).as_strings()) {
            const long long need =
                call({"font", "measure", call({"ttk::style", "lookup", "Geometry.Treeview.Heading", "-font"}),
                      call({tree, "heading", key, "-text"})})
                    .as_int();
            const long long width = call({tree, "column", key, "-width"}).as_int();
            EXPECT_LE(need + 8, width) << table << " " << key;
            total += width;
        }
        EXPECT_EQ(total, table == SUPPORT_TABLE ? 54 + 56 + 104 + 68 + 64 : 36 + 82 + 86 + 54 + 76) << table;
    }
    // Over a restraint text too long for its column: the whole text in a tip.
    const tk::Widget tree(SUPPORT_TABLE);
    auto tips = [&] {
        std::vector<std::string> out;
        for (const std::string& w : call({"winfo", "children", tree}).as_strings())
            if (call({"winfo", "class", tk::Widget(w)}).str() == "Toplevel")
                out.push_back(call({tk::Widget(w + ".text"), "cget", "-text"}).str());
        return out;
    };
    auto hover = [&](const std::string& row, const char* column) {
        const auto box = call({tree, "bbox", row, column}).as_ints();
        EXPECT_EQ(box.size(), 4u) << row;
        if (box.size() != 4u) return;
        call({"event", "generate", tree, "<Motion>", "-x", box[0] + box[2] / 2, "-y", box[1] + box[3] / 2});
    };
    hover("support-2", "restrains");
    ASSERT_TRUE(pump_until(*interp, [&] { return tips() == std::vector<std::string>{"Along the cable (tension)"}; }))
        << tips().size();
    // A text that fits shows none; leaving the table takes the tip away.
    hover("support-1", "type");
    ASSERT_TRUE(pump_until(*interp, [&] { return tips().empty(); }));
    hover("support-2", "restrains");
    ASSERT_TRUE(pump_until(*interp, [&] { return tips().size() == 1u; }));
    call({"event", "generate", tree, "<Leave>"});
    ASSERT_TRUE(pump_until(*interp, [&] { return tips().empty(); }));
}

TEST_F(PanelsTest, SectionsAndMaterialsTablesAndDetails) {
    std::vector<std::int64_t> edited_sections, edited_materials;
    QuorvaneApp& a = build([&](app::Hooks& h) {
        h.side_panels.open_section_dialog = [&](QuorvaneApp&, std::int64_t id) { edited_sections.push_back(id); };
        h.side_panels.edit_material = [&](QuorvaneApp&, std::int64_t id) { edited_materials.push_back(id); };
    });
    draw::DrawingStore& dg = draw::store(a);
    dg.append_member_direct(0.0, 0.0, 4.0, 0.0);
    dg.append_member_direct(4.0, 0.0, 8.0, 0.0);
    logic::Material steel(0, "Steel S355", "Steel", 200000.0, 78.5);
    steel.grade = "";
    logic::save_material(steel);
    logic::Material odd(0, "Odd", "Custom", 1234567.0, 10.0);
    odd.grade = "X1";
    logic::save_material(odd);
    auto section = std::make_shared<logic::Section>(0, "W300", "rect", core::Value::Map{});
    section->material_id = steel.id;
    logic::save_section(section);
    logic::assign_section_to_members(section->id, {1, 2});
    auto bare = std::make_shared<logic::Section>(0, "Bar", "rect", core::Value::Map{});
    logic::save_section(bare);
    a.installed.set_section_sidebar_visible(true);
    interp->update();
    const std::string srow = "section-" + std::to_string(section->id);
    const std::string brow = "section-" + std::to_string(bare->id);
    a.view.letter_labels = false;
    a.installed.refresh_section_details_table();
    EXPECT_EQ(values(SECTION_TABLE, srow),
              (std::vector<std::string>{std::to_string(section->id), "W300", "Steel S355", "M1, M2"}));
    EXPECT_EQ(values(SECTION_TABLE, brow),
              (std::vector<std::string>{std::to_string(bare->id), "Bar", "Not linked", "Not applied"}));
    // Several rows chosen: the last one counts; the gates follow the detail handler.
    select(SECTION_TABLE, {brow, srow});  // tree order: srow, then brow
    EXPECT_EQ(a.installed.selected_section_id, bare->id);
    const std::string sdetail =
        call({"set", call({tk::Widget(SECTIONS + ".sections.detail"), "cget", "-textvariable"})}).str();
    EXPECT_EQ(sdetail, "Bar selected. Double-click to view complete properties or edit it.");
    EXPECT_EQ(state(SECTION_ACTIONS + ".delete"), "normal");
    double_click_row(SECTION_TABLE, brow);
    EXPECT_EQ(edited_sections, (std::vector<std::int64_t>{bare->id}));
    // Deselecting keeps the chosen id.
    select(SECTION_TABLE, {});
    EXPECT_EQ(a.installed.selected_section_id, bare->id);
    EXPECT_EQ(state(SECTION_ACTIONS + ".delete"), "disabled");

    const std::string mrow = "material-" + std::to_string(steel.id);
    EXPECT_EQ(values(MATERIAL_TABLE, mrow),
              (std::vector<std::string>{std::to_string(steel.id), "Steel S355", steel.category, "-", "200000"}));
    EXPECT_EQ(values(MATERIAL_TABLE, "material-" + std::to_string(odd.id)).at(4), "1.23457e+06");
    select(MATERIAL_TABLE, {mrow});
    EXPECT_EQ(a.installed.selected_material_id, steel.id);
    const std::string mdetail =
        call({"set", call({tk::Widget(SECTIONS + ".materials.detail"), "cget", "-textvariable"})}).str();
    EXPECT_EQ(mdetail, "Steel S355 \u2014 Steel\nE=200000 MPa   Density=78.5 kN/m\u00b3\n   Strength not set\nUser-defined");
    double_click_row(MATERIAL_TABLE, mrow);
    EXPECT_EQ(edited_materials, (std::vector<std::int64_t>{steel.id}));
}

// A section just saved is the chosen one: its row selected, the buttons
// that act on the chosen section usable, and "All members" gives it to the
// members.  A refill of the table (after an assignment, an edit) keeps the
// chosen row; a section that has gone leaves none chosen.
TEST_F(PanelsTest, ANewlySavedSectionIsTheChosenOne) {
    QuorvaneApp& a = build([](app::Hooks& h) {
        app::install_property_hooks(h);
        app::install_property_panel_slots(h);
    });
    draw::DrawingStore& dg = draw::store(a);
    dg.append_member_direct(0.0, 0.0, 4.0, 0.0);
    dg.append_member_direct(4.0, 0.0, 8.0, 0.0);
    auto older = std::make_shared<logic::Section>(0, "Older", "rectangle",
                                                  core::Value::Map{{"b_mm", 100.0}, {"h_mm", 200.0}});
    logic::save_section(older);
    a.installed.set_section_sidebar_visible(true);
    a.installed.refresh_section_details_table();
    interp->update();
    const std::string older_row = "section-" + std::to_string(older->id);
    select(SECTION_TABLE, {older_row});
    ASSERT_EQ(a.installed.selected_section_id, older->id);
    interp->update();
    const std::vector<std::string> gated = {SECTION_ACTIONS + ".give0", SECTION_ACTIONS + ".give1",
                                            SECTION_ACTIONS + ".give2", SECTION_ACTIONS + ".edit",
                                            SECTION_ACTIONS + ".delete"};
    auto detail = [&] {
        return call({"set", call({tk::Widget(SECTIONS + ".sections.detail"), "cget", "-textvariable"})}).str();
    };
    // The row selected, its name on the detail line, the buttons usable.
    auto chosen = [&](const std::string& row, const std::string& name) {
        return pump_until(*interp, [&] {
            const auto picked = call({tk::Widget(SECTION_TABLE), "selection"}).as_strings();
            if (picked != std::vector<std::string>{row}) return false;
            if (detail() != name + " selected. Double-click to view complete properties or edit it.") return false;
            for (const auto& b : gated)
                if (state(b) != "normal") return false;
            return true;
        });
    };

    a.hooks.sections.open_section_dialog(a, std::nullopt);
    interp->update();
    app::CreateSectionDialog* dialog = nullptr;
    for (const std::string& child : call({"winfo", "children", "."}).as_strings())
        if (auto* d = a.dialogs().find(child);
            d != nullptr && !d->closed() && call({"wm", "title", d->window()}).str() == "Create Section")
            dialog = static_cast<app::CreateSectionDialog*>(d);
    ASSERT_NE(dialog, nullptr);
    call({*dialog->primary_button(), "invoke"});
    ASSERT_EQ(logic::list_sections().size(), 2u);
    const logic::SectionPtr made = logic::list_sections().back();
    const std::string made_row = "section-" + std::to_string(made->id);
    EXPECT_EQ(a.installed.selected_section_id, made->id);
    EXPECT_TRUE(chosen(made_row, made->name)) << detail() << " " << state(SECTION_ACTIONS + ".give2");
    EXPECT_TRUE(call({tk::Widget(SECTION_TABLE), "bbox", made_row}).as_ints().size() == 4u);  // in view

    call({tk::Widget(SECTION_ACTIONS + ".give2"), "invoke"});
    EXPECT_EQ(logic::members_assigned_to_section(made->id), (std::vector<std::int64_t>{1, 2}));
    EXPECT_NE(values(SECTION_TABLE, made_row).at(3), "Not applied");  // the table refilled
    EXPECT_TRUE(chosen(made_row, made->name));

    // Gone with its section, the choice leaves no row selected.
    logic::delete_section(made->id);
    a.installed.selected_section_id.reset();
    a.installed.refresh_section_details_table();
    EXPECT_TRUE(pump_until(*interp, [&] {
        return call({tk::Widget(SECTION_TABLE), "selection"}).as_strings().empty() &&
               state(SECTION_ACTIONS + ".give2") == "disabled";
    }));
}

TEST_F(PanelsTest, EndHingesTableEditorAndApply) {
    std::vector<std::string> applied;
    bool accept = true;
    QuorvaneApp& a = build([&](app::Hooks& h) {
        h.side_panels.set_member_end_releases = [&](QuorvaneApp& app, std::int64_t id, bool i, bool j) {
            applied.push_back(std::to_string(id) + (i ? " i" : "") + (j ? " j" : ""));
            if (accept) draw::store(app).member_releases[id] = draw::Release{i, j};
            return accept;
        };
    });
    const std::string apply = SECTIONS + ".releases.release_actions.apply";
    const std::string detail_var = call({tk::Widget(SECTIONS + ".releases.detail"), "cget", "-textvariable"}).str();
    const std::string member_var =
        call({tk::Widget(SECTIONS + ".releases.release_editor.member"), "cget", "-textvariable"}).str();
    const std::string i_var = call({tk::Widget(SECTIONS + ".releases.release_editor.pin_i"), "cget", "-variable"}).str();
    const std::string j_var = call({tk::Widget(SECTIONS + ".releases.release_editor.pin_j"), "cget", "-variable"}).str();
    EXPECT_EQ(call({"set", detail_var}).str(), "Select a beam or frame member, then choose the end to pin.");
    // No member: nothing to apply to.
    a.installed.set_section_sidebar_visible(true);
    call({tk::Widget(apply), "invoke"});
    EXPECT_EQ(call({"set", detail_var}).str(), "Draw or select a member first.");
    EXPECT_TRUE(applied.empty());
    draw::DrawingStore& dg = draw::store(a);
    dg.append_member_direct(0.0, 0.0, 4.0, 0.0);
    dg.append_member_direct(4.0, 0.0, 8.0, 0.0);
    dg.append_member_direct(8.0, 0.0, 9.0, 0.0);
    dg.member_releases[2] = {true, true};
    dg.member_releases[3] = {false, true};
    // One member selected on the canvas is the one chosen.
    dg.sel_members = {2};
    a.installed.refresh_release_table();
    EXPECT_EQ(values(RELEASE_TABLE, "release-2"), (std::vector<std::string>{"M2", "Pin", "Pin", "Pinned at both ends"}));
    EXPECT_EQ(values(RELEASE_TABLE, "release-3"), (std::vector<std::string>{"M3", "Rigid", "Pin", "Pinned at end"}));
    EXPECT_EQ(values(RELEASE_TABLE, "release-1"), (std::vector<std::string>{"M1", "Rigid", "Rigid", "Rigid"}));
    EXPECT_EQ(call({tk::Widget(SECTIONS + ".releases.release_editor.member"), "cget", "-values"}).as_strings(),
              (std::vector<std::string>{"M1", "M2", "M3"}));
    EXPECT_EQ(call({"set", member_var}).str(), "M2");
    EXPECT_EQ(call({"set", i_var}).str(), "1");
    EXPECT_EQ(call({"set", j_var}).str(), "1");
    // Choosing a row chooses its member and reads its releases.
    select(RELEASE_TABLE, {"release-3"});
    EXPECT_EQ(call({"set", member_var}).str(), "M3");
    EXPECT_EQ(call({"set", i_var}).str(), "0");
    EXPECT_EQ(call({"set", j_var}).str(), "1");
    // The kept choice survives a refresh even with another member selected.
    dg.sel_members = {1};
    a.installed.refresh_release_table();
    EXPECT_EQ(call({"set", member_var}).str(), "M3");
    // Apply: pin both ends of M3.
    call({"set", i_var, 1});
    call({tk::Widget(apply), "invoke"});
    EXPECT_EQ(applied, (std::vector<std::string>{"3 i j"}));
    EXPECT_EQ(call({"set", detail_var}).str(), "M3 updated. A pinned end has Mz = 0.");
    // A refusal leaves the detail text as it was.
    accept = false;
    call({"set", detail_var, "before"});
    call({tk::Widget(apply), "invoke"});
    EXPECT_EQ(call({"set", detail_var}).str(), "before");
}

TEST_F(PanelsTest, LoadTablesThroughTheirSlots) {
    int load_refills = 0;
    std::vector<std::int64_t> combos_selected;
    std::vector<std::string> opened;
    QuorvaneApp& a = build([&](app::Hooks& h) {
        h.side_panels.refresh_load_assignment_table = [&](QuorvaneApp& app, const tk::Widget& table) {
            ++load_refills;
            app.tk.call({table, "insert", "", "end", "-id", "7", "-values", tk::Obj::list({7, "UDL", "D", "M1", "5"})});
            app.tk.call({table, "insert", "", "end", "-id", "combination:0:0", "-values",
                         tk::Obj::list({"C1", "COMB", "1.2D", "M1", "6 kN/m"})});
        };
        h.side_panels.refresh_load_combinations_table = [&](QuorvaneApp& app, const tk::Widget& table) {
            app.tk.call({table, "delete", app.tk.call({table, "children", ""})});
            app.tk.call({table, "insert", "", "end", "-id", "0", "-values", tk::Obj::list({"C1", "1.2D", 1, "a"})});
            app.tk.call({table, "insert", "", "end", "-id", "1", "-values", tk::Obj::list({"C2", "1.4D", 1, "b"})});
            app.tk.call({table, "selection", "set", "0"});  // the active combination
        };
        h.side_panels.select_generated_load_combination = [&](QuorvaneApp&, std::int64_t i) {
            combos_selected.push_back(i);
        };
        h.side_panels.open_load_table_item = [&](QuorvaneApp&, const tk::Widget&, const std::string& row) {
            opened.push_back(row);
        };
    });
    a.installed.set_load_sidebar_visible(true);
    interp->update();
    EXPECT_EQ(load_refills, 1);
    EXPECT_EQ(rows(LOAD_TABLE), (std::vector<std::string>{"7", "combination:0:0"}));
    select(LOAD_TABLE, {"7"});
    EXPECT_EQ(a.installed.current_load_library_definition_id(), 7);
    double_click_row(LOAD_TABLE, "7");
    EXPECT_EQ(opened, (std::vector<std::string>{"7"}));
    // A combination row enables the buttons, names no definition and
    // draws that combination.
    select(LOAD_TABLE, {"combination:0:0"});
    EXPECT_EQ(a.installed.current_load_library_definition_id(), std::nullopt);
    EXPECT_EQ(state(LOAD_CONTROLS + ".edit"), "normal");
    EXPECT_EQ(combos_selected, (std::vector<std::int64_t>{0}));
    // The refill's own selection does not select the combination again.
    a.installed.refresh_load_combinations_table();
    interp->update();
    EXPECT_EQ(combos_selected, (std::vector<std::int64_t>{0}));
    select(COMBO_TABLE, {"1"});
    EXPECT_EQ(combos_selected, (std::vector<std::int64_t>{0, 1}));
}

// The load panel's refills (each placement of a load runs one) leave the
// themed styles alone when they already hold the panel's face: setting a
// style makes every themed widget of the window lay out and draw again.
// A theme chosen since has no such styles and gets them at the next refill.
TEST_F(PanelsTest, LoadPanelRefillsChangeNoStyleThatAlreadyHolds) {
    QuorvaneApp& a = build();
    auto dead = std::make_shared<logic::Load>(0, "udl", "member");
    dead->w_kNpm = 10.0;
    logic::save_load(dead);
    a.installed.refresh_load_display_filters();
    interp->update();
    const tk::Widget probe(".theme_probe");
    call({"ttk::label", probe});
    call({"set", "::theme_changes", 0});
    call({"bind", probe, "<<ThemeChanged>>", "incr ::theme_changes"});
    const auto background = [&](const char* verb, const char* style) {
        return call({"ttk::style", verb, style, "-background"}).str();
    };
    for (int pass = 0; pass < 3; ++pass) {
        a.installed.refresh_load_display_filters();
        a.installed.refresh_load_assignment_table();
        interp->update();
    }
    EXPECT_EQ(call({"set", "::theme_changes"}).str(), "0");
    EXPECT_EQ(background("configure", "SidePanel.TCheckbutton"), "#edf3fa");

    const std::string before = call({"ttk::style", "theme", "use"}).str();
    call({"ttk::style", "theme", "use", before == "alt" ? "clam" : "alt"});
    interp->update();
    EXPECT_EQ(background("configure", "SidePanel.TCheckbutton"), "");
    a.installed.refresh_load_display_filters();
    interp->update();
    EXPECT_EQ(background("configure", "SidePanel.TCheckbutton"), "#edf3fa");
    EXPECT_EQ(background("map", "SidePanel.TCheckbutton"), "active #edf3fa");
    EXPECT_EQ(background("configure", "SidePanel.TFrame"), "#edf3fa");
}

TEST_F(PanelsTest, LibraryWidgetsScrollThePage) {
    build();
    const std::string canvas = LOADS + ".library.canvas";
    std::string tag;
    for (const std::string& t : call({"bindtags", tk::Widget(canvas)}).as_strings())
        if (t.starts_with("LoadLibraryScroll-")) tag = t;
    ASSERT_FALSE(tag.empty());
    for (const std::string& w : test_support::descendants(*interp, canvas))
        EXPECT_EQ(call({"bindtags", tk::Widget(w)}).as_strings().front(), tag) << w;
}

TEST_F(PanelsTest, Screenshots) {
    if (test_support::shot_dir() == nullptr) GTEST_SKIP() << "QUORVANE_SHOT_DIR not set";
    QuorvaneApp& a = build();
    call({"wm", "geometry", ".", "1400x900"});
    draw::DrawingStore& dg = draw::store(a);
    dg.add_node_direct(0.0, 0.0);
    dg.add_node_direct(6.0, 0.0);
    dg.add_node_direct(6.0, -3.0);
    dg.append_member_direct(0.0, 0.0, 6.0, 0.0);
    dg.append_member_direct(6.0, 0.0, 6.0, -3.0);
    dg.supports = {{1, "Hinge", 90.0}, {2, "Roller", 90.0}};
    dg.member_releases[2] = {false, true};
    logic::Material steel(0, "Steel S355", "Steel", 210000, 78.5);
    steel.grade = "S355";
    steel.Fy_MPa = 355.0;
    logic::save_material(steel);
    auto section = std::make_shared<logic::Section>(0, "W300x200", "i-section", core::Value::Map{});
    section->material_id = steel.id;
    logic::save_section(section);
    logic::assign_section_to_members(section->id, {1});
    a.installed.refresh_geometry_tables();
    for (const char* page : {"nodes", "members", "supports"}) shot(GEOMETRY, page, std::string("geometry-") + page);
    a.select_ribbon_page("Create Loads");
    interp->update();
    // Rows as the load subsystem's refill would make them.
    insert(LOAD_TABLE, "1", {1, "UDL", "D", "AB", "5 kN/m"});
    insert(LOAD_TABLE, "2", {2, "PL", "L", "BC", "12 kN"});
    insert(LOAD_TABLE, "combination:0:0", {"C1", "COMB", "1.2D + 1.6L", "AB", "6 kN/m"});
    select(LOAD_TABLE, {"1"});
    insert(COMBO_TABLE, "0", {"C1", "1.2D + 1.6L", 2, "AB 6 kN/m, BC 19.2 kN"});
    for (const char* page : {"library", "patterns", "combos", "display"}) shot(LOADS, page, std::string("loads-") + page);
    a.select_ribbon_page("Specifications");
    interp->update();
    for (const char* page : {"sections", "materials", "releases"}) shot(SECTIONS, page, std::string("sections-") + page);
}

TEST_F(PanelsTest, PlacingHintRewrapsToItsBlock) {
    build();
    const tk::Widget controls(LOAD_CONTROLS), hint(LOAD_CONTROLS + ".apply_hint");
    for (const auto& [width, wrap] : std::vector<std::pair<int, int>>{{150, 200}, {500, 492}}) {
        call({"event", "generate", controls, "<Configure>", "-width", width, "-height", 120});
        EXPECT_EQ(call({hint, "cget", "-wraplength"}).as_int(), wrap) << width;
    }
}

TEST_F(PanelsTest, ProjectTextsReachTheTablesUnchanged) {
    QuorvaneApp& a = build();
    const std::string name = "W{300 [exit] $x \\\" ;";
    logic::Material m(0, "Mat \"} {", "Steel", 200000.0, 78.5);
    m.grade = "[S355]";
    logic::save_material(m);
    auto section = std::make_shared<logic::Section>(0, name, "rect", core::Value::Map{});
    section->material_id = m.id;
    logic::save_section(section);
    a.installed.set_section_sidebar_visible(true);
    interp->update();
    const auto row = values(SECTION_TABLE, "section-" + std::to_string(section->id));
    EXPECT_EQ(row.at(1), name);
    EXPECT_EQ(row.at(2), "Mat \"} {");
    EXPECT_EQ(values(MATERIAL_TABLE, "material-" + std::to_string(m.id)).at(3), "[S355]");
    select(SECTION_TABLE, {"section-" + std::to_string(section->id)});
    const std::string detail =
        call({"set", call({tk::Widget(SECTIONS + ".sections.detail"), "cget", "-textvariable"})}).str();
    EXPECT_EQ(detail, name + " selected. Double-click to view complete properties or edit it.");
}
