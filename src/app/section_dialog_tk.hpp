// The section dialogs of the main window.
//
// CreateSectionDialog ("Create Section"): name, shape, the shape's dimension
// rows, material and local-axis rotation; "Save Section" checks and stores a
// new section.  The name follows the dimensions ("R300x500") until the user
// types one of their own.
//
// SectionPropertiesDialog ("Section Properties — <name>"): a view tab with
// the to-scale preview and the summary of the saved section, and an edit tab
// with the same form plus the lists of members the section is applied to;
// "Save Edit" replaces the section under its id and commits the member list.
//
//   app::CreateSectionDialog::open(app);
//   app::SectionPropertiesDialog::open(app, section);
//
// Each open dialog is one object that owns its variables and their traces;
// it is freed after its window is gone (traces removed first).  Every save
// records one undo entry.  UI thread only.
#pragma once

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "logic/records.hpp"
#include "logic/section_shapes.hpp"
#include "ui_tk/technical_dialog.hpp"

namespace app {

class QuorvaneApp;

// Draws `items` (logic::section_preview_items) on a canvas, clearing it first.
void draw_section_preview(platform::tk::Interp& tk, const platform::tk::Widget& canvas, const logic::Section& section,
                          bool compact = false);

// The rows of one dimension form: the shape's variables by key, in row order.
class DimensionForm {
public:
    DimensionForm(platform::tk::Interp& tk, ui_tk::TechnicalDialog& dialog, platform::tk::Widget frame);
    ~DimensionForm();
    // Replaces the rows by those of `shape`, with the texts given by key
    // (defaults for the others); `on_change` becomes every variable's write
    // trace, added after its first text.
    void rebuild(const std::string& shape, const core::Value& saved = core::Value::Map{},
                 const std::function<void()>& on_change = {});
    const platform::tk::Widget& frame() const { return frame_; }
    // The variable of `key`, or nullptr.
    platform::tk::Var* var(const std::string& key);
    const std::vector<std::pair<std::string, std::unique_ptr<platform::tk::Var>>>& vars() const { return vars_; }
    std::vector<platform::tk::Widget> entries() const { return entries_; }
    // The entry of `key`, or nullopt.
    std::optional<platform::tk::Widget> entry(const std::string& key) const;
    void clear_traces();

private:
    platform::tk::Interp& tk_;
    ui_tk::TechnicalDialog& dialog_;
    platform::tk::Widget frame_;
    std::vector<std::pair<std::string, std::unique_ptr<platform::tk::Var>>> vars_;
    std::vector<platform::tk::Widget> entries_;
    std::vector<platform::tk::Binding> bindings_;
};

// The width of the caption column: the widest caption of every shape's rows
// and of `extra`, in "Segoe UI" 9, plus 28 pixels.
int section_caption_width(platform::tk::Interp& tk, const std::vector<std::string>& extra);

class CreateSectionDialog : public ui_tk::TechnicalDialog {
public:
    static CreateSectionDialog& open(QuorvaneApp& app);
    ~CreateSectionDialog();

    platform::tk::Var& name_var() { return *name_; }
    platform::tk::Var& shape_var() { return *shape_; }
    platform::tk::Var& material_var() { return *material_; }
    platform::tk::Var& rotation_var() { return *rotation_; }
    DimensionForm& dimensions() { return *form_; }
    const platform::tk::Widget& name_entry() const { return name_entry_; }
    const platform::tk::Widget& rotation_entry() const { return rotation_entry_; }
    bool auto_name() const { return auto_name_; }
    std::string default_name();
    // The "Save Section" command.
    void save();

private:
    CreateSectionDialog(QuorvaneApp& app);
    void build_form();
    void sync_default_name();
    void detect_custom_name();
    void rebuild_parameter_form();

    QuorvaneApp& app_;
    platform::tk::Var* name_ = nullptr;
    platform::tk::Var* shape_ = nullptr;
    platform::tk::Var* material_ = nullptr;
    platform::tk::Var* rotation_ = nullptr;
    std::unique_ptr<DimensionForm> form_;
    std::vector<std::pair<std::string, std::optional<std::int64_t>>> material_labels_;
    platform::tk::Widget name_entry_, rotation_entry_;
    bool auto_name_ = true;
};

class SectionPropertiesDialog : public ui_tk::TechnicalDialog {
public:
    static SectionPropertiesDialog& open(QuorvaneApp& app, const logic::SectionPtr& section);
    ~SectionPropertiesDialog();

    const logic::SectionPtr& section() const { return section_; }
    platform::tk::Var& name_var() { return *name_; }
    platform::tk::Var& shape_var() { return *shape_; }
    platform::tk::Var& material_var() { return *material_; }
    platform::tk::Var& rotation_var() { return *rotation_; }
    platform::tk::Var& view_text() { return *view_text_; }
    DimensionForm& dimensions() { return *form_; }
    const platform::tk::Widget& notebook() const { return notebook_; }
    const platform::tk::Widget& view_tab() const { return view_tab_; }
    const platform::tk::Widget& edit_tab() const { return edit_tab_; }
    const platform::tk::Widget& preview() const { return preview_; }
    const platform::tk::Widget& available_list() const { return available_; }
    const platform::tk::Widget& applied_list() const { return current_; }
    const platform::tk::Widget& add_button() const { return add_button_; }
    const platform::tk::Widget& remove_button() const { return remove_button_; }
    const std::set<std::int64_t>& applied_member_ids() const { return applied_; }

    void primary_action();
    void save_edit();
    void refresh_view();
    void refresh_assignments();
    void add_members();
    void remove_members();

private:
    SectionPropertiesDialog(QuorvaneApp& app, logic::SectionPtr section);
    void build_view_tab();
    void build_edit_tab();
    void sync_primary();
    std::vector<std::int64_t> selected_ids(const platform::tk::Widget& list);
    // A member as the canvas names it ("AB", or "M3" without letters).
    std::string member_name(std::int64_t id);

    QuorvaneApp& app_;
    logic::SectionPtr section_;
    platform::tk::Var* name_ = nullptr;
    platform::tk::Var* shape_ = nullptr;
    platform::tk::Var* material_ = nullptr;
    platform::tk::Var* rotation_ = nullptr;
    platform::tk::Var* view_text_ = nullptr;
    std::unique_ptr<DimensionForm> form_;
    std::vector<std::pair<std::string, std::optional<std::int64_t>>> material_labels_;
    std::set<std::int64_t> applied_;
    // The members of the two lists' rows, in row order.
    std::vector<std::int64_t> available_rows_, current_rows_;
    platform::tk::Widget notebook_, view_tab_, edit_tab_, view_canvas_, view_content_, preview_;
    platform::tk::Widget available_, current_, add_button_, remove_button_;
    std::vector<platform::tk::Binding> bindings_;
    platform::tk::Widget rotation_entry_;
    int content_item_ = 0;
};

}  // namespace app
