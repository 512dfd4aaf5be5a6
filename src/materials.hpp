// The process-wide material library and the reference material presets.
//
// Material values are kept in the units their field names carry (MPa,
// kN/m³, kg/m³, per °C); they are brought into internal units (kPa) only
// when the structural model is built.
//
// The library always offers four default materials (a concrete, a
// structural steel and two reinforcing bars): listing, saving and deleting
// first put back any default whose material key (category, specification,
// grade) no material in the library carries.  The library checks no values;
// the material form validates what the user types.  All operations are
// safe to call from any thread.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/ordered_map.hpp"
#include "core/value.hpp"

namespace materials {

inline const std::string USER_DEFINED_CATEGORY = "User-Defined Material";

// One material of the library.  A plain mutable record; the five leading
// fields are required.
struct Material {
    Material(std::int64_t id, std::string name, std::string type, double E_MPa,
             double density_kNpm3)
        : id(id), name(std::move(name)), type(std::move(type)), E_MPa(E_MPa),
          density_kNpm3(density_kNpm3) {}

    std::int64_t id;                     // 1 … MAX_MATERIAL_ID in the library
    std::string name;                    // display name
    std::string type;                    // "Concrete", "Steel", "Timber" or "Custom"
    double E_MPa;                        // elastic modulus, MPa
    double density_kNpm3;                // unit weight, kN/m³
    std::optional<double> nu;            // Poisson's ratio
    std::string category = USER_DEFINED_CATEGORY;
    std::string specification;           // e.g. "ASTM A992"
    std::string grade;                   // e.g. "50"
    std::optional<double> Fy_MPa;        // yield strength
    std::optional<double> Fu_MPa;        // tensile strength
    std::optional<double> G_MPa;         // shear modulus
    std::optional<double> alpha_per_C;   // thermal expansion, per °C
    std::optional<double> density_kgpm3; // mass density
    std::optional<double> fc_MPa;        // concrete compressive strength f'c
    std::optional<double> fr_MPa;        // concrete modulus of rupture f_r
    std::optional<double> lightweight_factor;  // λ; absent reads as 1.0
    std::string elastic_modulus_source = "User-defined";

    bool operator==(const Material&) const = default;
};

// The 18 field names of Material, in order (the keys of a stored record).
inline constexpr std::array<std::string_view, 18> MATERIAL_FIELDS = {
    "id",          "name",          "type",       "E_MPa",
    "density_kNpm3", "nu",          "category",   "specification",
    "grade",       "Fy_MPa",        "Fu_MPa",     "G_MPa",
    "alpha_per_C", "density_kgpm3", "fc_MPa",     "fr_MPa",
    "lightweight_factor",           "elastic_modulus_source",
};

// --- library ----------------------------------------------------------------

// Largest material id: the largest whole number a stored record carries
// exactly (2^53), and the largest the library gives out, so that every id
// it assigns reads back.
inline constexpr std::int64_t MAX_MATERIAL_ID = std::int64_t{1} << 53;

// The message a new material gets when the library already holds the
// largest id.
std::string library_full_message();

// Every material, in library order (defaults put back first).
std::vector<Material> list_materials();

// Stores `m`: under its id when that id is positive and the library holds
// it (replacing that material in place), else under a new id (the largest
// id plus 1, and at least 1).  `m` carries the id afterwards; returns a copy
// of it.  Throws core::ValueError (library_full_message()) for a new
// material when the largest id is MAX_MATERIAL_ID; nothing is stored then.
Material save_material(Material& m);
inline Material save_material(Material&& m) { return save_material(m); }

// Removes the material with this id, if any (defaults put back first).
void delete_material(std::int64_t material_id);

// Replaces the whole library by the materials read from `records` (a list
// of key-value records in the stored form; null or an empty list: none).
// Elements that are not records, lack a required field, hold an unknown key
// or have an id that is not a whole number of magnitude up to
// MAX_MATERIAL_ID are skipped silently.  A record whose id reads below 1
// keeps its place under a new id (the largest id read plus 1, and so on in
// order), so a new material can never meet it.  Defaults are not put back
// here.
// Returns the new id of each id below 1 that was renumbered (the first
// record read under that id), so that references to it can follow.
using MaterialRenumbering = std::map<std::int64_t, std::int64_t>;
MaterialRenumbering load_materials(const core::Value& records);
MaterialRenumbering load_materials(const std::vector<core::Value>& records);

// Stored form of one material: a record keyed by the 18 field names in
// order, an absent value as null.
core::Value material_to_record(const Material& m);
// A material from a stored record, or nullopt when the record is not
// readable (the rules of load_materials; an id below 1 is read as it is).
std::optional<Material> material_from_record(const core::Value& record);

// --- presets ------------------------------------------------------------------

// One reference preset.  Steel rows hold Fy/Fu, concrete rows fc; a value
// the row does not hold is absent (an empty text for specification/grade).
struct PresetRow {
    std::string specification;
    std::string grade;
    std::optional<double> Fy_MPa;
    std::optional<double> Fu_MPa;
    std::optional<double> fc_MPa;
    bool operator==(const PresetRow&) const = default;
};

using PresetTable = core::OrderedMap<std::string, std::vector<PresetRow>>;

// The catalogue, categories in order: "Structural Steel" (20 rows),
// "Reinforcing Steel" (5), "Concrete" (11), "User-Defined Material" (none).
const PresetTable& MATERIAL_PRESETS();

// The category names in order.
std::vector<std::string> material_categories();

// The rows of `category` (exact, case-sensitive); empty for any other text.
std::vector<PresetRow> material_presets(std::string_view category);

// "<specification> <grade>" with surrounding white space removed.
std::string material_preset_label(const PresetRow& preset);

// f_r = (0.62 × λ) × √f'c in MPa.  Throws core::ValueError
// "Concrete f'c must be non-negative and lambda must be positive." when
// f'c < 0 or λ ≤ 0.
double concrete_modulus_of_rupture(double fc_MPa, double lightweight_factor = 1.0);

}  // namespace materials
