// The section and material dialogs and the assignment commands driven like
// a user: typing into entries, picking from combo boxes and lists, clicking
// buttons and tabs; checked against textbook section properties and the
// preset arithmetic, and taken back step by step with undo.
//
// With QUORVANE_SHOT_DIR set, each dialog is saved there as a PNG.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "app/material_dialog_tk.hpp"
#include "app/property_assignment_tk.hpp"
#include "app/section_dialog_tk.hpp"
#include "app/undo_history.hpp"
#include "draw/store.hpp"
#include "logic/section_store.hpp"
#include "logic/stores.hpp"
#include "materials.hpp"
#include "support/gui.hpp"
#include "utils/test_support.hpp"

namespace tk = platform::tk;
using app::QuorvaneApp;
using test_support::pump_until;

namespace {

class PropertyDialogs : public ::testing::Test {
protected:
    void SetUp() override {
        logic::reset_stores();
        interp = std::make_unique<tk::Interp>("quorvane-test");
        app::Hooks hooks = app::standard_hooks();
        app::install_property_hooks(hooks);
        window = std::make_unique<QuorvaneApp>(*interp, std::move(hooks));
        interp->call({"wm", "geometry", ".", "1200x800+0+0"});
        window->dg = std::make_shared<draw::DrawingStore>();
        for (std::int64_t id : {10, 2, 5}) window->dg->members.push_back({id, 0.0, 0.0, 1.0 * id, 0.0});
        interp->update();
        if (window->status_var) statuses.watch(*window->status_var);
    }
    void TearDown() override {
        statuses.expect_prose();
        answer = tk::Timer();
        window.reset();
        interp.reset();
        logic::reset_stores();
    }

    test_support::StatusWatch statuses;  // every status text of the test reads as prose
    QuorvaneApp& app() { return *window; }
    std::string status() const { return window->status_var ? window->status_var->get() : ""; }
    void shot(const std::string& name) { test_support::screenshot(*interp, name, 150); }
    void set(tk::Var& var, const std::string& value) { interp->call({"set", var.name(), value}); }
    void type(const tk::Widget& entry, const std::string& text) {
        interp->call({"focus", "-force", entry});
        interp->call({entry, "delete", 0, "end"});
        interp->call({entry, "insert", 0, text});
        interp->call({"event", "generate", entry, "<KeyRelease-a>"});
        interp->update();
    }
    void click(const tk::Widget& w) {
        interp->call({"event", "generate", w, "<Enter>"});
        interp->call({"event", "generate", w, "<Button-1>", "-x", 4, "-y", 4});
        if (interp->exists(w)) interp->call({"event", "generate", w, "<ButtonRelease-1>", "-x", 4, "-y", 4});
        interp->update();
    }
    // A body button pressed by keyboard (space), as Tk's button does.
    void press(const tk::Widget& w) {
        interp->call({w, "invoke"});
        interp->update();
    }
    // A ttk combo box pick: its value, then the selection event.
    void pick(const tk::Widget& combo, const std::string& value) {
        interp->call({combo, "set", value});
        interp->call({"event", "generate", combo, "<<ComboboxSelected>>"});
        interp->update();
    }
    // The combo box below `top` bound to `var`.
    tk::Widget combo_of(const tk::Widget& top, tk::Var& var) {
        for (const std::string& d : test_support::descendants(*interp, top.path())) {
            const tk::Widget w(d);
            if (interp->call({"winfo", "class", w}).str() == "TCombobox" && cget(w, "-textvariable") == var.name())
                return w;
        }
        throw std::runtime_error("no combo box on " + var.name());
    }
    std::vector<std::string> list_items(const tk::Widget& list) {
        return interp->call({list, "get", 0, "end"}).as_strings();
    }
    void choose_rows(const tk::Widget& list, const std::vector<std::string>& labels) {
        interp->call({list, "selection", "clear", 0, "end"});
        const auto items = list_items(list);
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (std::find(labels.begin(), labels.end(), items[i]) != labels.end()) {
                interp->call({list, "selection", "set", static_cast<long long>(i)});
            }
        }
    }
    // Answers the next message box by clicking the button `text`.
    void answer_box(const std::string& text) {
        answer = interp->after(30, [this, text] {
            for (const std::string& child : interp->call({"winfo", "children", "."}).as_strings()) {
                if (child.rfind(".dialog", 0) != 0 || !interp->call({"winfo", "ismapped", tk::Widget(child)}).as_bool())
                    continue;
                for (const std::string& d : test_support::descendants(*interp, child)) {
                    const tk::Widget w(d);
                    if (interp->call({"winfo", "class", w}).str() != "Button") continue;
                    if (interp->call({w, "cget", "-text"}).str() != text) continue;
                    box_question = interp->call({"wm", "title", tk::Widget(child)}).str();
                    shot("delete_question");
                    interp->call({w, "invoke"});
                    return;
                }
            }
            answer_box(text);
        });
    }
    std::vector<double> coords(const tk::Widget& canvas, long long item) {
        return interp->call({canvas, "coords", item}).as_doubles();
    }
    std::string title_of(ui_tk::TechnicalDialog& d) { return interp->call({"wm", "title", d.window()}).str(); }
    std::string cget(const tk::Widget& w, const char* option) { return interp->call({w, "cget", option}).str(); }
    std::string row_label_text(ui_tk::TechnicalDialog& d, const tk::Widget& input) {
        return cget(*d.row_label(input), "-text");
    }

    std::unique_ptr<tk::Interp> interp;
    std::unique_ptr<QuorvaneApp> window;
    tk::Timer answer;
    std::string box_question;
};

TEST_F(PropertyDialogs, CreateSectionFollowsDimensionsAndSavesTextbookValues) {
    app().hooks.sections.open_section_dialog(app(), std::nullopt);
    interp->update();
    app::CreateSectionDialog* dlg = nullptr;
    ASSERT_EQ(app().dialogs().size(), 1u);
    for (const std::string& child : interp->call({"winfo", "children", "."}).as_strings()) {
        if (auto* d = app().dialogs().find(child); d != nullptr && title_of(*d) == "Create Section")
            dlg = static_cast<app::CreateSectionDialog*>(d);
    }
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(interp->call({"wm", "title", dlg->window()}).str(), "Create Section");
    EXPECT_EQ(dlg->name_var().get(), "R300x300");
    EXPECT_EQ(dlg->shape_var().get(), "Rectangle");
    EXPECT_EQ(dlg->material_var().get(), "No material linked");
    EXPECT_EQ(dlg->rotation_var().get(), "0");
    EXPECT_EQ(interp->call({"focus"}).str(), dlg->name_entry().path());
    shot("create_section_rectangle");

    // Typing 250 into an emptied width: the name follows each keystroke.
    const tk::Widget b_entry = dlg->dimensions().entries().at(0);
    interp->call({b_entry, "delete", 0, "end"});
    std::vector<std::string> names;
    for (const char* ch : {"2", "5", "0"}) {
        interp->call({b_entry, "insert", "end", ch});
        names.push_back(dlg->name_var().get());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"R2x300", "R25x300", "R250x300"}));

    // A name typed by hand stays through a shape change.
    type(dlg->name_entry(), "Beam A");
    EXPECT_FALSE(dlg->auto_name());
    const tk::Widget shape_box = combo_of(dlg->body(), dlg->shape_var());
    pick(shape_box, "I Section");
    EXPECT_EQ(dlg->name_var().get(), "Beam A");
    ASSERT_EQ(dlg->dimensions().vars().size(), 4u);
    // Emptying the name and typing the default back follows again.
    type(dlg->name_entry(), "I300x300");
    EXPECT_TRUE(dlg->auto_name());

    // Bad input: the rule's message inline, nothing stored.
    const auto entries = dlg->dimensions().entries();  // bf, h, tw, tf
    type(entries[3], "150");
    click(*dlg->primary_button());
    EXPECT_EQ(dlg->error_var().get(), "Flange thickness must leave a positive web depth.");
    EXPECT_EQ(cget(entries[3], "-highlightbackground"), ui_tk::ERROR);  // the flange thickness is marked
    EXPECT_EQ(cget(entries[0], "-highlightbackground"), ui_tk::BORDER);
    type(entries[3], "nan");
    EXPECT_EQ(dlg->error_var().get(), "");  // a key release clears the line
    click(*dlg->primary_button());
    EXPECT_EQ(dlg->error_var().get(), "Flange thickness (mm): enter a number.");
    EXPECT_EQ(interp->call({"focus"}).str(), entries[3].path());
    EXPECT_TRUE(logic::list_sections().empty());
    type(entries[3], "15");
    type(dlg->rotation_entry(), "abc");
    click(*dlg->primary_button());
    EXPECT_EQ(dlg->error_var().get(), "Local-axis rotation (deg): enter a number.");
    EXPECT_EQ(cget(dlg->rotation_entry(), "-highlightbackground"), ui_tk::ERROR);
    type(dlg->rotation_entry(), "0");
    EXPECT_TRUE(logic::list_sections().empty());

    // (200·300³ − 190·270³)/12 = 138 352 500 mm⁴; A = 2·200·15 + 10·270 = 8700 mm².
    type(entries[0], "200");
    type(entries[1], "300");
    type(entries[2], "10");
    type(entries[3], "15");
    EXPECT_EQ(dlg->name_var().get(), "I300x200");
    shot("create_section_i");
    click(*dlg->primary_button());
    EXPECT_EQ(status(), "Section I300x200 saved: A=8700.0 mm\u00b2, Ixx=138352500.0 mm\u2074");
    ASSERT_EQ(logic::list_sections().size(), 1u);
    const auto saved = logic::list_sections().front();
    EXPECT_EQ(saved->type, "i-section");
    EXPECT_EQ(saved->family, "I Section");
    EXPECT_DOUBLE_EQ(saved->params.get("rotation_deg").as_number(), 0.0);
    pump_until(*interp, [&] { return app().dialogs().size() == 0; });

    // Undo takes the section back out.
    app::undo_last(app());
    EXPECT_EQ(status(), "Undid: Save section");
    EXPECT_TRUE(logic::list_sections().empty());
}

TEST_F(PropertyDialogs, OverflowingPropertiesStayInline) {
    auto& dlg = app::CreateSectionDialog::open(app());
    const std::string too_small = "These dimensions are too small to compute the section properties.";
    // Sizes past any structure, whose powers would overflow; sizes whose area and second moments
    // (D² = 1e-458) or second moments alone (D⁴ = 1e-640, D² = 1e-320)
    // round to zero.
    const struct {
        const char* shape;
        std::vector<const char*> sizes;
        std::string error;
    } cases[] = {
        {"Rectangle", {"5e78", "5e78"}, "Width (mm): must be 10000000 mm or less."},
        {"Circle", {"9e76"}, "Diameter (mm): must be 10000000 mm or less."},
        {"Pipe / CHS", {"2", "1e-21"},
         "Wall thickness is too small for the section's size: the inner size does not differ from the outer one, "
         "so the wall has no area."},
        {"Circle", {"1e80"}, "Diameter (mm): must be 10000000 mm or less."},
        {"Rectangle", {"10000000", "10000000.5"}, "Height (mm): must be 10000000 mm or less."},
        {"Circle", {"1e-229"}, too_small},
        {"Circle", {"1e-160"}, too_small},
        {"Rectangle", {"1e-200", "1e-200"}, too_small},
        {"Parabola", {"1e-200", "1e-200"}, too_small},
    };
    for (const auto& c : cases) {
        pick(combo_of(dlg.body(), dlg.shape_var()), c.shape);
        for (std::size_t k = 0; k < c.sizes.size(); ++k) type(dlg.dimensions().entries().at(k), c.sizes[k]);
        click(*dlg.primary_button());
        EXPECT_EQ(dlg.error_var().get(), c.error) << c.shape << " " << c.sizes[0];
        if (std::string(c.shape) == "Pipe / CHS") shot("section_wall_too_thin");
    }
    EXPECT_TRUE(logic::list_sections().empty());
    EXPECT_TRUE(app().edit.undo_stack.empty());
    interp->call({"event", "generate", dlg.window(), "<Escape>"});
    interp->update();
    EXPECT_TRUE(app().edit.undo_stack.empty());  // cancelled: nothing recorded
}

TEST_F(PropertyDialogs, SectionPropertiesViewEditAndMembers) {
    // R300x500 applied to members 10 and 2.
    auto rect = std::make_shared<logic::Section>(
        0, "R300x500", "rectangle", core::Value::Map{{"b_mm", 300.0}, {"h_mm", 500.0}, {"rotation_deg", 0.0}});
    logic::save_section(rect);
    logic::assign_section_to_members(rect->id, {10, 2});
    app::open_section_dialog(app(), rect->id);
    interp->update();
    app::SectionPropertiesDialog* dlg = nullptr;
    for (const std::string& child : interp->call({"winfo", "children", "."}).as_strings()) {
        if (auto* d = app().dialogs().find(child); d != nullptr && title_of(*d).rfind("Section Properties", 0) == 0)
            dlg = static_cast<app::SectionPropertiesDialog*>(d);
    }
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(interp->call({"wm", "title", dlg->window()}).str(), "Section Properties \u2014 R300x500");
    // A = bh = 150000, Ixx = bh³/12 = 3.125e9, Iyy = hb³/12 = 1.125e9, r = √(I/A).
    EXPECT_EQ(dlg->view_text().get(),
              "Section ID: 1\nName: R300x500\nShape: Rectangle\n\nDimensions:\n  b = 300 mm\n  h = 500 mm\n"
              "  rotation = 0\u00b0\n\nMaterial: Not linked\nApplied to: M2, M10\n\nArea, A: 150000 mm\u00b2\n"
              "Inertia, Ixx: 3.125e+09 mm\u2074\nInertia, Iyy: 1.125e+09 mm\u2074\nProduct inertia, Ixy: 0 mm\u2074\n"
              "Principal inertias: I1=3.125e+09, I2=1.125e+09 mm\u2074\nRadii of gyration: rx=144.338, ry=86.6025 mm\n"
              "Local-axis rotation: 0\u00b0\nCentroid from bottom-left reference O: x\u0304=150 mm, \u0233=250 mm");
    const long long first = interp->call({dlg->preview(), "find", "all"}).as_ints().front();
    const std::vector<double> box = coords(dlg->preview(), first);
    const std::vector<double> expected = {165.5, 205, 264.5, 205, 264.5, 40, 165.5, 40};
    ASSERT_EQ(box.size(), expected.size());
    for (std::size_t i = 0; i < box.size(); ++i) EXPECT_NEAR(box[i], expected[i], 1e-6);
    EXPECT_EQ(cget(*dlg->primary_button(), "-text"), "Edit Properties");

    // The primary button goes to the edit tab and becomes "Save Edit".
    click(*dlg->primary_button());
    EXPECT_EQ(interp->call({dlg->notebook(), "select"}).str(), dlg->edit_tab().path());
    EXPECT_EQ(cget(*dlg->primary_button(), "-text"), "Save Edit");
    EXPECT_EQ(list_items(dlg->applied_list()), (std::vector<std::string>{"M2", "M10"}));
    EXPECT_EQ(list_items(dlg->available_list()), (std::vector<std::string>{"M5"}));
    // A click on the "View Properties" tab header and back on "Edit Properties".
    const auto click_tab = [&](long long index) {
        const long long width = interp->call({"winfo", "width", dlg->notebook()}).as_int();
        for (long long x = 2; x < width; x += 4) {
            if (interp->call({dlg->notebook(), "identify", "tab", x, 10}).str() == std::to_string(index)) {
                interp->call({"event", "generate", dlg->notebook(), "<ButtonPress-1>", "-x", x, "-y", 10});
                interp->call({"event", "generate", dlg->notebook(), "<ButtonRelease-1>", "-x", x, "-y", 10});
                interp->update();
                return;
            }
        }
        ADD_FAILURE() << "no tab header " << index;
    };
    click_tab(0);
    EXPECT_EQ(cget(*dlg->primary_button(), "-text"), "Edit Properties");
    click_tab(1);
    EXPECT_EQ(cget(*dlg->primary_button(), "-text"), "Save Edit");

    // Rotate 90°, take M10 off, add M5; save.
    type(dlg->dimensions().entries().at(1), "500");
    set(dlg->rotation_var(), "90");
    choose_rows(dlg->applied_list(), {"M10"});
    press(dlg->remove_button());
    choose_rows(dlg->available_list(), {"M5"});
    press(dlg->add_button());
    EXPECT_EQ(list_items(dlg->applied_list()), (std::vector<std::string>{"M2", "M5"}));
    shot("section_properties_edit");
    click(*dlg->primary_button());
    EXPECT_EQ(dlg->error_var().get(), "");
    EXPECT_EQ(status(), "Section R300x500 saved");
    EXPECT_EQ(interp->call({dlg->notebook(), "select"}).str(), dlg->view_tab().path());
    EXPECT_EQ(cget(*dlg->primary_button(), "-text"), "Edit Properties");
    EXPECT_EQ(logic::members_assigned_to_section(rect->id), (std::vector<std::int64_t>{2, 5}));
    const std::vector<double> turned =
        coords(dlg->preview(), interp->call({dlg->preview(), "find", "all"}).as_ints().front());
    const std::vector<double> corners = {297.5, 172, 297.5, 73, 132.5, 73, 132.5, 172};
    for (std::size_t i = 0; i < corners.size(); ++i) EXPECT_NEAR(turned[i], corners[i], 1e-6);
    EXPECT_NE(dlg->view_text().get().find("Applied to: M2, M5\n"), std::string::npos);
    shot("section_properties_view_rotated");

    // Undo puts back the record and exactly the touched members' entries.
    app::undo_last(app());
    EXPECT_EQ(logic::members_assigned_to_section(rect->id), (std::vector<std::int64_t>{2, 10}));
    EXPECT_DOUBLE_EQ(logic::list_sections().front()->rotation_deg, 0.0);
}

TEST_F(PropertyDialogs, UserStoryIBeamConcreteAndUndo) {
    // Create an I section and give it to two selected members.
    auto& create = app::CreateSectionDialog::open(app());
    pick(combo_of(create.body(), create.shape_var()), "I Section");
    const auto entries = create.dimensions().entries();
    type(entries[0], "200");
    type(entries[1], "300");
    type(entries[2], "10");
    type(entries[3], "15");
    click(*create.primary_button());
    const std::int64_t sid = logic::list_sections().front()->id;
    app().dg->sel_members = {2, 5};
    app().hooks.ribbon_commands.assign_section(app());
    interp->update();
    ui_tk::TechnicalDialog* assign = nullptr;
    for (const std::string& child : interp->call({"winfo", "children", "."}).as_strings()) {
        if (auto* d = app().dialogs().find(child); d != nullptr && !d->closed()) assign = d;
    }
    ASSERT_NE(assign, nullptr);
    EXPECT_EQ(interp->call({"wm", "title", assign->window()}).str(), "Assign Section \u2014 Selected Members");
    shot("assign_section");
    click(*assign->primary_button());
    EXPECT_EQ(status(), "Assigned section I300x200 to members M2 and M5");
    EXPECT_EQ(logic::members_assigned_to_section(sid), (std::vector<std::int64_t>{2, 5}));

    // Make it 350 deep and take M5 off.
    auto& props = app::SectionPropertiesDialog::open(app(), logic::list_sections().front());
    click(*props.primary_button());
    type(props.dimensions().entries().at(1), "350");
    choose_rows(props.applied_list(), {"M5"});
    press(props.remove_button());
    click(*props.primary_button());
    EXPECT_EQ(logic::members_assigned_to_section(sid), (std::vector<std::int64_t>{2}));
    // (200·350³ − 190·320³)/12
    EXPECT_NEAR(logic::list_sections().front()->Ixx_mm4,
                (200.0 * std::pow(350.0, 3) - 190.0 * std::pow(320.0, 3)) / 12.0, 1e-3);
    interp->call({"event", "generate", props.window(), "<Escape>"});
    interp->update();

    // Concrete f'c 28 from the ribbon's shortcut: E 24870.1, f_r 3.28073.
    app().hooks.ribbon_commands.open_common_material_preset(app(), "Concrete", "f'c 28");
    interp->update();
    app::MaterialDialog* mat = nullptr;
    for (const std::string& child : interp->call({"winfo", "children", "."}).as_strings()) {
        if (auto* d = app().dialogs().find(child); d != nullptr && title_of(*d) == "Create Material")
            mat = static_cast<app::MaterialDialog*>(d);
    }
    ASSERT_NE(mat, nullptr);
    EXPECT_EQ(mat->field_var("preset").get(), "Normal-weight concrete f'c 28 MPa");
    EXPECT_EQ(mat->field_var("e").get(), "24870.1");
    EXPECT_EQ(mat->field_var("fr").get(), "3.28073");
    type(mat->entry("lightweight"), "0.85");
    type(mat->entry("fc"), "21");
    EXPECT_EQ(mat->field_var("fr").get(), "2.41502");  // 0.62·0.85·√21
    type(mat->entry("fc"), "28");
    type(mat->entry("lightweight"), "1");
    shot("material_concrete");
    // A refused save marks E and keeps the dialog.
    type(mat->entry("e"), "0");
    click(*mat->primary_button());
    EXPECT_EQ(mat->error_var().get(), logic::MATERIAL_SAVE_ERROR);
    EXPECT_EQ(interp->call({"focus"}).str(), mat->entry("e").path());
    type(mat->entry("e"), "24870.1");
    // A density (a unit weight) whose mass density lies beyond the range of
    // numbers is named as too large, not as a value that must be positive.
    const std::string unit_weight = mat->field_var("density").get();
    type(mat->entry("density"), "1e307");
    click(*mat->primary_button());
    EXPECT_EQ(mat->error_var().get(), logic::MATERIAL_DENSITY_TOO_LARGE);
    EXPECT_EQ(interp->call({"focus"}).str(), mat->entry("density").path());
    shot("material_unit_weight_too_large");
    type(mat->entry("density"), unit_weight);
    // A strength past any material's is named, and its entry marked.
    type(mat->entry("fr"), "1e300");
    click(*mat->primary_button());
    EXPECT_EQ(mat->error_var().get(), "Rupture fr = 0.62\u03bb\u221af'c: must be 10000000 MPa or less.");
    EXPECT_EQ(interp->call({"focus"}).str(), mat->entry("fr").path());
    shot("material_strength_past_any");
    type(mat->entry("fr"), "3.28073");
    click(*mat->primary_button());
    EXPECT_EQ(status(), "Material Normal-weight concrete f'c 28 MPa saved");
    std::optional<logic::Material> concrete;
    for (const auto& m : logic::list_materials()) {
        if (m.name == "Normal-weight concrete f'c 28 MPa") concrete = m;
    }
    ASSERT_TRUE(concrete);
    EXPECT_NEAR(*concrete->fr_MPa, 0.62 * std::sqrt(28.0), 1e-12);

    // Link it to the section.
    auto& link = app::SectionPropertiesDialog::open(app(), logic::list_sections().front());
    click(*link.primary_button());
    set(link.material_var(), logic::material_choice_label(*concrete));
    click(*link.primary_button());
    EXPECT_EQ(logic::list_sections().front()->material_id, concrete->id);
    EXPECT_EQ(logic::stores().member_material.get(2, 0), concrete->id);
    interp->call({"event", "generate", link.window(), "<Escape>"});
    interp->update();

    // Delete it after the question.
    answer_box("Yes");
    app::delete_material_command(app(), concrete->id);
    EXPECT_EQ(box_question, "Delete Material");
    EXPECT_FALSE(logic::list_sections().front()->material_id);
    EXPECT_EQ(status(), "Deleted material Normal-weight concrete f'c 28 MPa and unlink 1 section(s); clear 1 member "
                        "material assignment(s)");

    // Undo every step, newest first.
    const std::vector<std::string> labels = {"Delete material", "Save section", "Create material", "Save section",
                                             "Assign section", "Save section"};
    for (const std::string& label : labels) {
        app::undo_last(app());
        EXPECT_EQ(status(), "Undid: " + label);
        if (label == "Delete material") {
            EXPECT_EQ(logic::list_sections().front()->material_id, concrete->id);
            EXPECT_EQ(logic::stores().member_material.get(2, 0), concrete->id);
        }
        if (label == "Create material") {
            for (const auto& m : logic::list_materials()) EXPECT_NE(m.id, concrete->id);
        }
        if (label == "Save section" && logic::list_sections().size() == 1 &&
            logic::list_sections().front()->material_id == std::nullopt &&
            logic::members_assigned_to_section(sid).size() == 2) {
            EXPECT_NEAR(logic::list_sections().front()->Ixx_mm4, 138352500.0, 1e-6);
        }
    }
    EXPECT_TRUE(logic::list_sections().empty());
    EXPECT_TRUE(logic::stores().member_section.empty());
    EXPECT_TRUE(logic::stores().member_material.empty());
}

TEST_F(PropertyDialogs, PreviewsOfTurnedShapesAndTheMemberPicker) {
    // An I section turned 30°, a double angle and a pipe turned 45°: looked at.
    const std::vector<std::tuple<const char*, const char*, core::Value>> shapes = {
        {"I300x200", "i-section",
         core::Value::Map{{"bf_mm", 200.0}, {"h_mm", 300.0}, {"tw_mm", 10.0}, {"tf_mm", 15.0}, {"rotation_deg", 30.0}}},
        {"2L100x100", "double-angle",
         core::Value::Map{{"b_mm", 100.0}, {"h_mm", 100.0}, {"t_mm", 10.0}, {"s_mm", 12.0}, {"rotation_deg", 0.0}}},
        {"CHS300", "chs", core::Value::Map{{"D_mm", 300.0}, {"t_mm", 12.0}, {"rotation_deg", 45.0}}},
    };
    for (const auto& [name, type, params] : shapes) {
        auto s = std::make_shared<logic::Section>(0, name, type, params);
        logic::save_section(s);
        auto& dlg = app::SectionPropertiesDialog::open(app(), s);
        interp->update();
        EXPECT_NE(dlg.view_text().get().find(std::string("Name: ") + name), std::string::npos);
        shot(std::string("preview_") + type);
        interp->call({"event", "generate", dlg.window(), "<Escape>"});
        interp->update();
    }

    // "Choose members…": rows of canvas-selected members start chosen.
    app().installed.selected_section_id = logic::list_sections().front()->id;
    app().dg->sel_members = {5};
    app::apply_selected_sidebar_section_to_multiple_members(app());
    interp->update();
    ui_tk::TechnicalDialog* picker = nullptr;
    for (const std::string& child : interp->call({"winfo", "children", "."}).as_strings()) {
        if (auto* d = app().dialogs().find(child); d != nullptr && !d->closed()) picker = d;
    }
    ASSERT_NE(picker, nullptr);
    tk::Widget list;
    for (const std::string& d : test_support::descendants(*interp, picker->window().path())) {
        if (interp->call({"winfo", "class", tk::Widget(d)}).str() == "Listbox") list = tk::Widget(d);
    }
    EXPECT_EQ(list_items(list), (std::vector<std::string>{"M2", "M5", "M10"}));
    EXPECT_EQ(interp->call({list, "curselection"}).as_ints(), (std::vector<long long>{1}));
    interp->call({list, "selection", "set", 0});
    shot("member_picker");
    click(*picker->primary_button());
    EXPECT_EQ(status(), "Applied section I300x200 to members M2 and M5");
    app::undo_last(app());
    EXPECT_TRUE(logic::stores().member_section.empty());
}

TEST_F(PropertyDialogs, MaterialChangesAndPropertyPairs) {
    const auto library = logic::list_materials();
    ASSERT_GE(library.size(), 2u);
    const logic::Material linked = library[0];
    const logic::Material other = library[1];
    auto s = std::make_shared<logic::Section>(0, "W1", "rectangle", core::Value::Map{{"b_mm", 10.0}, {"h_mm", 20.0}});
    s->material_id = linked.id;
    logic::save_section(s);

    // "All members" from the library panel: the section and its linked material.
    app().installed.selected_section_id = s->id;
    app::apply_selected_sidebar_section_to_all_members(app());
    EXPECT_EQ(status(), "Applied section W1 and its linked material to members M2, M5 and M10");
    EXPECT_EQ(logic::stores().member_material.get(10, 0), linked.id);

    // Change Material on member 5: its own material changes, the section's link stays.
    app().dg->sel_members = {5};
    app::open_assignment_dialog(app(), "material");
    interp->update();
    ui_tk::TechnicalDialog* change = nullptr;
    for (const std::string& child : interp->call({"winfo", "children", "."}).as_strings()) {
        if (auto* d = app().dialogs().find(child); d != nullptr && !d->closed()) change = d;
    }
    ASSERT_NE(change, nullptr);
    EXPECT_EQ(title_of(*change), "Change Material \u2014 Selected Members");
    tk::Widget list;
    for (const std::string& d : test_support::descendants(*interp, change->window().path())) {
        if (interp->call({"winfo", "class", tk::Widget(d)}).str() == "Listbox") list = tk::Widget(d);
    }
    choose_rows(list, {list_items(list).at(1)});
    click(*change->primary_button());
    EXPECT_EQ(status(), "Assigned material " + other.name + " to member M5");
    EXPECT_EQ(logic::stores().member_material.get(5, 0), other.id);
    EXPECT_EQ(logic::list_sections().front()->material_id, linked.id);

    // Both together on members 2 and 10: exactly the chosen pair.
    app::assign_props_to_members(app(), {10, 2, 10});
    interp->update();
    ui_tk::TechnicalDialog* pair = nullptr;
    for (const std::string& child : interp->call({"winfo", "children", "."}).as_strings()) {
        if (auto* d = app().dialogs().find(child); d != nullptr && !d->closed()) pair = d;
    }
    ASSERT_NE(pair, nullptr);
    EXPECT_EQ(title_of(*pair), "Property Library \u2014 Apply to Selected Members");
    std::vector<tk::Widget> lists;
    for (const std::string& d : test_support::descendants(*interp, pair->window().path())) {
        if (interp->call({"winfo", "class", tk::Widget(d)}).str() == "Listbox") lists.emplace_back(d);
    }
    ASSERT_EQ(lists.size(), 2u);
    choose_rows(lists[0], {list_items(lists[0]).at(1)});
    shot("assign_properties");
    click(*pair->primary_button());
    EXPECT_EQ(status(), "Assigned " + other.name + " and W1 to members M2 and M10");
    EXPECT_EQ(logic::stores().member_material.get(2, 0), other.id);

    // Edit a saved material: the category pick runs the preset cascade once.
    app::open_material_dialog(app(), other.id);
    interp->update();
    app::MaterialDialog* edit = nullptr;
    for (const std::string& child : interp->call({"winfo", "children", "."}).as_strings()) {
        if (auto* d = app().dialogs().find(child); d != nullptr && !d->closed() && title_of(*d) == "Edit Material")
            edit = static_cast<app::MaterialDialog*>(d);
    }
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->field_var("preset").get(), "Custom entry");
    EXPECT_EQ(cget(*edit->primary_button(), "-text"), "Save Edit");
    pick(combo_of(edit->window(), edit->field_var("category")), "Concrete");
    EXPECT_EQ(edit->field_var("preset").get(), "Normal-weight concrete f'c 17 MPa");
    EXPECT_EQ(edit->field_var("e").get(), "19378.6");   // 4700·√17
    EXPECT_EQ(edit->field_var("fr").get(), "2.55633");  // 0.62·√17
    EXPECT_EQ(edit->field_var("name").get(), other.name);
    click(*edit->primary_button());
    EXPECT_EQ(status(), "Material " + other.name + " saved");
    for (const auto& m : logic::list_materials()) {
        if (m.id == other.id) {
            EXPECT_EQ(m.category, "Concrete");
        }
    }
    app::undo_last(app());
    EXPECT_EQ(status(), "Undid: Edit material");
    EXPECT_EQ(logic::list_materials(), library);  // the same records in the same places

    // Undo, step by step, back to no assignment at all.
    for (const char* label : {"Assign properties", "Assign material", "Apply section"}) {
        app::undo_last(app());
        EXPECT_EQ(status(), std::string("Undid: ") + label);
    }
    EXPECT_TRUE(logic::stores().member_material.empty());
    EXPECT_TRUE(logic::stores().member_section.empty());
}

// "Create Material" always adds a material: a stored record whose id read
// as 0 is not replaced (nor are the members assigned to it changed), and a
// library that holds the largest id refuses the new one in the dialog.
TEST_F(PropertyDialogs, CreateMaterialNeverReplacesAHeldOne) {
    const auto stored = [](core::Value id, const char* name) {
        materials::Material m(0, name, "Timber", 11000.0, 5.0);
        core::Value r = materials::material_to_record(m);
        r["id"] = std::move(id);
        return r;
    };
    // The dialog's window: gone once the dialog has saved and closed.
    const auto create = [&](const std::string& name) {
        auto& dialog = app::MaterialDialog::open(app(), logic::MaterialForm::create(materials::USER_DEFINED_CATEGORY),
                                                 std::nullopt);
        const tk::Widget window = dialog.window();
        type(dialog.entry("name"), name);
        type(dialog.entry("e"), "9000");
        type(dialog.entry("density"), "4");
        click(*dialog.primary_button());
        return window;
    };
    for (const core::Value& zero : {core::Value(0), core::Value("0"), core::Value(0.7)}) {
        SCOPED_TRACE(zero.repr());
        materials::load_materials(core::Value::List{stored(zero, "Held oak")});
        std::optional<logic::Material> held;
        for (const auto& m : logic::list_materials())
            if (m.name == "Held oak") held = m;
        ASSERT_TRUE(held);
        logic::stores().member_material.insert_or_assign(2, held->id);

        EXPECT_FALSE(interp->exists(create("New pine")));
        EXPECT_EQ(status(), "Material New pine saved");
        std::vector<std::string> names;
        for (const auto& m : logic::list_materials()) names.push_back(m.name);
        EXPECT_EQ(std::count(names.begin(), names.end(), "Held oak"), 1);
        EXPECT_EQ(std::count(names.begin(), names.end(), "New pine"), 1);
        for (const auto& m : logic::list_materials()) {
            if (m.id == logic::stores().member_material.get(2, 0)) {
                EXPECT_EQ(m, *held);
            }
        }
    }

    constexpr std::int64_t top = materials::MAX_MATERIAL_ID;
    materials::load_materials(core::Value::List{stored(top, "Top")});
    const auto before = logic::list_materials();
    const tk::Widget window = create("One too many");
    ASSERT_TRUE(interp->exists(window));
    ui_tk::TechnicalDialog* dialog = app().dialogs().find(window.path());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->error_var().get(), materials::library_full_message());
    shot("material_library_full");
    EXPECT_EQ(logic::list_materials(), before);
    interp->call({"event", "generate", window, "<Escape>"});
    interp->update();
}

TEST_F(PropertyDialogs, RefusalsRecordNothing) {
    // No members selected; no sections saved.
    answer_box("OK");
    app().hooks.ribbon_commands.assign_section(app());
    EXPECT_EQ(box_question, "Assign Section");
    box_question.clear();
    app().dg->sel_members = {2};
    answer_box("OK");
    app().hooks.ribbon_commands.assign_section(app());
    EXPECT_EQ(box_question, "Assign Section");
    EXPECT_TRUE(app().edit.undo_stack.empty());
    // A deleted id: the warning, no dialog.
    box_question.clear();
    answer_box("OK");
    app::open_section_dialog(app(), 42);
    EXPECT_EQ(box_question, "Section");
    // The question answered No.
    auto s = std::make_shared<logic::Section>(0, "W1", "rectangle", core::Value::Map{{"b_mm", 1.0}, {"h_mm", 1.0}});
    logic::save_section(s);
    answer_box("No");
    app::delete_section_command(app(), s->id);
    EXPECT_EQ(logic::list_sections().size(), 1u);
    EXPECT_TRUE(app().edit.undo_stack.empty());
}

}  // namespace

// The Sections table's double-click reaches the section slot with its id;
// the C key and the ribbon reach it with none (Create Section).
TEST_F(PropertyDialogs, SectionsTablePassesItsIdThroughTheSectionSlot) {
    app::Hooks hooks = app::standard_hooks();
    app::install_property_panel_slots(hooks);
    std::vector<std::optional<std::int64_t>> asked;
    app().hooks.sections.open_section_dialog = [&](QuorvaneApp&, std::optional<std::int64_t> id) {
        asked.push_back(id);
    };
    ASSERT_TRUE(static_cast<bool>(hooks.side_panels.open_section_dialog));
    hooks.side_panels.open_section_dialog(app(), 7);
    EXPECT_EQ(asked, (std::vector<std::optional<std::int64_t>>{7}));
}
