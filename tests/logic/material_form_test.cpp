// The material form's preset arithmetic and save rules, against hand values:
// E = 4700·√f'c, f_r = 0.62·λ·√f'c (MPa).
#include "logic/material_form.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using logic::MaterialCulprit;
using logic::MaterialForm;

TEST(MaterialForm, CreateOnFirstSteelPreset) {
    const auto form = MaterialForm::create();
    const auto& f = form.fields();
    EXPECT_EQ(f.name, "ASTM A36 36");
    EXPECT_EQ(f.preset, "ASTM A36 36");
    EXPECT_EQ(f.typ, "Steel");
    EXPECT_EQ(f.specification, "ASTM A36");
    EXPECT_EQ(f.grade, "36");
    EXPECT_EQ(f.e, "200000");
    EXPECT_EQ(f.density, "76.98");
    EXPECT_EQ(f.nu, "0.3");
    EXPECT_EQ(f.shear, "76923");
    EXPECT_EQ(f.alpha, "1.2e-5");
    EXPECT_EQ(f.fy, "250");
    EXPECT_EQ(f.fu, "400");
    EXPECT_EQ(f.fc, "0");
    EXPECT_EQ(f.lightweight, "1");
    EXPECT_EQ(f.fr, "0");
    EXPECT_EQ(form.preset_choices().size(), 21u);
    EXPECT_EQ(form.preset_choices().back(), "Custom entry");

    const auto user = MaterialForm::create("User-Defined Material");
    EXPECT_EQ(user.fields().name, "Material 1");
    EXPECT_EQ(user.fields().preset, "Custom entry");
    EXPECT_EQ(user.fields().density, "77");
}

TEST(MaterialForm, ConcretePresetsByHand) {
    auto form = MaterialForm::create();
    form.set_category("Concrete");
    const auto& f = form.fields();
    EXPECT_EQ(f.preset, "Normal-weight concrete f'c 17 MPa");
    EXPECT_EQ(f.name, "Normal-weight concrete f'c 17 MPa");
    EXPECT_EQ(f.typ, "Concrete");
    EXPECT_EQ(f.e, "19378.6");    // 4700·√17 = 19378.59
    EXPECT_EQ(f.fr, "2.55633");   // 0.62·√17 = 2.556326
    EXPECT_EQ(f.density, "23.56");
    EXPECT_EQ(f.nu, "0.2");
    EXPECT_EQ(f.shear, "8074.42");  // E / 2(1 + 0.2) = 19378.60 / 2.4 = 8074.415
    EXPECT_EQ(f.alpha, "1.0e-5");
    EXPECT_EQ(f.fy, "0");

    form.set_preset("Normal-weight concrete f'c 28 MPa");
    EXPECT_EQ(f.e, "24870.1");   // 4700·√28 = 24870.06
    EXPECT_EQ(f.shear, "10362.5");  // 24870.06 / 2.4 = 10362.53
    EXPECT_EQ(f.fr, "3.28073");  // 0.62·√28 = 3.280732
    form.set_preset("Normal-weight concrete f'c 50 MPa");
    EXPECT_EQ(f.e, "33234");
    EXPECT_EQ(f.fr, "4.38406");
    form.set_preset("Normal-weight concrete f'c 21 MPa");
    EXPECT_EQ(f.fr, "2.8412");
    form.set_lambda("0.85");
    EXPECT_EQ(f.fr, "2.41502");  // 0.62·0.85·√21 = 2.415017
    EXPECT_EQ(f.e, "21538.1");   // E follows presets only
    form.set_fc("abc");
    EXPECT_EQ(f.fr, "2.41502");
    form.set_fc("-5");
    EXPECT_EQ(f.fr, "2.41502");

    // Back to steel: f'c "0", λ and fr keep the concrete texts.
    form.set_category("Structural Steel");
    EXPECT_EQ(f.fc, "0");
    EXPECT_EQ(f.lightweight, "0.85");
    EXPECT_EQ(f.fr, "2.41502");
    EXPECT_EQ(f.typ, "Steel");
}

TEST(MaterialForm, CommonConcreteMatchesTheLibrarysDefault) {
    // The ribbon's Concrete button: f'c 21 MPa with the library's G = E / 2.4
    // = 21538.11 / 2.4 = 8974.21 MPa.
    const auto form = MaterialForm::create("Concrete", "f'c 21 MPa");
    EXPECT_EQ(form.fields().preset, "Normal-weight concrete f'c 21 MPa");
    EXPECT_EQ(form.fields().e, "21538.1");
    EXPECT_EQ(form.fields().shear, "8974.21");
}

TEST(MaterialForm, ShortcutsAndMatches) {
    struct Case {
        const char* category;
        const char* match;
        const char* preset;
        const char* fy;
        const char* fu;
    };
    const std::vector<Case> cases = {
        {"Structural Steel", "ASTM A36", "ASTM A36 36", "250", "400"},
        {"Structural Steel", "ASTM A992", "ASTM A992 50", "345", "450"},
        {"Structural Steel", "astm a992", "ASTM A992 50", "345", "450"},
        {"Reinforcing Steel", "ASTM A615 60", "ASTM A615 60", "415", "620"},
        {"Concrete", "f'c 21 MPa", "Normal-weight concrete f'c 21 MPa", "0", "0"},
        {"Structural Steel", "custom", "Custom entry", "250", "400"},
        {"Structural Steel", "no such", "ASTM A36 36", "250", "400"},
    };
    for (const Case& c : cases) {
        const auto form = MaterialForm::create(c.category, c.match);
        EXPECT_EQ(form.fields().preset, c.preset) << c.match;
        EXPECT_EQ(form.fields().fy, c.fy) << c.match;
        EXPECT_EQ(form.fields().fu, c.fu) << c.match;
    }
    EXPECT_EQ(MaterialForm::create("Concrete", "f'c 21 MPa").fields().e, "21538.1");
}

TEST(MaterialForm, EditKeepsSavedValues) {
    logic::Material m(5, "Old steel", "Custom", 1234567.0, 77.0);
    m.category = "Structural Steel";
    m.nu = 0.0;
    auto form = MaterialForm::edit(m);
    EXPECT_EQ(form.fields().e, "1.23457e+06");
    EXPECT_EQ(form.fields().nu, "0.3");
    EXPECT_EQ(form.fields().lightweight, "1");
    EXPECT_EQ(form.fields().typ, "Steel");
    EXPECT_EQ(form.fields().preset, "Custom entry");
    form.set_preset("ASTM A992 50");
    EXPECT_EQ(form.fields().name, "Old steel");  // a typed name stays in edit mode
    EXPECT_EQ(form.fields().fy, "345");
}

TEST(MaterialForm, SaveRules) {
    const auto ok = [](auto edit) {
        auto form = MaterialForm::create();
        edit(form.fields());
        return form.build(0);
    };
    struct Refusal {
        const char* what;
        std::function<void(logic::MaterialFields&)> edit;
        MaterialCulprit culprit;
        std::string_view message = logic::MATERIAL_SAVE_ERROR;
    };
    const std::vector<Refusal> refusals = {
        {"nu 0.5", [](auto& f) { f.nu = "0.5"; }, MaterialCulprit::Nu},
        {"nu -0.1", [](auto& f) { f.nu = "-0.1"; }, MaterialCulprit::Nu},
        {"E 0", [](auto& f) { f.e = "0"; }, MaterialCulprit::E},
        {"E -200000", [](auto& f) { f.e = "-200000"; }, MaterialCulprit::E},
        {"E nan", [](auto& f) { f.e = "nan"; }, MaterialCulprit::E},
        {"E inf", [](auto& f) { f.e = "inf"; }, MaterialCulprit::E},
        {"E 1e400", [](auto& f) { f.e = "1e400"; }, MaterialCulprit::E},
        {"density 0", [](auto& f) { f.density = "0"; }, MaterialCulprit::Density},
        // Finite input whose mass density (× 1000 / 9.80665) or rupture
        // modulus (0.62·λ·√f'c) is no finite number.
        {"density 1e307", [](auto& f) { f.density = "1e307"; }, MaterialCulprit::Density,
         logic::MATERIAL_DENSITY_TOO_LARGE},
        {"concrete fc 1e300, lambda 1e300",
         [](auto& f) {
             f.category = "Concrete";
             f.fc = "1e300";
             f.lightweight = "1e300";
         },
         MaterialCulprit::None, "Concrete f'c: must be 10000000 MPa or less."},
        {"empty Fy", [](auto& f) { f.fy = ""; }, MaterialCulprit::None},
    };
    for (const Refusal& r : refusals) {
        const auto result = ok(r.edit);
        ASSERT_TRUE(std::holds_alternative<logic::MaterialSaveError>(result)) << r.what;
        const auto& err = std::get<logic::MaterialSaveError>(result);
        EXPECT_EQ(err.culprit, r.culprit) << r.what;
        EXPECT_EQ(err.message, r.message) << r.what;
    }
    for (const char* nu : {"0", "0.499", " 0.3 "}) {
        EXPECT_TRUE(std::holds_alternative<logic::Material>(ok([nu](auto& f) { f.nu = nu; }))) << nu;
    }
    const auto m = std::get<logic::Material>(ok([](auto& f) {
        f.fy = "-5";
        f.name = "   ";
        f.density = "77";
        f.fc = "30";
    }));
    EXPECT_FALSE(m.Fy_MPa);
    EXPECT_EQ(m.name, "Steel");
    EXPECT_NEAR(*m.density_kgpm3, 7851.81, 0.005);
    EXPECT_EQ(m.fc_MPa, 30.0);
    EXPECT_EQ(m.elastic_modulus_source, "User-defined");

    auto concrete = MaterialForm::create("Concrete");
    concrete.fields().fc = "25";
    concrete.fields().lightweight = "0";
    const auto c = std::get<logic::Material>(concrete.build(0));
    EXPECT_NEAR(*c.fr_MPa, 3.1, 1e-12);  // 0.62·√25
    EXPECT_FALSE(c.lightweight_factor);
    EXPECT_EQ(c.elastic_modulus_source, "Automatic concrete formula");
    concrete.fields().fc = "28";
    concrete.fields().lightweight = "0.75";
    EXPECT_NEAR(*std::get<logic::Material>(concrete.build(0)).fr_MPa, 0.62 * 0.75 * std::sqrt(28.0), 1e-12);
}

// Every numeric field refuses what no material has, naming the field as
// the dialog labels it; the largest a material can have is taken.
TEST(MaterialForm, ValuesPastAnyMaterialNameTheirField) {
    struct Field {
        const char* key;
        std::string logic::MaterialFields::*text;
        const char* largest;
        const char* past;
        MaterialCulprit culprit;
    };
    const Field fields[] = {
        {"e", &logic::MaterialFields::e, "10000000", "must be 10000000 MPa or less", MaterialCulprit::E},
        {"density", &logic::MaterialFields::density, "10000", "must be 10000 kN/m\u00b3 or less",
         MaterialCulprit::Density},
        {"shear", &logic::MaterialFields::shear, "10000000", "must be 10000000 MPa or less", MaterialCulprit::None},
        {"alpha", &logic::MaterialFields::alpha, "100", "must be 100 or less", MaterialCulprit::None},
        {"fy", &logic::MaterialFields::fy, "10000000", "must be 10000000 MPa or less", MaterialCulprit::None},
        {"fu", &logic::MaterialFields::fu, "10000000", "must be 10000000 MPa or less", MaterialCulprit::None},
        {"fr", &logic::MaterialFields::fr, "10000000", "must be 10000000 MPa or less", MaterialCulprit::None},
    };
    for (const Field& f : fields) {
        for (const char* typed : {"1e300", "10000001", "1e12"}) {
            auto form = MaterialForm::create();
            form.fields().*f.text = typed;
            const auto result = form.build(0);
            ASSERT_TRUE(std::holds_alternative<logic::MaterialSaveError>(result)) << f.key << " " << typed;
            const auto& err = std::get<logic::MaterialSaveError>(result);
            EXPECT_EQ(err.message, std::string(logic::material_field_label(f.key)) + ": " + f.past + ".") << typed;
            EXPECT_EQ(err.field, f.key);
            EXPECT_EQ(err.culprit, f.culprit) << f.key;
        }
        auto form = MaterialForm::create();
        form.fields().*f.text = f.largest;
        EXPECT_TRUE(std::holds_alternative<logic::Material>(form.build(0))) << f.key;
    }
    EXPECT_EQ(logic::material_field_label("e"), "Elastic modulus E");
    EXPECT_EQ(logic::material_field_label("lightweight"), "Lightweight factor \u03bb");
}

}  // namespace
