#include "materials.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <set>
#include <tuple>

#include "core/errors.hpp"
#include "core/numtext.hpp"

namespace materials {

// ---------------------------------------------------------------------------
// Presets

double concrete_modulus_of_rupture(double fc_MPa, double lightweight_factor) {
    if (fc_MPa < 0.0 || lightweight_factor <= 0.0) {
        throw core::ValueError("Concrete f'c must be non-negative and lambda must be positive.");
    }
    return (0.62 * lightweight_factor) * std::sqrt(fc_MPa);
}

namespace {

PresetRow steel(const char* designation, const char* grade, double fy, double fu) {
    PresetRow r;
    r.specification = designation;
    r.grade = grade;
    r.Fy_MPa = fy;
    r.Fu_MPa = fu;
    return r;
}

PresetRow concrete(double fc) {
    PresetRow r;
    r.specification = "Normal-weight concrete";
    r.grade = "f'c " + core::num::general(fc, 6) + " MPa";
    r.fc_MPa = fc;
    return r;
}

PresetTable build_presets() {
    PresetTable out;
    out.insert_or_assign("Structural Steel", std::vector<PresetRow>
                   {
                       steel("ASTM A36", "36", 250.0, 400.0),
                       steel("ASTM A572", "42", 290.0, 415.0),
                       steel("ASTM A53", "B", 240.0, 415.0),
                       steel("ASTM A500", "B", 290.0, 400.0),
                       steel("ASTM A500", "C", 345.0, 425.0),
                       steel("ASTM A572", "50", 345.0, 450.0),
                       steel("ASTM A572", "55", 380.0, 485.0),
                       steel("ASTM A572", "60", 415.0, 520.0),
                       steel("ASTM A572", "65", 450.0, 550.0),
                       steel("ASTM A588", "50", 345.0, 485.0),
                       steel("ASTM A588", "50W", 345.0, 485.0),
                       steel("ASTM A992", "50", 345.0, 450.0),
                       steel("ASTM A913", "50", 345.0, 450.0),
                       steel("ASTM A913", "65", 450.0, 550.0),
                       steel("ASTM A514", "Q", 690.0, 760.0),
                       steel("ASTM A709", "36", 250.0, 400.0),
                       steel("ASTM A709", "50", 345.0, 450.0),
                       steel("ASTM A709", "50W", 345.0, 485.0),
                       steel("ASTM A709", "HPS 50W", 345.0, 485.0),
                       steel("ASTM A709", "HPS 70W", 485.0, 585.0),
                   });
    out.insert_or_assign("Reinforcing Steel", std::vector<PresetRow>
                   {
                       steel("Reinforcing bar", "33", 230.0, 345.0),
                       steel("ASTM A615", "40", 275.0, 420.0),
                       steel("ASTM A615", "60", 415.0, 620.0),
                       steel("ASTM A615", "75", 520.0, 690.0),
                       steel("ASTM A706", "60", 420.0, 550.0),
                   });
    std::vector<PresetRow> conc;
    for (double fc : {17.0, 20.7, 21.0, 24.0, 27.6, 28.0, 30.0, 35.0, 40.0, 42.0, 50.0}) {
        conc.push_back(concrete(fc));
    }
    out.insert_or_assign("Concrete", std::move(conc));
    out.insert_or_assign(USER_DEFINED_CATEGORY, std::vector<PresetRow>{});
    return out;
}

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

}  // namespace

const PresetTable& MATERIAL_PRESETS() {
    static const PresetTable table = build_presets();
    return table;
}

std::vector<std::string> material_categories() { return MATERIAL_PRESETS().keys(); }

std::vector<PresetRow> material_presets(std::string_view category) {
    return MATERIAL_PRESETS().get(std::string(category), {});
}

std::string material_preset_label(const PresetRow& preset) {
    std::string s = preset.specification + " " + preset.grade;
    std::size_t b = 0;
    std::size_t e = s.size();
    while (b < e && is_space(s[b])) ++b;
    while (e > b && is_space(s[e - 1])) --e;
    return s.substr(b, e - b);
}

// ---------------------------------------------------------------------------
// Library

namespace {

using Key = std::tuple<std::string, std::string, std::string>;

Key key_of(const Material& m) { return {m.category, m.specification, m.grade}; }

std::vector<Material> default_materials() {
    std::vector<Material> out;

    const double E_c = 4700.0 * std::sqrt(21.0);
    Material c(1, "Concrete f'c 21 MPa", "Concrete", E_c, 23.56);
    c.nu = 0.2;
    c.category = "Concrete";
    c.G_MPa = E_c / 2.4;
    c.alpha_per_C = 1.0e-5;
    c.density_kgpm3 = 2402.0;
    c.fc_MPa = 21.0;
    c.fr_MPa = concrete_modulus_of_rupture(21.0);
    c.elastic_modulus_source = "Preset";
    out.push_back(std::move(c));

    auto steel_default = [](std::int64_t id, const char* name, double density,
                            const char* category, const char* designation, const char* grade,
                            double fy, double fu) {
        Material m(id, name, "Steel", 200000.0, density);
        m.nu = 0.3;
        m.category = category;
        m.specification = designation;
        m.grade = grade;
        m.Fy_MPa = fy;
        m.Fu_MPa = fu;
        m.G_MPa = 76923.0;
        m.alpha_per_C = 1.2e-5;
        m.density_kgpm3 = 7850.0;
        m.elastic_modulus_source = "Preset";
        return m;
    };
    out.push_back(steel_default(2, "ASTM A992", 76.97, "Structural Steel", "ASTM A992", "50",
                                345.0, 450.0));
    out.push_back(steel_default(3, "Reinforcing Bar Grade 40", 76.98, "Reinforcing Steel",
                                "ASTM A615", "40", 275.0, 420.0));
    out.push_back(steel_default(4, "Reinforcing Bar Grade 60", 76.98, "Reinforcing Steel",
                                "ASTM A615", "60", 415.0, 620.0));
    return out;
}

class Library {
public:
    std::vector<Material> list() {
        std::lock_guard lock(mutex_);
        ensure_defaults();
        return materials_;
    }

    Material save(Material& m) {
        std::lock_guard lock(mutex_);
        ensure_defaults();
        // A new material (id 0 or below, or an id the library does not hold)
        // never takes a held one's place.  The library holds no id below 1.
        if (m.id < 1 || find(m.id) == nullptr) {
            if (next_id_ > MAX_MATERIAL_ID) throw core::ValueError(library_full_message());
            m.id = next_id_++;
        }
        store(m);
        return m;
    }

    void remove(std::int64_t id) {
        std::lock_guard lock(mutex_);
        ensure_defaults();
        std::erase_if(materials_, [id](const Material& m) { return m.id == id; });
    }

    // Ids below 1 are given new ones in place, after the largest id read.
    MaterialRenumbering replace_all(const std::vector<Material>& ms) {
        std::lock_guard lock(mutex_);
        MaterialRenumbering renumbered;
        materials_.clear();
        for (const auto& m : ms) {
            if (m.id >= 1) store(m);
        }
        std::vector<Material> in_order;
        std::int64_t next = largest_id_plus_one();
        for (Material m : ms) {
            if (m.id < 1) {
                const std::optional<std::int64_t> id = free_id(next, in_order);
                if (!id) continue;
                renumbered.try_emplace(m.id, *id);
                m.id = *id;
                in_order.push_back(std::move(m));
            } else if (Material* held = find(m.id)) {
                // Held ids in their first record's place, with the last record's values.
                const bool placed = std::any_of(in_order.begin(), in_order.end(),
                                                [&](const Material& x) { return x.id == held->id; });
                if (!placed) in_order.push_back(*held);
            }
        }
        materials_ = std::move(in_order);
        next_id_ = largest_id_plus_one();
        return renumbered;
    }

private:
    // A free id for a material the library must take in (a default put back,
    // a record renumbered): `next` and onwards while within the id range,
    // else the smallest id nobody holds.  nullopt only when every id is held.
    std::optional<std::int64_t> free_id(std::int64_t& next, const std::vector<Material>& also) {
        const auto held = [&](std::int64_t id) {
            return find(id) != nullptr ||
                   std::any_of(also.begin(), also.end(), [id](const Material& x) { return x.id == id; });
        };
        while (next <= MAX_MATERIAL_ID && held(next)) ++next;
        if (next <= MAX_MATERIAL_ID) return next++;
        std::set<std::int64_t> ids;
        for (const auto& m : materials_) ids.insert(m.id);
        for (const auto& m : also) ids.insert(m.id);
        std::int64_t candidate = 1;
        for (std::int64_t id : ids) {
            if (id > candidate) break;
            if (id == candidate) ++candidate;
        }
        if (candidate > MAX_MATERIAL_ID) return std::nullopt;
        return candidate;
    }

    Material* find(std::int64_t id) {
        for (auto& m : materials_) {
            if (m.id == id) return &m;
        }
        return nullptr;
    }

    // Under its id: in the old one's place when present, else at the end.
    void store(const Material& m) {
        if (Material* old = find(m.id)) {
            *old = m;
        } else {
            materials_.push_back(m);
        }
    }

    // The id a new material gets: the largest id plus 1 (1 for an empty
    // library); beyond MAX_MATERIAL_ID when the library holds that id.
    std::int64_t largest_id_plus_one() const {
        std::int64_t top = 0;
        for (const auto& m : materials_) top = std::max(top, m.id);
        return top + 1;
    }

    void ensure_defaults() {
        std::vector<Material> defaults = default_materials();
        std::set<Key> existing;
        for (const auto& m : materials_) existing.insert(key_of(m));
        std::int64_t next_available = largest_id_plus_one();
        for (auto& d : defaults) {
            Key k = key_of(d);
            if (existing.contains(k)) continue;
            if (find(d.id) != nullptr) {
                const std::optional<std::int64_t> id = free_id(next_available, {});
                if (!id) continue;
                d.id = *id;
            }
            store(d);
            existing.insert(std::move(k));
        }

        // Complete the modulus of rupture of concrete materials.  A material
        // whose f'c or λ cannot give one keeps its value as it was, so one
        // bad record never makes the whole library unusable.
        for (auto& m : materials_) {
            if (m.category != "Concrete") continue;
            if (!m.fc_MPa || *m.fc_MPa == 0.0) continue;
            if (m.fr_MPa && *m.fr_MPa != 0.0) continue;
            const bool has_lambda = m.lightweight_factor && *m.lightweight_factor != 0.0;
            const double lambda = has_lambda ? *m.lightweight_factor : 1.0;
            try {
                m.fr_MPa = concrete_modulus_of_rupture(*m.fc_MPa, lambda);
            } catch (const core::ValueError&) {
                // left as it was
            }
        }

        next_id_ = largest_id_plus_one();
    }

    std::mutex mutex_;
    std::vector<Material> materials_;  // library order; ids unique
    std::int64_t next_id_ = 1;
};

Library& library() {
    static Library lib;
    return lib;
}

}  // namespace

std::string library_full_message() {
    return "No new material id is left: a material holds the largest id allowed (" +
           core::num::integer(MAX_MATERIAL_ID) + "), and a new material takes the next one. Delete the material "
           "with the largest id to make room.";
}

std::vector<Material> list_materials() { return library().list(); }

Material save_material(Material& m) { return library().save(m); }

void delete_material(std::int64_t material_id) { library().remove(material_id); }

MaterialRenumbering load_materials(const std::vector<core::Value>& records) {
    std::vector<Material> ms;
    for (const auto& r : records) {
        if (auto m = material_from_record(r)) ms.push_back(std::move(*m));
    }
    return library().replace_all(ms);
}

// ---------------------------------------------------------------------------
// Stored form

namespace {

bool is_field_name(const std::string& key) {
    for (auto f : MATERIAL_FIELDS) {
        if (f == key) return true;
    }
    return false;
}

// Largest id magnitude read from a record (the exact-integer range of a
// JSON number).  Larger ids are unreadable, so the library's "largest id
// plus 1" can never overflow.
constexpr std::int64_t kMaxId = MAX_MATERIAL_ID;

// The id as a whole number: an integer as it is, a real cut toward zero,
// a text holding a whole number as that number.
std::optional<std::int64_t> read_id(const core::Value& v) {
    std::optional<std::int64_t> id;
    if (v.is_int()) {
        id = v.as_int();
    } else if (v.is_real()) {
        const double t = std::trunc(v.as_real());
        // Only finite values in range convert (NaN and ±inf do not).
        if (t >= -static_cast<double>(kMaxId) && t <= static_cast<double>(kMaxId)) {
            id = static_cast<std::int64_t>(t);
        }
    } else if (v.is_text()) {
        id = core::num::parse_integer(v.as_text());
    }
    if (id && (*id > kMaxId || *id < -kMaxId)) return std::nullopt;
    return id;
}

// Typed reading of one field: a value of the wrong kind makes the record
// unreadable.
bool read_text(const core::Value& rec, const char* key, std::string& out) {
    const core::Value* v = rec.find(key);
    if (v == nullptr) return true;  // keeps its default
    if (!v->is_text()) return false;
    out = v->as_text();
    return true;
}

bool read_real(const core::Value& rec, const char* key, double& out) {
    const core::Value* v = rec.find(key);
    if (v == nullptr || !v->is_number()) return false;
    out = v->as_number();
    return true;
}

bool read_optional(const core::Value& rec, const char* key, std::optional<double>& out) {
    const core::Value* v = rec.find(key);
    if (v == nullptr || v->is_null()) return true;  // absent
    if (!v->is_number()) return false;
    out = v->as_number();
    return true;
}

core::Value optional_value(const std::optional<double>& v) {
    return v ? core::Value(*v) : core::Value(nullptr);
}

}  // namespace

std::optional<Material> material_from_record(const core::Value& record) {
    if (!record.is_map()) return std::nullopt;
    for (const auto& [key, value] : record.as_map()) {
        if (!is_field_name(key)) return std::nullopt;
    }
    for (const char* required : {"id", "name", "type", "E_MPa", "density_kNpm3"}) {
        if (!record.contains(required)) return std::nullopt;
    }
    const std::optional<std::int64_t> id = read_id(record.get("id"));
    if (!id) return std::nullopt;

    std::string name, type;
    double E = 0.0, density = 0.0;
    if (!record.get("name").is_text() || !record.get("type").is_text()) return std::nullopt;
    name = record.get("name").as_text();
    type = record.get("type").as_text();
    if (!read_real(record, "E_MPa", E) || !read_real(record, "density_kNpm3", density)) {
        return std::nullopt;
    }

    Material m(*id, std::move(name), std::move(type), E, density);
    const bool ok = read_optional(record, "nu", m.nu) &&
                    read_text(record, "category", m.category) &&
                    read_text(record, "specification", m.specification) &&
                    read_text(record, "grade", m.grade) &&
                    read_optional(record, "Fy_MPa", m.Fy_MPa) &&
                    read_optional(record, "Fu_MPa", m.Fu_MPa) &&
                    read_optional(record, "G_MPa", m.G_MPa) &&
                    read_optional(record, "alpha_per_C", m.alpha_per_C) &&
                    read_optional(record, "density_kgpm3", m.density_kgpm3) &&
                    read_optional(record, "fc_MPa", m.fc_MPa) &&
                    read_optional(record, "fr_MPa", m.fr_MPa) &&
                    read_optional(record, "lightweight_factor", m.lightweight_factor) &&
                    read_text(record, "elastic_modulus_source", m.elastic_modulus_source);
    if (!ok) return std::nullopt;
    return m;
}

core::Value material_to_record(const Material& m) {
    core::Value::Map r;
    r.insert_or_assign("id", core::Value(m.id));
    r.insert_or_assign("name", core::Value(m.name));
    r.insert_or_assign("type", core::Value(m.type));
    r.insert_or_assign("E_MPa", core::Value(m.E_MPa));
    r.insert_or_assign("density_kNpm3", core::Value(m.density_kNpm3));
    r.insert_or_assign("nu", optional_value(m.nu));
    r.insert_or_assign("category", core::Value(m.category));
    r.insert_or_assign("specification", core::Value(m.specification));
    r.insert_or_assign("grade", core::Value(m.grade));
    r.insert_or_assign("Fy_MPa", optional_value(m.Fy_MPa));
    r.insert_or_assign("Fu_MPa", optional_value(m.Fu_MPa));
    r.insert_or_assign("G_MPa", optional_value(m.G_MPa));
    r.insert_or_assign("alpha_per_C", optional_value(m.alpha_per_C));
    r.insert_or_assign("density_kgpm3", optional_value(m.density_kgpm3));
    r.insert_or_assign("fc_MPa", optional_value(m.fc_MPa));
    r.insert_or_assign("fr_MPa", optional_value(m.fr_MPa));
    r.insert_or_assign("lightweight_factor", optional_value(m.lightweight_factor));
    r.insert_or_assign("elastic_modulus_source", core::Value(m.elastic_modulus_source));
    return core::Value(std::move(r));
}

MaterialRenumbering load_materials(const core::Value& records) {
    if (records.is_list()) return load_materials(records.as_list());
    return load_materials(std::vector<core::Value>{});
}

}  // namespace materials
