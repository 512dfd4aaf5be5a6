#include "materials.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <thread>

#include "core/errors.hpp"
#include "core/value.hpp"

namespace {

using core::Value;
using materials::Material;

std::vector<std::int64_t> ids(const std::vector<Material>& ms) {
    std::vector<std::int64_t> out;
    for (const auto& m : ms) out.push_back(m.id);
    return out;
}

const Material& by_id(const std::vector<Material>& ms, std::int64_t id) {
    for (const auto& m : ms) {
        if (m.id == id) return m;
    }
    throw std::runtime_error("no material " + std::to_string(id));
}

Material user(std::int64_t id, const char* name = "Timber T1") {
    return Material(id, name, "Timber", 11000.0, 5.0);
}

// A record with the five required fields (plus any extra entries).
Value record(Value id, std::initializer_list<std::pair<const char*, Value>> extra = {}) {
    Value r;
    r["id"] = std::move(id);
    r["name"] = "Glulam";
    r["type"] = "Timber";
    r["E_MPa"] = 12000.0;
    r["density_kNpm3"] = 5.0;
    for (const auto& [k, v] : extra) r[k] = v;
    return r;
}

// The defaults of a material given only its five required values.
void expect_user_defined_defaults(const Material& m) {
    EXPECT_EQ(m.category, "User-Defined Material");
    EXPECT_EQ(m.specification, "");
    EXPECT_EQ(m.grade, "");
    EXPECT_EQ(m.elastic_modulus_source, "User-defined");
    EXPECT_FALSE(m.nu || m.Fy_MPa || m.Fu_MPa || m.G_MPa || m.alpha_per_C || m.density_kgpm3 ||
                 m.fc_MPa || m.fr_MPa || m.lightweight_factor);
}

// The library is process-wide: each test starts from the process-start state.
class MaterialLibrary : public ::testing::Test {
protected:
    void SetUp() override { materials::load_materials(Value()); }
    void TearDown() override { materials::load_materials(Value()); }
};

TEST_F(MaterialLibrary, FreshLibraryListsTheFourDefaults) {
    const auto ms = materials::list_materials();
    ASSERT_EQ(ids(ms), (std::vector<std::int64_t>{1, 2, 3, 4}));

    const Material& c = ms[0];
    EXPECT_EQ(c.name, "Concrete f'c 21 MPa");
    EXPECT_EQ(c.type, "Concrete");
    EXPECT_EQ(c.category, "Concrete");
    EXPECT_EQ(c.specification, "");
    EXPECT_EQ(c.grade, "");
    // E = 4700·√f'c, G = E / 2.4, f_r = 0.62·√f'c for f'c = 21 MPa.
    EXPECT_NEAR(c.E_MPa, 21538.105766292, 1e-8);
    EXPECT_EQ(c.E_MPa, 4700.0 * std::sqrt(21.0));
    EXPECT_NEAR(*c.G_MPa, 8974.210735955, 1e-8);
    EXPECT_EQ(*c.G_MPa, c.E_MPa / 2.4);
    EXPECT_NEAR(*c.fr_MPa, 2.8411969308726, 1e-12);
    EXPECT_EQ(c.density_kNpm3, 23.56);
    EXPECT_EQ(c.nu, 0.2);
    EXPECT_EQ(c.alpha_per_C, 1.0e-5);
    EXPECT_EQ(c.density_kgpm3, 2402.0);
    EXPECT_EQ(c.fc_MPa, 21.0);
    EXPECT_FALSE(c.Fy_MPa || c.Fu_MPa || c.lightweight_factor);
    EXPECT_EQ(c.elastic_modulus_source, "Preset");

    struct SteelRow {
        const char* name;
        double density;
        const char* category;
        const char* grade;
        const char* designation;
        double fy, fu;
    };
    const SteelRow steel[] = {
        {"ASTM A992", 76.97, "Structural Steel", "50", "ASTM A992", 345.0, 450.0},
        {"Reinforcing Bar Grade 40", 76.98, "Reinforcing Steel", "40", "ASTM A615", 275.0, 420.0},
        {"Reinforcing Bar Grade 60", 76.98, "Reinforcing Steel", "60", "ASTM A615", 415.0, 620.0},
    };
    for (int k = 0; k < 3; ++k) {
        const Material& m = ms[static_cast<std::size_t>(k + 1)];
        EXPECT_EQ(m.name, steel[k].name);
        EXPECT_EQ(m.type, "Steel");
        EXPECT_EQ(m.E_MPa, 200000.0);
        EXPECT_EQ(m.density_kNpm3, steel[k].density);
        EXPECT_EQ(m.nu, 0.3);
        EXPECT_EQ(m.category, steel[k].category);
        EXPECT_EQ(m.specification, steel[k].designation);
        EXPECT_EQ(m.grade, steel[k].grade);
        EXPECT_EQ(m.Fy_MPa, steel[k].fy);
        EXPECT_EQ(m.Fu_MPa, steel[k].fu);
        EXPECT_EQ(m.G_MPa, 76923.0);
        EXPECT_EQ(m.alpha_per_C, 1.2e-5);
        EXPECT_EQ(m.density_kgpm3, 7850.0);
        EXPECT_FALSE(m.fc_MPa || m.fr_MPa || m.lightweight_factor);
        EXPECT_EQ(m.elastic_modulus_source, "Preset");
    }

    Material mine = user(0);
    const Material saved = materials::save_material(mine);
    EXPECT_EQ(saved.id, 5);
    EXPECT_EQ(mine.id, 5);  // the caller's record carries the id
}

TEST_F(MaterialLibrary, NewMaterialDefaults) {
    const Material m(1, "x", "Custom", 1.0, 2.0);
    expect_user_defined_defaults(m);
}

TEST_F(MaterialLibrary, SaveAssignsIdsAndReplacesInPlace) {
    Material a = user(0);
    materials::save_material(a);  // 5
    Material b = user(42, "Oak");
    EXPECT_EQ(materials::save_material(b).id, 6);  // an unknown positive id is not kept
    Material neg = user(-3, "Pine");
    EXPECT_EQ(materials::save_material(neg).id, 7);

    Material edit = user(5, "Renamed");
    edit.E_MPa = 9000.0;
    EXPECT_EQ(materials::save_material(edit).id, 5);
    const auto ms = materials::list_materials();
    EXPECT_EQ(ids(ms), (std::vector<std::int64_t>{1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(by_id(ms, 5).name, "Renamed");
    EXPECT_EQ(by_id(ms, 5).E_MPa, 9000.0);
}

// A stored record whose id reads below 1 (0, "0", 0.7, -4) keeps its place
// in the library under a new id, so "Create Material" (id 0) can never take
// the place of a held material, nor can members assigned to it see another
// material's values.
TEST_F(MaterialLibrary, StoredIdsBelowOneAreRenumbered) {
    materials::load_materials(Value::List{
        record(0, {{"name", "zero"}}),
        record(5, {{"name", "five"}}),
        record("0", {{"name", "text zero"}}),
        record(0.7, {{"name", "cut to zero"}}),
        record(-4, {{"name", "negative"}}),
    });
    auto ms = materials::list_materials();
    // 5 is the largest id read: the others follow it in file order; the
    // defaults keep 1 to 4.
    EXPECT_EQ(ids(ms), (std::vector<std::int64_t>{6, 5, 7, 8, 9, 1, 2, 3, 4}));
    EXPECT_EQ(by_id(ms, 6).name, "zero");
    EXPECT_EQ(by_id(ms, 7).name, "text zero");
    EXPECT_EQ(by_id(ms, 8).name, "cut to zero");
    EXPECT_EQ(by_id(ms, 9).name, "negative");

    // A new material as the material dialog builds it (id 0), and one with a
    // negative id, are added; every stored material stays as it was.
    Material created = user(0, "Created");
    EXPECT_EQ(materials::save_material(created).id, 10);
    EXPECT_EQ(created.id, 10);
    Material negative = user(-4, "Another");
    EXPECT_EQ(materials::save_material(negative).id, 11);
    ms = materials::list_materials();
    EXPECT_EQ(ids(ms), (std::vector<std::int64_t>{6, 5, 7, 8, 9, 1, 2, 3, 4, 10, 11}));
    EXPECT_EQ(by_id(ms, 6).name, "zero");
    EXPECT_EQ(by_id(ms, 9).name, "negative");
    EXPECT_EQ(by_id(ms, 10).name, "Created");

    // An edit under a held id still replaces in place.
    Material edit = by_id(ms, 6);
    edit.name = "zero, edited";
    EXPECT_EQ(materials::save_material(edit).id, 6);
    EXPECT_EQ(materials::list_materials().front().name, "zero, edited");
}

// Ids at the reader's limit (2^53): every id the library gives out reads
// back, and a library holding the largest id refuses a new material.
TEST_F(MaterialLibrary, IdsStayWithinTheReadersRange) {
    constexpr std::int64_t top = std::int64_t{1} << 53;
    static_assert(materials::MAX_MATERIAL_ID == top);
    // User materials under 1 to 4 push the defaults to new ids: after the
    // largest id they would be beyond the limit, so they take free ids.
    materials::load_materials(Value::List{record(1, {{"name", "a"}}), record(2, {{"name", "b"}}),
                                          record(3, {{"name", "c"}}), record(4, {{"name", "d"}}),
                                          record(top, {{"name", "top"}})});
    const auto ms = materials::list_materials();
    EXPECT_EQ(ids(ms), (std::vector<std::int64_t>{1, 2, 3, 4, top, 5, 6, 7, 8}));
    EXPECT_EQ(by_id(ms, 5).name, "Concrete f'c 21 MPa");
    EXPECT_EQ(by_id(ms, 8).name, "Reinforcing Bar Grade 60");

    // Saved and reopened, the library is as it was.
    Value::List saved;
    for (const auto& m : ms) saved.push_back(materials::material_to_record(m));
    materials::load_materials(Value(saved));
    EXPECT_EQ(materials::list_materials(), ms);

    // A new material is refused with a clear message and nothing changes;
    // an edit of a held material is still taken.
    Material fresh = user(0, "One too many");
    try {
        materials::save_material(fresh);
        ADD_FAILURE() << "a new material was given an id beyond " << top;
    } catch (const core::ValueError& e) {
        EXPECT_EQ(std::string(e.what()), materials::library_full_message());
        // The library holds nine materials: the message says which id is
        // out of range, not that the library is full.
        EXPECT_NE(std::string(e.what()).find("largest id allowed (9007199254740992)"), std::string::npos);
        EXPECT_EQ(std::string(e.what()).find("full"), std::string::npos);
    }
    EXPECT_EQ(fresh.id, 0);
    EXPECT_EQ(materials::list_materials(), ms);
    Material edit = by_id(ms, top);
    edit.name = "top, edited";
    EXPECT_EQ(materials::save_material(edit).id, top);

    // Below the limit the largest id plus 1 is given out as before.
    materials::load_materials(Value::List{record(top - 1)});
    Material last = user(0, "last");
    EXPECT_EQ(materials::save_material(last).id, top);
    EXPECT_THROW(materials::save_material(user(0)), core::ValueError);

    // Records with renumbered ids at the limit take free ids too.
    materials::load_materials(Value::List{record(top, {{"name", "top"}}), record(0, {{"name", "zero"}})});
    EXPECT_EQ(ids(materials::list_materials()), (std::vector<std::int64_t>{top, 1, 2, 3, 4, 5}));
    EXPECT_EQ(by_id(materials::list_materials(), 1).name, "zero");
}

TEST_F(MaterialLibrary, DeletedDefaultComesBackAtTheEnd) {
    materials::list_materials();
    materials::delete_material(2);
    const auto ms = materials::list_materials();
    EXPECT_EQ(ids(ms), (std::vector<std::int64_t>{1, 3, 4, 2}));
    EXPECT_EQ(ms.back().name, "ASTM A992");
    EXPECT_EQ(ms.back().density_kNpm3, 76.97);
    materials::delete_material(99);  // not held: nothing changes
    EXPECT_EQ(ids(materials::list_materials()), (std::vector<std::int64_t>{1, 3, 4, 2}));
}

TEST_F(MaterialLibrary, IdOfDeletedLargestIsGivenOutAgain) {
    Material a = user(0);
    materials::save_material(a);
    ASSERT_EQ(a.id, 5);
    materials::delete_material(5);
    Material b = user(0, "Other");
    EXPECT_EQ(materials::save_material(b).id, 5);
}

TEST_F(MaterialLibrary, MaterialKeyStandsForADefault) {
    Material steel(0, "My beam steel", "Steel", 199000.0, 77.0);
    steel.category = "Structural Steel";
    steel.specification = "ASTM A992";
    steel.grade = "50";
    materials::save_material(steel);  // id 5
    materials::delete_material(2);
    const auto ms = materials::list_materials();
    EXPECT_EQ(ids(ms), (std::vector<std::int64_t>{1, 3, 4, 5}));
}

TEST_F(MaterialLibrary, EditedDefaultsKeepTheirEdits) {
    auto ms = materials::list_materials();
    Material bar60 = ms[3];
    bar60.Fy_MPa = 420.0;
    materials::save_material(bar60);
    ms = materials::list_materials();
    EXPECT_EQ(ids(ms), (std::vector<std::int64_t>{1, 2, 3, 4}));
    EXPECT_EQ(by_id(ms, 4).Fy_MPa, 420.0);

    Material a992 = ms[1];
    a992.grade = "65";
    materials::save_material(a992);
    ms = materials::list_materials();
    // Its key changed, so a fresh grade-50 default is added under 4 + 1.
    EXPECT_EQ(ids(ms), (std::vector<std::int64_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(by_id(ms, 2).grade, "65");
    EXPECT_EQ(by_id(ms, 5).grade, "50");
    EXPECT_EQ(by_id(ms, 5).specification, "ASTM A992");
}

TEST_F(MaterialLibrary, DefaultsMoveToFreeIds) {
    // Only a user material with id 1: the concrete moves to 2, which pushes
    // the steel to 3 and the bars to 4 and 5.
    materials::load_materials(Value::List{record(1)});
    auto ms = materials::list_materials();
    EXPECT_EQ(ids(ms), (std::vector<std::int64_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(by_id(ms, 2).name, "Concrete f'c 21 MPa");
    EXPECT_EQ(by_id(ms, 3).name, "ASTM A992");
    EXPECT_EQ(by_id(ms, 4).name, "Reinforcing Bar Grade 40");
    EXPECT_EQ(by_id(ms, 5).name, "Reinforcing Bar Grade 60");

    materials::load_materials(Value::List{record(1), record(2)});
    ms = materials::list_materials();
    EXPECT_EQ(ids(ms), (std::vector<std::int64_t>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(by_id(ms, 3).name, "Concrete f'c 21 MPa");
    EXPECT_EQ(by_id(ms, 4).name, "ASTM A992");
    EXPECT_EQ(by_id(ms, 6).name, "Reinforcing Bar Grade 60");
}

TEST_F(MaterialLibrary, LoadReplacesTheLibraryWithoutDefaults) {
    materials::list_materials();
    materials::load_materials(Value::List{});
    Material probe = user(0);
    // Empty library and next id 1: the defaults come back as 1 to 4, the new one is 5.
    EXPECT_EQ(materials::save_material(probe).id, 5);
    EXPECT_EQ(ids(materials::list_materials()), (std::vector<std::int64_t>{1, 2, 3, 4, 5}));

    materials::load_materials(Value::List{record(7), record(9)});
    auto ms = materials::list_materials();
    EXPECT_EQ(ids(ms), (std::vector<std::int64_t>{7, 9, 1, 2, 3, 4}));
    Material next = user(0);
    EXPECT_EQ(materials::save_material(next).id, 10);
}

TEST_F(MaterialLibrary, LoadSkipsUnreadableRecords) {
    Value too_many = record(2, {{"colour", "red"}});
    Value no_E = record(3);
    no_E.as_map().erase("E_MPa");
    Value no_id = record(0);
    no_id.as_map().erase("id");
    materials::load_materials(Value::List{
        record(1),
        Value("not a record"),
        Value(5),
        too_many,
        no_E,
        no_id,
        record("abc"),
        record("3.5"),
        record(Value()),
        record(std::numeric_limits<double>::quiet_NaN()),
        record(std::numeric_limits<double>::infinity()),
        record(1e30),
        record(std::numeric_limits<std::int64_t>::max()),
        record("-9223372036854775808"),
        record(1.0, {{"E_MPa", "12000"}}),  // a wrong kind of value
        record(4, {{"name", Value()}}),
        record(8.0),
    });
    // Only ids 1 and 8 load, silently.  The concrete's id 1 is taken, so it
    // moves to 9; the others keep 2, 3, 4; a new material then gets 10.
    Material probe = user(0);
    EXPECT_EQ(materials::save_material(probe).id, 10);
    EXPECT_EQ(ids(materials::list_materials()),
              (std::vector<std::int64_t>{1, 8, 9, 2, 3, 4, 10}));
}

TEST_F(MaterialLibrary, LoadReadsIdsAsWholeNumbers) {
    materials::load_materials(Value::List{
        record(3.0, {{"name", "first"}}),
        record(" 12 ", {{"name", "text id"}}),
        record(-2.9, {{"name", "cut toward zero"}}),
        record(6.7, {{"name", "six"}}),
        record(3, {{"name", "second"}}),
    });
    // -2.9 cuts to -2, below 1: renumbered after the largest id, 12.
    // Defaults: 1 and 2 are free, bar 40's id 3 is taken so it moves to
    // 14, bar 60 keeps 4; a new material then gets 15.
    Material probe = user(0);
    EXPECT_EQ(materials::save_material(probe).id, 15);
    const auto ms = materials::list_materials();
    EXPECT_EQ(ids(ms), (std::vector<std::int64_t>{3, 12, 13, 6, 1, 2, 14, 4, 15}));
    EXPECT_EQ(by_id(ms, 3).name, "second");  // the later record in the earlier one's place
    EXPECT_EQ(by_id(ms, 12).name, "text id");
    EXPECT_EQ(by_id(ms, 13).name, "cut toward zero");
    EXPECT_EQ(by_id(ms, 6).name, "six");
}

TEST_F(MaterialLibrary, MinimalRecordTakesDefaults) {
    materials::load_materials(Value::List{record(1)});
    const Material m = materials::list_materials()[0];
    EXPECT_EQ(m.name, "Glulam");
    EXPECT_EQ(m.type, "Timber");
    EXPECT_EQ(m.E_MPa, 12000.0);
    EXPECT_EQ(m.density_kNpm3, 5.0);
    expect_user_defined_defaults(m);
}

TEST_F(MaterialLibrary, RecordsRoundTrip) {
    const auto before = materials::list_materials();
    Value::List saved;
    for (const auto& m : before) saved.push_back(materials::material_to_record(m));

    const Value& r = saved[1];
    ASSERT_EQ(r.size(), 18u);
    std::size_t k = 0;
    for (const auto& [key, value] : r.as_map()) {
        EXPECT_EQ(key, materials::MATERIAL_FIELDS[k++]);
    }
    EXPECT_TRUE(r.get("fc_MPa").is_null());
    EXPECT_TRUE(r.get("lightweight_factor").is_null());
    EXPECT_EQ(r.get("grade").as_text(), "50");
    EXPECT_EQ(r.get("id").as_int(), 2);

    materials::load_materials(Value(saved));
    EXPECT_EQ(materials::list_materials(), before);
}

TEST_F(MaterialLibrary, ConcreteModulusOfRuptureIsCompleted) {
    auto concrete = [](std::int64_t id, std::initializer_list<std::pair<const char*, Value>> f) {
        Value r = record(id, {{"type", "Concrete"}, {"category", "Concrete"}, {"grade", "mix"}});
        for (const auto& [k, v] : f) r[k] = v;
        return r;
    };
    materials::load_materials(Value::List{
        concrete(10, {{"fc_MPa", 28.0}}),
        concrete(11, {{"fc_MPa", 28.0}, {"lightweight_factor", 0.75}}),
        concrete(12, {{"fc_MPa", 28.0}, {"fr_MPa", 0.0}}),
        concrete(13, {{"fc_MPa", 28.0}, {"fr_MPa", 9.9}}),
        concrete(14, {{"fc_MPa", 0.0}}),
        concrete(15, {{"fr_MPa", 1.5}}),
        concrete(16, {{"fc_MPa", 28.0}, {"lightweight_factor", 0.0}}),
        record(17, {{"type", "Concrete"}, {"fc_MPa", 28.0}}),  // not in the "Concrete" category
    });
    const auto ms = materials::list_materials();
    const double fr28 = 3.2807316257201;  // 0.62·√28
    EXPECT_NEAR(*by_id(ms, 10).fr_MPa, fr28, 1e-12);
    EXPECT_NEAR(*by_id(ms, 11).fr_MPa, 0.75 * fr28, 1e-12);
    EXPECT_NEAR(*by_id(ms, 12).fr_MPa, fr28, 1e-12);
    EXPECT_EQ(by_id(ms, 13).fr_MPa, 9.9);
    EXPECT_FALSE(by_id(ms, 14).fr_MPa.has_value());
    EXPECT_EQ(by_id(ms, 15).fr_MPa, 1.5);
    EXPECT_NEAR(*by_id(ms, 16).fr_MPa, fr28, 1e-12);  // λ = 0 reads as 1.0
    EXPECT_FALSE(by_id(ms, 17).fr_MPa.has_value());
}

TEST_F(MaterialLibrary, BadConcreteDoesNotBlockTheLibrary) {
    auto bad = [](std::int64_t id, double fc, double lambda) {
        return record(id, {{"type", "Concrete"},
                           {"category", "Concrete"},
                           {"grade", "site mix"},
                           {"fc_MPa", fc},
                           {"lightweight_factor", lambda}});
    };
    materials::load_materials(Value::List{bad(10, -5.0, 1.0), bad(11, 28.0, -1.0),
                                          bad(12, 28.0, 1.0)});
    auto ms = materials::list_materials();
    EXPECT_EQ(ids(ms), (std::vector<std::int64_t>{10, 11, 12, 1, 2, 3, 4}));
    EXPECT_FALSE(by_id(ms, 10).fr_MPa.has_value());
    EXPECT_FALSE(by_id(ms, 11).fr_MPa.has_value());
    EXPECT_NEAR(*by_id(ms, 12).fr_MPa, 3.2807316257201, 1e-12);  // the others still complete

    Material edit = by_id(ms, 10);
    edit.name = "Fixed up";
    EXPECT_EQ(materials::save_material(edit).id, 10);
    materials::delete_material(11);
    ms = materials::list_materials();
    EXPECT_EQ(ids(ms), (std::vector<std::int64_t>{10, 12, 1, 2, 3, 4}));
    EXPECT_EQ(by_id(ms, 10).name, "Fixed up");
}

TEST_F(MaterialLibrary, ConcurrentSavesGetDistinctIds) {
    std::vector<std::thread> threads;
    std::vector<std::vector<std::int64_t>> got(4);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t, &got] {
            for (int k = 0; k < 50; ++k) {
                Material m = user(0);
                got[static_cast<std::size_t>(t)].push_back(materials::save_material(m).id);
            }
        });
    }
    for (auto& th : threads) th.join();
    std::set<std::int64_t> all;
    for (const auto& v : got) all.insert(v.begin(), v.end());
    EXPECT_EQ(all.size(), 200u);
    EXPECT_EQ(*all.begin(), 5);
    EXPECT_EQ(*all.rbegin(), 204);
    EXPECT_EQ(materials::list_materials().size(), 204u);
}

}  // namespace
