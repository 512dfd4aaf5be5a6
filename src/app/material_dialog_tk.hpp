// The material dialog ("Create Material" / "Edit Material"): identity,
// elastic constants, steel strengths and concrete values of one material,
// with reference presets.  The form's rules live in logic::MaterialForm; the
// dialog mirrors its sixteen texts in Tk variables and, after each change of
// the category, the preset, f'c or λ, pushes the model's texts back with its
// own watchers suspended.  The primary action checks and stores the material
// (one undo entry) and closes; a refused save shows the fixed message with
// the first bad mandatory entry marked.
//
//   app::MaterialDialog::open(app, logic::MaterialForm::create("Concrete", "f'c 28"), std::nullopt);
//
// One object per open dialog, freed after its window is gone (traces
// removed first).  UI thread only.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "logic/material_form.hpp"
#include "ui_tk/technical_dialog.hpp"

namespace app {

class QuorvaneApp;

class MaterialDialog : public ui_tk::TechnicalDialog {
public:
    // Edit mode when `material_id` is given.
    static MaterialDialog& open(QuorvaneApp& app, logic::MaterialForm form, std::optional<std::int64_t> material_id);
    ~MaterialDialog();

    // The variable of a field by its form name ("name", "category", "preset",
    // "e", "fc", "lightweight", "fr", ...).
    platform::tk::Var& field_var(const std::string& name) { return *vars_.at(name); }
    const platform::tk::Widget& entry(const std::string& name) const { return entries_.at(name); }
    const platform::tk::Widget& preset_box() const { return preset_box_; }
    const logic::MaterialForm& form() const { return form_; }
    void save();

private:
    MaterialDialog(QuorvaneApp& app, logic::MaterialForm form, std::optional<std::int64_t> material_id);
    void build_form();
    void pull();
    void push();

    QuorvaneApp& app_;
    logic::MaterialForm form_;
    std::optional<std::int64_t> material_id_;
    std::map<std::string, platform::tk::Var*> vars_;
    std::map<std::string, platform::tk::Widget> entries_;
    platform::tk::Widget preset_box_;
    bool pushing_ = false;
};

}  // namespace app
