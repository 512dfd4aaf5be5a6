#include "logic/material_form.hpp"

#include <cctype>
#include <cmath>

#include "core/errors.hpp"
#include "core/numtext.hpp"
#include "materials.hpp"
#include "model/quantity_bounds.hpp"

namespace logic {

namespace {

// The number a field holds, or nullopt for text that is no finite number.
std::optional<double> finite(std::string_view text) {
    const std::optional<double> v = core::num::parse_real(text);
    if (!v || !std::isfinite(*v)) return std::nullopt;
    return v;
}

std::string g(double v) { return core::num::general(v); }

using model::bounds::Quantity;

// The numeric fields, with their labels and kinds of quantity.
struct NumericField {
    std::string_view key;
    std::string_view label;
    std::string MaterialFields::*text;
    Quantity quantity;
};

const NumericField NUMERIC_FIELDS[] = {
    {"e", "Elastic modulus E", &MaterialFields::e, Quantity::stress},
    {"density", "Density", &MaterialFields::density, Quantity::unit_weight},
    {"nu", "Poisson's ratio", &MaterialFields::nu, Quantity::factor},
    {"shear", "Shear modulus G", &MaterialFields::shear, Quantity::stress},
    {"alpha", "Thermal coefficient", &MaterialFields::alpha, Quantity::factor},
    {"fy", "Yield strength Fy", &MaterialFields::fy, Quantity::stress},
    {"fu", "Tensile strength Fu", &MaterialFields::fu, Quantity::stress},
    {"fc", "Concrete f'c", &MaterialFields::fc, Quantity::stress},
    {"lightweight", "Lightweight factor \u03bb", &MaterialFields::lightweight, Quantity::factor},
    {"fr", "Rupture fr = 0.62\u03bb\u221af'c", &MaterialFields::fr, Quantity::stress},
};

// Unit weight (kN/m³) to mass density (kg/m³) with standard gravity.
double mass_density(double unit_weight) { return unit_weight * 1000.0 / 9.80665; }

std::string fold(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string strip(std::string_view text) {
    const auto* ws = " \t\n\r\f\v";
    const auto b = text.find_first_not_of(ws);
    if (b == std::string_view::npos) return {};
    const auto e = text.find_last_not_of(ws);
    return std::string(text.substr(b, e - b + 1));
}

// A saved optional value as text; absent or zero gives the fallback.
std::string saved(const std::optional<double>& v, const char* fallback) {
    return (v && *v != 0.0) ? g(*v) : std::string(fallback);
}

}  // namespace

double concrete_elastic_modulus(double fc_MPa) { return 4700.0 * std::pow(fc_MPa, 0.5); }

MaterialForm MaterialForm::create(std::string_view category, std::string_view match) {
    MaterialForm form;
    if (!category.empty()) form.f_.category = std::string(category);
    form.update_preset_choices();
    if (!match.empty()) {
        const std::string m = fold(match);
        for (const std::string& label : form.choices_) {
            if (fold(label).find(m) != std::string::npos) {
                form.set_preset(label);
                break;
            }
        }
    }
    return form;
}

MaterialForm MaterialForm::edit(const Material& m) {
    MaterialForm form;
    form.editing_ = true;
    MaterialFields& f = form.f_;
    f.name = m.name;
    f.typ = m.type;
    f.e = g(m.E_MPa);
    f.density = g(m.density_kNpm3);
    f.category = m.category;
    f.specification = m.specification;
    f.grade = m.grade;
    f.nu = saved(m.nu, "0.3");
    f.fy = saved(m.Fy_MPa, "0");
    f.fu = saved(m.Fu_MPa, "0");
    f.shear = saved(m.G_MPa, "0");
    f.alpha = saved(m.alpha_per_C, "0");
    f.fc = saved(m.fc_MPa, "0");
    f.fr = saved(m.fr_MPa, "0");
    f.lightweight = saved(m.lightweight_factor, "1");
    form.choices_.clear();
    for (const auto& row : materials::material_presets(f.category)) {
        form.choices_.push_back(materials::material_preset_label(row));
    }
    form.choices_.emplace_back(CUSTOM_ENTRY);
    form.set_preset(CUSTOM_ENTRY);
    return form;
}

void MaterialForm::set_category(std::string_view category) {
    f_.category = std::string(category);
    update_preset_choices();
}

void MaterialForm::set_preset(std::string_view preset) {
    f_.preset = std::string(preset);
    apply_preset();
}

void MaterialForm::set_fc(std::string_view text) {
    f_.fc = std::string(text);
    update_rupture();
}

void MaterialForm::set_lambda(std::string_view text) {
    f_.lightweight = std::string(text);
    update_rupture();
}

void MaterialForm::update_preset_choices() {
    choices_.clear();
    for (const auto& row : materials::material_presets(f_.category)) {
        choices_.push_back(materials::material_preset_label(row));
    }
    choices_.emplace_back(CUSTOM_ENTRY);
    set_preset(choices_.front());
}

void MaterialForm::apply_preset() {
    const auto rows = materials::material_presets(f_.category);
    const materials::PresetRow* row = nullptr;
    for (const auto& r : rows) {
        if (materials::material_preset_label(r) == f_.preset) {
            row = &r;
            break;
        }
    }
    const bool steel = f_.category == "Structural Steel" || f_.category == "Reinforcing Steel";
    const bool concrete = f_.category == "Concrete";
    if (steel) {
        f_.typ = "Steel";
    } else if (concrete) {
        f_.typ = "Concrete";
    }
    if (row == nullptr) return;
    f_.specification = row->specification;
    f_.grade = row->grade;
    f_.fy = g(row->Fy_MPa.value_or(0.0));
    f_.fu = g(row->Fu_MPa.value_or(0.0));
    const double fc = row->fc_MPa.value_or(0.0);
    f_.fc = g(fc);
    update_rupture();
    if (steel) {
        f_.e = "200000";
        f_.density = "76.98";
        f_.nu = "0.3";
        f_.shear = "76923";
        f_.alpha = "1.2e-5";
    } else if (concrete && fc > 0.0) {
        f_.lightweight = "1";
        f_.e = g(concrete_elastic_modulus(fc));
        f_.density = "23.56";
        f_.nu = "0.2";
        // G = E / 2(1 + ν) = E / 2.4, as the material library's concrete.
        f_.shear = g(concrete_elastic_modulus(fc) / 2.4);
        f_.alpha = "1.0e-5";
        update_rupture();
    }
    const std::string trimmed = strip(f_.name);
    if (!editing_ || trimmed.empty() || trimmed == "Material 1") {
        f_.name = materials::material_preset_label(*row);
    }
}

void MaterialForm::update_rupture() {
    if (f_.category != "Concrete") return;
    const auto fc = finite(f_.fc);
    const auto lambda = finite(f_.lightweight);
    if (!fc || !lambda || *fc < 0.0 || *lambda <= 0.0) return;
    const double fr = materials::concrete_modulus_of_rupture(*fc, *lambda);
    if (std::isfinite(fr)) f_.fr = g(fr);
}

std::string_view material_field_label(std::string_view key) {
    for (const NumericField& f : NUMERIC_FIELDS) {
        if (f.key == key) return f.label;
    }
    return key;
}

std::variant<Material, MaterialSaveError> MaterialForm::build(std::int64_t id) const {
    const auto culprit = [this] {
        const auto e = finite(f_.e);
        if (!e || !(*e > 0.0)) return MaterialCulprit::E;
        // A unit weight whose mass density is no finite number is refused too.
        const auto d = finite(f_.density);
        if (!d || !(*d > 0.0) || !std::isfinite(mass_density(*d))) return MaterialCulprit::Density;
        const auto nu = finite(f_.nu);
        if (!nu || !(*nu >= 0.0 && *nu < 0.5)) return MaterialCulprit::Nu;
        return MaterialCulprit::None;
    };
    const auto refuse = [&] { return MaterialSaveError{std::string(MATERIAL_SAVE_ERROR), culprit()}; };
    const auto e = finite(f_.e);
    const auto density = finite(f_.density);
    const auto nu = finite(f_.nu);
    if (!e || !density || !nu) return refuse();
    if (*e <= 0.0 || *density <= 0.0 || !(*nu >= 0.0 && *nu < 0.5)) return refuse();
    if (!std::isfinite(mass_density(*density)))
        return MaterialSaveError{std::string(MATERIAL_DENSITY_TOO_LARGE), MaterialCulprit::Density};
    // Past what any material has: refused with the field named.
    for (const NumericField& f : NUMERIC_FIELDS) {
        const auto v = finite(f_.*f.text);
        if (!v) continue;
        if (auto rule = model::bounds::out_of_range(*v, f.quantity)) {
            const MaterialCulprit culprit = f.key == "e"         ? MaterialCulprit::E
                                            : f.key == "density" ? MaterialCulprit::Density
                                                                 : MaterialCulprit::None;
            return MaterialSaveError{std::string(f.label) + ": " + *rule + ".", culprit, std::string(f.key)};
        }
    }
    bool bad = false;
    const auto positive_or_none = [&bad](std::string_view text) -> std::optional<double> {
        const auto v = finite(text);
        if (!v) {
            bad = true;
            return std::nullopt;
        }
        return *v > 0.0 ? v : std::nullopt;
    };
    const auto fc = positive_or_none(f_.fc);
    const auto lambda = positive_or_none(f_.lightweight);
    if (bad) return refuse();
    std::optional<double> fr;
    const bool concrete = f_.category == "Concrete";
    if (concrete && fc) {
        fr = materials::concrete_modulus_of_rupture(*fc, lambda.value_or(1.0));
        if (!std::isfinite(*fr)) return refuse();
    } else {
        fr = positive_or_none(f_.fr);
    }
    const std::string name = strip(f_.name);
    Material m(id, name.empty() ? f_.typ : name, f_.typ, *e, *density);
    m.nu = *nu;
    m.category = f_.category;
    m.specification = strip(f_.specification);
    m.grade = strip(f_.grade);
    m.Fy_MPa = positive_or_none(f_.fy);
    m.Fu_MPa = positive_or_none(f_.fu);
    m.G_MPa = positive_or_none(f_.shear);
    m.alpha_per_C = positive_or_none(f_.alpha);
    if (bad) return refuse();
    m.density_kgpm3 = mass_density(*density);
    m.fc_MPa = fc;
    m.fr_MPa = fr;
    m.lightweight_factor = lambda;
    m.elastic_modulus_source =
        (concrete && f_.preset != CUSTOM_ENTRY) ? "Automatic concrete formula" : "User-defined";
    return m;
}

}  // namespace logic
