#include "logic/session.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/errors.hpp"
#include "core/numtext.hpp"
#include "logic/section_props.hpp"
#include "logic/stores.hpp"
#include "materials.hpp"

namespace logic {

namespace {

using core::Value;

Value opt(const std::optional<double>& v) { return v ? Value(*v) : Value(); }
Value opt(const std::optional<std::int64_t>& v) { return v ? Value(*v) : Value(); }
Value opt(const std::optional<std::string>& v) { return v ? Value(*v) : Value(); }

// --- reading typed values from untrusted records ------------------------------

[[noreturn]] void wrong(const std::string& field, const Value& v) {
    throw core::TypeError("field '" + field + "' cannot hold " + v.repr());
}

// Member material assignments and the material library read one id range.
static_assert(MAX_RESTORED_ID == materials::MAX_MATERIAL_ID);

// A whole number: an integer, or a real with no fraction, within ±2^53.
std::int64_t whole(const std::string& field, const Value& v) {
    if (v.is_int() && std::abs(v.as_int()) <= MAX_RESTORED_ID) return v.as_int();
    if (v.is_real()) {
        const double d = v.as_real();
        if (std::isfinite(d) && std::trunc(d) == d && std::abs(d) <= static_cast<double>(MAX_RESTORED_ID)) {
            return static_cast<std::int64_t>(d);
        }
    }
    wrong(field, v);
}

std::int64_t record_id(const Value& v) {
    const std::int64_t id = whole("id", v);
    if (id < 1) throw core::ValueError("record id out of range: " + v.repr());
    return id;
}

double real(const std::string& field, const Value& v) {
    if (v.is_int()) return static_cast<double>(v.as_int());
    if (v.is_real()) return v.as_real();
    if (v.is_text()) {
        if (auto d = core::num::parse_real(v.as_text())) return *d;
    }
    wrong(field, v);
}

std::string text(const std::string& field, const Value& v) {
    if (!v.is_text()) wrong(field, v);
    return v.as_text();
}

template <typename T, typename Read>
std::optional<T> optional_of(const std::string& field, const Value& v, Read read) {
    if (v.is_null()) return std::nullopt;
    return read(field, v);
}

const Value& required(const Value& d, const char* key) {
    const Value* v = d.find(key);
    if (v == nullptr) throw core::KeyError(std::string("'") + key + "'");
    return *v;
}

// The member of Load that a real-valued field name stands for.
std::optional<std::optional<double> Load::*> real_field(const std::string& key) {
    for (const auto& [name, member] : LOAD_REAL_FIELDS) {
        if (name == key) return member;
    }
    return std::nullopt;
}

// The fields a "loads" element stands for: a one-entry {"__load__": fields}
// wrapper gives its fields, anything else is the record itself.
const Value& load_fields(const Value& element) {
    if (element.is_map() && element.size() == 1) {
        if (const Value* inner = element.find("__load__")) return *inner;
    }
    return element;
}

// An assignment map: decimal-text (or integer) keys and integer values,
// both within 1…2^53; anything else fails the whole map.
// `lowest_value` below 1 lets through the values that may name a material
// the library renumbers as it reads it (see load_session).
core::OrderedMap<std::int64_t, std::int64_t> assignment_map(const char* name, const Value* v,
                                                            std::int64_t lowest_value = 1) {
    core::OrderedMap<std::int64_t, std::int64_t> out;
    if (v == nullptr) return out;
    if (!v->is_map()) throw core::TypeError(std::string("'") + name + "' must be a map");
    auto in_range = [&](std::int64_t id, const std::string& shown, std::int64_t lowest = 1) {
        if (id < lowest || id > MAX_RESTORED_ID) {
            throw core::ValueError(std::string("invalid id in '") + name + "': " + shown);
        }
        return id;
    };
    for (const auto& [key, value] : v->as_map()) {
        const auto k = core::num::parse_integer(key);
        if (!k) throw core::ValueError(std::string("invalid id in '") + name + "': " + core::repr_text(key));
        std::int64_t val = 0;
        if (value.is_text()) {
            const auto parsed = core::num::parse_integer(value.as_text());
            if (!parsed) throw core::ValueError(std::string("invalid id in '") + name + "': " + value.repr());
            val = *parsed;
        } else {
            val = whole(name, value);
        }
        out.insert_or_assign(in_range(*k, key), in_range(val, value.repr(), lowest_value));
    }
    return out;
}

// The elements of a value a list is expected of: a list's elements; a
// text's characters and a map's keys are walked too (each one an element
// that cannot become a record).  Null, numbers and truth values fail.
std::vector<Value> elements(const char* name, const Value* v) {
    if (v == nullptr) return {};
    if (v->is_list()) return v->as_list();
    std::vector<Value> out;
    if (v->is_text()) {
        for (unsigned char c : v->as_text()) {
            if ((c & 0xC0) != 0x80) out.emplace_back(std::string(1, static_cast<char>(c)));
        }
        return out;
    }
    if (v->is_map()) {
        for (const auto& [key, value] : v->as_map()) out.emplace_back(key);
        return out;
    }
    throw core::TypeError(std::string("'") + name + "' must be a list, not " + v->type_name());
}

template <typename Ptr, typename Build, typename Store>
std::int64_t restore_records(const std::vector<Value>& items, Build build, Store& store, std::int64_t& next) {
    std::int64_t skipped = 0;
    std::int64_t highest = 0;
    for (const Value& item : items) {
        Ptr rec;
        try {
            rec = build(item);
        } catch (const core::Error&) {
            ++skipped;
            continue;
        }
        store.insert_or_assign(rec->id, rec);
        highest = std::max(highest, rec->id);
    }
    next = highest + 1;
    return skipped;
}

}  // namespace

// --- records ------------------------------------------------------------------------

Value load_to_record(const Load& l) {
    Value::Map r;
    r.insert_or_assign("id", Value(l.id));
    r.insert_or_assign("type", opt(l.type));
    r.insert_or_assign("scope", opt(l.scope));
    r.insert_or_assign("member_id", opt(l.member_id));
    r.insert_or_assign("node_id", opt(l.node_id));
    r.insert_or_assign("x", opt(l.x));
    r.insert_or_assign("start", opt(l.start));
    r.insert_or_assign("end", opt(l.end));
    r.insert_or_assign("P_kN", opt(l.P_kN));
    r.insert_or_assign("M_kNm", opt(l.M_kNm));
    r.insert_or_assign("w_kNpm", opt(l.w_kNpm));
    r.insert_or_assign("w1_kNpm", opt(l.w1_kNpm));
    r.insert_or_assign("w2_kNpm", opt(l.w2_kNpm));
    r.insert_or_assign("wmax_kNpm", opt(l.wmax_kNpm));
    r.insert_or_assign("direction", opt(l.direction));
    r.insert_or_assign("curvature", opt(l.curvature));
    r.insert_or_assign("axis_dir", opt(l.axis_dir));
    r.insert_or_assign("angle_deg", opt(l.angle_deg));
    r.insert_or_assign("angle_local_deg", opt(l.angle_local_deg));
    r.insert_or_assign("angle_global_deg", opt(l.angle_global_deg));
    r.insert_or_assign("ref_mode", opt(l.ref_mode));
    r.insert_or_assign("sign", opt(l.sign));
    r.insert_or_assign("category", opt(l.category));
    r.insert_or_assign("definition_id", opt(l.definition_id));
    Value::List targets;
    for (const auto& t : l.applied_targets) targets.emplace_back(t);
    r.insert_or_assign("applied_targets", Value(std::move(targets)));
    return Value(std::move(r));
}

Value section_to_record(const Section& s) {
    Value::Map r;
    r.insert_or_assign("id", Value(s.id));
    r.insert_or_assign("name", Value(s.name));
    r.insert_or_assign("type", Value(s.type));
    r.insert_or_assign("params", s.params);
    r.insert_or_assign("A_mm2", Value(s.A_mm2));
    r.insert_or_assign("Ixx_mm4", Value(s.Ixx_mm4));
    r.insert_or_assign("Iyy_mm4", opt(s.Iyy_mm4));
    r.insert_or_assign("material_id", opt(s.material_id));
    r.insert_or_assign("cx_mm", opt(s.cx_mm));
    r.insert_or_assign("cy_mm", opt(s.cy_mm));
    r.insert_or_assign("Ixy_mm4", Value(s.Ixy_mm4));
    r.insert_or_assign("I1_mm4", opt(s.I1_mm4));
    r.insert_or_assign("I2_mm4", opt(s.I2_mm4));
    r.insert_or_assign("principal_angle_deg", Value(s.principal_angle_deg));
    r.insert_or_assign("rx_mm", opt(s.rx_mm));
    r.insert_or_assign("ry_mm", opt(s.ry_mm));
    r.insert_or_assign("Sx_top_mm3", opt(s.Sx_top_mm3));
    r.insert_or_assign("Sx_bottom_mm3", opt(s.Sx_bottom_mm3));
    r.insert_or_assign("Sy_left_mm3", opt(s.Sy_left_mm3));
    r.insert_or_assign("Sy_right_mm3", opt(s.Sy_right_mm3));
    r.insert_or_assign("J_mm4", opt(s.J_mm4));
    r.insert_or_assign("rotation_deg", Value(s.rotation_deg));
    r.insert_or_assign("family", Value(s.family));
    return Value(std::move(r));
}

Value known_fields(std::string_view record_type, const Value& d) {
    if (!d.is_map()) throw core::TypeError(std::string("a record must be a map, not ") + d.type_name());
    auto is_field = [&](const std::string& key) {
        if (record_type == "Load") {
            return std::find(LOAD_FIELDS.begin(), LOAD_FIELDS.end(), key) != LOAD_FIELDS.end();
        }
        return std::find(SECTION_FIELDS.begin(), SECTION_FIELDS.end(), key) != SECTION_FIELDS.end();
    };
    Value::Map out;
    for (const auto& [key, value] : d.as_map()) {
        if (is_field(key)) out.insert_or_assign(key, value);
    }
    return Value(std::move(out));
}

LoadPtr load_from_record(const Value& record) {
    const Value d = known_fields("Load", record);
    auto load = std::make_shared<Load>();
    auto txt = [](const std::string& f, const Value& v) { return text(f, v); };
    auto num = [](const std::string& f, const Value& v) { return real(f, v); };
    auto id = [](const std::string& f, const Value& v) { return whole(f, v); };
    load->id = record_id(required(d, "id"));
    load->type = optional_of<std::string>("type", required(d, "type"), txt);
    load->scope = optional_of<std::string>("scope", required(d, "scope"), txt);
    for (const auto& [key, v] : d.as_map()) {
        Load& l = *load;
        if (key == "member_id") l.member_id = optional_of<std::int64_t>(key, v, id);
        else if (key == "node_id") l.node_id = optional_of<std::int64_t>(key, v, id);
        else if (const auto field = real_field(key)) l.*(*field) = optional_of<double>(key, v, num);
        else if (key == "direction") l.direction = optional_of<std::string>(key, v, txt);
        else if (key == "curvature") l.curvature = optional_of<std::string>(key, v, txt);
        else if (key == "axis_dir") l.axis_dir = optional_of<std::string>(key, v, txt);
        else if (key == "ref_mode") l.ref_mode = optional_of<std::string>(key, v, txt);
        else if (key == "sign") l.sign = optional_of<std::int64_t>(key, v, id);
        else if (key == "category") l.category = optional_of<std::string>(key, v, txt);
        else if (key == "definition_id") l.definition_id = optional_of<std::int64_t>(key, v, id);
        else if (key == "applied_targets") {
            if (!v.is_list()) wrong(key, v);
            for (const Value& t : v.as_list()) l.applied_targets.push_back(text(key, t));
        }
    }
    return load;
}

LoadPtr restore_load(const Value& element) {
    try {
        return load_from_record(load_fields(element));
    } catch (const core::Error&) {
        return nullptr;  // load_session skips and counts it
    }
}

std::optional<std::string_view> non_finite_field(const Load& load) {
    for (const auto& [name, member] : LOAD_REAL_FIELDS) {
        const std::optional<double>& v = load.*member;
        if (v && !std::isfinite(*v)) return name;
    }
    return std::nullopt;
}

SectionPtr section_from_record(const Value& record) {
    const Value d = known_fields("Section", record);
    auto s = std::make_shared<Section>();
    s->id = record_id(required(d, "id"));
    s->name = text("name", required(d, "name"));
    s->type = text("type", required(d, "type"));
    s->params = required(d, "params");
    if (!s->params.is_map()) wrong("params", s->params);
    // A dimension that reads as no number ("", "abc", null) is not given:
    // every reader of the section (its summary and preview, the drawing
    // sheet, the section form) sees the same dimensions.
    s->params = readable_dimensions(s->params);
    s->A_mm2 = real("A_mm2", required(d, "A_mm2"));
    s->Ixx_mm4 = real("Ixx_mm4", required(d, "Ixx_mm4"));
    auto num = [](const std::string& f, const Value& v) { return real(f, v); };
    for (const auto& [key, v] : d.as_map()) {
        Section& r = *s;
        if (key == "Iyy_mm4") r.Iyy_mm4 = optional_of<double>(key, v, num);
        else if (key == "material_id") {
            r.material_id = optional_of<std::int64_t>(key, v, [](const std::string& f, const Value& x) {
                return whole(f, x);
            });
        } else if (key == "cx_mm") r.cx_mm = optional_of<double>(key, v, num);
        else if (key == "cy_mm") r.cy_mm = optional_of<double>(key, v, num);
        else if (key == "Ixy_mm4") r.Ixy_mm4 = real(key, v);
        else if (key == "I1_mm4") r.I1_mm4 = optional_of<double>(key, v, num);
        else if (key == "I2_mm4") r.I2_mm4 = optional_of<double>(key, v, num);
        else if (key == "principal_angle_deg") r.principal_angle_deg = real(key, v);
        else if (key == "rx_mm") r.rx_mm = optional_of<double>(key, v, num);
        else if (key == "ry_mm") r.ry_mm = optional_of<double>(key, v, num);
        else if (key == "Sx_top_mm3") r.Sx_top_mm3 = optional_of<double>(key, v, num);
        else if (key == "Sx_bottom_mm3") r.Sx_bottom_mm3 = optional_of<double>(key, v, num);
        else if (key == "Sy_left_mm3") r.Sy_left_mm3 = optional_of<double>(key, v, num);
        else if (key == "Sy_right_mm3") r.Sy_right_mm3 = optional_of<double>(key, v, num);
        else if (key == "J_mm4") r.J_mm4 = optional_of<double>(key, v, num);
        else if (key == "rotation_deg") r.rotation_deg = real(key, v);
        else if (key == "family") r.family = text(key, v);
    }
    return s;
}

// --- session ---------------------------------------------------------------------------

Value serialize_session() { return serialize_session(copy_session()); }

SessionCopy copy_session() {
    const auto& s = stores();
    SessionCopy copy;
    copy.loads.reserve(s.loads.size());
    for (const auto& [id, load] : s.loads) copy.loads.push_back(*load);
    copy.member_material = s.member_material;
    copy.member_section = s.member_section;
    copy.materials = materials::list_materials();
    copy.sections.reserve(s.sections.size());
    for (const auto& [id, section] : s.sections) copy.sections.push_back(*section);
    return copy;
}

Value serialize_session(const SessionCopy& copy) {
    Value::Map out;
    Value::List loads;
    loads.reserve(copy.loads.size());
    for (const Load& load : copy.loads) loads.push_back(load_to_record(load));
    out.insert_or_assign("loads", Value(std::move(loads)));
    for (const auto* name : {"member_material", "member_section"}) {
        const auto& map = std::string_view(name) == "member_material" ? copy.member_material : copy.member_section;
        Value::Map m;
        for (const auto& [member, id] : map) m.insert_or_assign(core::num::integer(member), Value(id));
        out.insert_or_assign(name, Value(std::move(m)));
    }
    Value::List mats;
    for (const auto& m : copy.materials) mats.push_back(materials::material_to_record(m));
    out.insert_or_assign("materials", Value(std::move(mats)));
    Value::List sections;
    for (const Section& section : copy.sections) sections.push_back(section_to_record(section));
    out.insert_or_assign("sections", Value(std::move(sections)));
    return Value(std::move(out));
}

Value load_session(const Value& data) {
    if (!data.is_map()) throw core::TypeError(std::string("a session must be a map, not ") + data.type_name());
    auto& s = stores();
    s.loads.clear();
    s.member_material.clear();
    s.member_section.clear();
    s.sections.clear();

    // A record may arrive wrapped as {"__load__": fields}.
    auto build_load = [](const Value& item) { return load_from_record(load_fields(item)); };
    const std::int64_t loads_skipped =
        restore_records<LoadPtr>(elements("loads", data.find("loads")), build_load, s.loads, s.next_load_id);

    s.member_material = assignment_map("member_material", data.find("member_material"), -MAX_RESTORED_ID);
    s.member_section = assignment_map("member_section", data.find("member_section"));

    const Value* mats = data.find("materials");
    materials::MaterialRenumbering renumbered;
    if (mats == nullptr || mats->is_null() || (mats->is_bool() && !mats->as_bool()) ||
        (mats->is_number() && mats->as_number() == 0.0)) {
        materials::load_materials(Value::List{});
    } else if (mats->is_bool() || mats->is_number()) {
        throw core::TypeError(std::string("'materials' must be a list, not ") + mats->type_name());
    } else {
        // Characters of a text and keys of a map are no material records: all dropped.
        renumbered = materials::load_materials(mats->is_list() ? *mats : Value(Value::List{}));
    }
    // A material read under an id below 1 takes a new one: the members and
    // sections that name it follow it there.
    for (auto& [member, material] : s.member_material) {
        if (material >= 1) continue;
        const auto it = renumbered.find(material);
        if (it == renumbered.end()) {
            const std::int64_t shown = material;
            s.member_material.clear();
            throw core::ValueError("invalid id in 'member_material': " + core::num::integer(shown));
        }
        material = it->second;
    }

    const std::int64_t sections_skipped = restore_records<SectionPtr>(
        elements("sections", data.find("sections")), section_from_record, s.sections, s.next_section_id);
    for (auto& [id, section] : s.sections) {
        if (!section->material_id) continue;
        if (const auto it = renumbered.find(*section->material_id); it != renumbered.end())
            section->material_id = it->second;
    }

    Value::Map counts;
    counts.insert_or_assign("loads", Value(loads_skipped));
    counts.insert_or_assign("sections", Value(sections_skipped));
    return Value(std::move(counts));
}

}  // namespace logic
