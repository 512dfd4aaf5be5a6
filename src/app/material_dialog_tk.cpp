#include "app/material_dialog_tk.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "app/app.hpp"
#include "app/property_assignment_tk.hpp"
#include "core/errors.hpp"
#include "logic/stores.hpp"
#include "materials.hpp"

namespace app {

namespace tk = platform::tk;

namespace {

using Member = std::string logic::MaterialFields::*;
// The sixteen fields in the order their variables are made.
const std::array<std::pair<const char*, Member>, 16> FIELDS = {{
    {"name", &logic::MaterialFields::name},
    {"typ", &logic::MaterialFields::typ},
    {"e", &logic::MaterialFields::e},
    {"density", &logic::MaterialFields::density},
    {"category", &logic::MaterialFields::category},
    {"preset", &logic::MaterialFields::preset},
    {"specification", &logic::MaterialFields::specification},
    {"grade", &logic::MaterialFields::grade},
    {"nu", &logic::MaterialFields::nu},
    {"fy", &logic::MaterialFields::fy},
    {"fu", &logic::MaterialFields::fu},
    {"shear", &logic::MaterialFields::shear},
    {"alpha", &logic::MaterialFields::alpha},
    {"fc", &logic::MaterialFields::fc},
    {"fr", &logic::MaterialFields::fr},
    {"lightweight", &logic::MaterialFields::lightweight},
}};

constexpr const char* SUBTITLE = "Pick a reference preset or type your own values; units are MPa and kN/m\u00b3";

}  // namespace

MaterialDialog::MaterialDialog(QuorvaneApp& app, logic::MaterialForm form, std::optional<std::int64_t> material_id)
    : TechnicalDialog(app, material_id ? "Edit Material" : "Create Material", {.subtitle = SUBTITLE}),
      app_(app), form_(std::move(form)), material_id_(material_id) {}

MaterialDialog::~MaterialDialog() {
    for (auto& [name, var] : vars_) var->clear_traces();
}

MaterialDialog& MaterialDialog::open(QuorvaneApp& app, logic::MaterialForm form,
                                     std::optional<std::int64_t> material_id) {
    std::shared_ptr<MaterialDialog> dialog(new MaterialDialog(app, std::move(form), material_id));
    dialog->build(material_id ? "Edit Material" : "Create Material", {.subtitle = SUBTITLE});
    dialog->build_form();
    MaterialDialog& ref = *dialog;
    keep_open(app, std::move(dialog));
    ref.show(ref.entries_.at("name"));
    return ref;
}

void MaterialDialog::pull() {
    for (const auto& [name, member] : FIELDS) form_.fields().*member = vars_.at(name)->get();
}

void MaterialDialog::push() {
    pushing_ = true;
    try {
        interp().call({preset_box_, "configure", "-values", tk::Obj(form_.preset_choices())});
        for (const auto& [name, member] : FIELDS) {
            tk::Var& v = *vars_.at(name);
            if (v.get() != form_.fields().*member) v.set(form_.fields().*member);
        }
    } catch (...) {
        pushing_ = false;
        throw;
    }
    pushing_ = false;
}

void MaterialDialog::build_form() {
    for (const auto& [name, member] : FIELDS) vars_[name] = &var(form_.fields().*member);
    const auto v = [this](const char* name) -> tk::Var& { return *vars_.at(name); };
    // A numeric field's label is the form's own, so that a refusal names it as it reads.
    const auto label_of = [](const char* key) { return std::string(logic::material_field_label(key)); };
    two_panes();
    section("Identity", 0);
    entries_["name"] = field("Name", v("name"), {.width = 30, .pane = 0});
    choice("Material category", v("category"), materials::material_categories(), {.width = 28, .pane = 0});
    preset_box_ = choice("Reference preset", v("preset"), form_.preset_choices(), {.width = 28, .pane = 0});
    choice("Material type", v("typ"), {"Steel", "Concrete", "Timber", "Custom"}, {.width = 28, .pane = 0});
    entries_["specification"] = field("Specification", v("specification"), {.width = 30, .pane = 0});
    entries_["grade"] = field("Grade / designation", v("grade"), {.width = 30, .pane = 0});
    section("Elastic properties", 1);
    entries_["e"] = field(label_of("e"), v("e"), {.unit = "MPa", .pane = 1});
    entries_["density"] = field(label_of("density"), v("density"), {.unit = "kN/m\u00b3", .pane = 1});
    entries_["nu"] = field(label_of("nu"), v("nu"), {.pane = 1});
    entries_["shear"] = field(label_of("shear"), v("shear"), {.unit = "MPa", .pane = 1});
    entries_["alpha"] = field(label_of("alpha"), v("alpha"), {.unit = "/\u00b0C", .pane = 1});
    two_panes();
    section("Steel strength", 0);
    entries_["fy"] = field(label_of("fy"), v("fy"), {.unit = "MPa", .pane = 0});
    entries_["fu"] = field(label_of("fu"), v("fu"), {.unit = "MPa", .pane = 0});
    section("Concrete", 1);
    entries_["fc"] = field(label_of("fc"), v("fc"), {.unit = "MPa", .pane = 1});
    entries_["lightweight"] = field(label_of("lightweight"), v("lightweight"), {.pane = 1});
    entries_["fr"] = field(label_of("fr"), v("fr"), {.unit = "MPa", .pane = 1});
    end_panes();

    const auto watch = [this](const char* name, void (logic::MaterialForm::*op)(std::string_view)) {
        vars_.at(name)->on_write([this, op](const std::string& value) {
            if (pushing_) return;
            pull();
            (form_.*op)(value);
            push();
        });
    };
    watch("category", &logic::MaterialForm::set_category);
    watch("preset", &logic::MaterialForm::set_preset);
    watch("fc", &logic::MaterialForm::set_fc);
    watch("lightweight", &logic::MaterialForm::set_lambda);
    actions(material_id_ ? "Save Edit" : "Create Material", [this] { save(); });
}

void MaterialDialog::save() {
    pull();
    std::int64_t new_id = 1;
    for (const auto& m : materials::list_materials()) new_id = std::max(new_id, m.id + 1);
    const std::int64_t id = material_id_.value_or(0);
    auto result = form_.build(id);
    if (auto* error = std::get_if<logic::MaterialSaveError>(&result)) {
        std::optional<tk::Widget> culprit;
        switch (error->culprit) {
            case logic::MaterialCulprit::E: culprit = entries_.at("e"); break;
            case logic::MaterialCulprit::Density: culprit = entries_.at("density"); break;
            case logic::MaterialCulprit::Nu: culprit = entries_.at("nu"); break;
            case logic::MaterialCulprit::None: break;
        }
        if (!culprit && entries_.count(error->field)) culprit = entries_.at(error->field);
        set_error(error->message, culprit);
        return;
    }
    logic::Material material = std::get<logic::Material>(std::move(result));
    const PropertySnapshot before = PropertySnapshot::take({}, {material_id_.value_or(new_id)}, {});
    std::optional<logic::Material> saved;
    try {
        saved = logic::save_material(material);
    } catch (const core::ValueError& e) {
        // A library at the largest id takes no new material: nothing stored.
        set_error(e.what(), std::nullopt);
        return;
    }
    const logic::Material& stored = *saved;
    record_property_change(app_, material_id_ ? "Edit material" : "Create material", before);
    try {
        if (app_.installed.refresh_material_details_table) app_.installed.refresh_material_details_table();
    } catch (...) {
        log_swallowed("Materials table refresh failed", true);
    }
    app_.update_status("Material " + stored.name + " saved");
    close();
}

}  // namespace app
