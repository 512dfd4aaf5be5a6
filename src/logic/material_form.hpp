// The material form as a pure state model: the sixteen field texts of the
// material dialog and what choosing a category or a reference preset, or
// typing f'c or λ, does to them.  The dialog (app/material_dialog_tk) pushes
// the texts to its Tk variables after each change, with its own write
// watchers suspended, so every change is applied exactly once.
//
//   logic::MaterialForm form = logic::MaterialForm::create();   // ASTM A36 36 applied
//   form.set_category("Concrete");     // f'c 17 MPa: e "19378.6", fr "2.55633"
//   form.set_fc("28");                 // fr "3.28073" (E stays: it follows presets only)
//   auto result = form.build(0);       // the Material to store, or the error
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "logic/records.hpp"

namespace logic {

inline constexpr std::string_view CUSTOM_ENTRY = "Custom entry";
inline constexpr std::string_view MATERIAL_SAVE_ERROR =
    "E and density must be positive; Poisson ratio must be from 0 to below 0.5. Other values must be numbers.";
inline constexpr std::string_view MATERIAL_DENSITY_TOO_LARGE =
    "Density is too large: as a mass density in kg/m³ it would lie beyond the range of numbers.";

struct MaterialFields {
    std::string name = "Material 1";
    std::string typ = "Steel";
    std::string e = "200000";
    std::string density = "77";
    std::string category = "Structural Steel";
    std::string preset;
    std::string specification;
    std::string grade;
    std::string nu = "0.3";
    std::string fy = "0";
    std::string fu = "0";
    std::string shear = "0";
    std::string alpha = "0";
    std::string fc = "0";
    std::string fr = "0";
    std::string lightweight = "1";
    bool operator==(const MaterialFields&) const = default;
};

// Which mandatory entry a refused save marks.
enum class MaterialCulprit { None, E, Density, Nu };

struct MaterialSaveError {
    std::string message;
    MaterialCulprit culprit = MaterialCulprit::None;
    // The field a value past any material's range stands in ("fy"), when
    // that is what refused the form.
    std::string field = {};
};

// The label the material dialog gives a numeric field ("Elastic modulus E"
// for "e"); the key itself for any other.
std::string_view material_field_label(std::string_view key);

class MaterialForm {
public:
    // Create mode on `category` (empty: "Structural Steel"): its first preset
    // applied, then the first list value containing `match` (case-folded).
    static MaterialForm create(std::string_view category = {}, std::string_view match = {});
    // Edit mode on a saved material: its values, "Custom entry" chosen.
    static MaterialForm edit(const Material& m);

    const MaterialFields& fields() const { return f_; }
    MaterialFields& fields() { return f_; }
    bool editing() const { return editing_; }
    // The "Reference preset" list: the category's labels, then "Custom entry".
    const std::vector<std::string>& preset_choices() const { return choices_; }

    void set_category(std::string_view category);
    void set_preset(std::string_view preset);
    void set_fc(std::string_view text);
    void set_lambda(std::string_view text);

    // The record to store (id as given), or why the form is refused: a
    // value past what any material has (model/quantity_bounds.hpp) names
    // its field ("Yield strength Fy: must be 10000000 MPa or less.").
    std::variant<Material, MaterialSaveError> build(std::int64_t id) const;

private:
    void update_preset_choices();
    void apply_preset();
    void update_rupture();

    MaterialFields f_;
    std::vector<std::string> choices_;
    bool editing_ = false;
};

// 4700·√f'c (MPa) and 0.62·λ·√f'c (MPa).
double concrete_elastic_modulus(double fc_MPa);

}  // namespace logic
