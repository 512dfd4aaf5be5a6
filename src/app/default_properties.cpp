#include "app/default_properties.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include "core/text.hpp"
#include "core/errors.hpp"
#include "core/numtext.hpp"
#include "draw/store.hpp"
#include "logic/section_store.hpp"
#include "logic/stores.hpp"

namespace app {

namespace {

using logic::Material;
using logic::SectionPtr;

using core::text::lower;

bool is_chord_role(const std::string& role) {
    return role == "top_chord" || role == "top" || role == "chord" || role == "bottom_chord" || role == "bottom";
}
bool is_side_role(const std::string& role) {
    return role == "vertical" || role == "side" || role == "web" || role == "diagonal";
}

bool material_usable(const Material& m) { return m.E_MPa > 0.0; }

std::optional<Material> material_by_id(std::int64_t id) {
    for (const Material& m : logic::list_materials()) {
        if (m.id == id) return m;
    }
    return std::nullopt;
}

// A section that gives its members a usable pair: positive A and Ixx, and a
// linked material (which the assignment copies) that is usable or absent.
bool section_usable(const logic::Section& s) {
    if (!(s.A_mm2 > 0.0) || !(s.Ixx_mm4 > 0.0)) return false;
    if (!s.material_id) return true;
    const auto linked = material_by_id(*s.material_id);
    return linked && material_usable(*linked);
}

bool usable_assignment(const logic::MemberProperties& pair) {
    if (!pair.material || !material_usable(*pair.material)) return false;
    if (!pair.section) return false;
    return pair.section->A_mm2 > 0.0 && pair.section->Ixx_mm4 > 0.0;
}

std::vector<std::int64_t> target_ids(const draw::DrawingStore* state,
                                     const std::optional<std::vector<std::int64_t>>& requested,
                                     const std::map<std::int64_t, logic::MemberProperties>& assignments) {
    std::set<std::int64_t> all_ids;
    if (state) {
        for (const draw::MemberRow& row : state->members) all_ids.insert(row.id);
    }
    std::set<std::int64_t> requested_ids = all_ids;
    if (requested && !requested->empty()) requested_ids = std::set<std::int64_t>(requested->begin(), requested->end());
    std::vector<std::int64_t> out;
    for (std::int64_t id : all_ids) {
        if (!requested_ids.count(id)) continue;
        const auto it = assignments.find(id);
        if (it != assignments.end() && usable_assignment(it->second)) continue;
        out.push_back(id);
    }
    return out;
}

// "<base>" when no record is named so, else the first free "<base> (k)".
template <class Names>
std::string free_name(const std::string& base, const Names& names) {
    if (!names.count(base)) return base;
    for (std::int64_t k = 2;; ++k) {
        std::string candidate = base + " (" + core::num::integer(k) + ")";
        if (!names.count(candidate)) return candidate;
    }
}

// "<base>" or "<base> (k)".
bool is_default_name(const std::string& name, const std::string& base) {
    if (name == base) return true;
    if (name.size() < base.size() + 4 || name.compare(0, base.size(), base) != 0) return false;
    if (name.compare(base.size(), 2, " (") != 0 || name.back() != ')') return false;
    const std::string digits = name.substr(base.size() + 2, name.size() - base.size() - 3);
    return !digits.empty() && std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
}

Material default_material(const std::string& kind) {
    if (kind == "concrete") {
        Material m(0, "Default RC f'c 21 MPa", "Concrete", 21538.1, 23.56);
        m.category = "Concrete";
        m.fc_MPa = 21.0;
        return m;
    }
    Material m(0, "Default ASTM A992 Steel", "Steel", 200000.0, 76.97);
    m.category = "Structural Steel";
    m.specification = "ASTM A992";
    m.grade = "50";
    m.Fy_MPa = 345.0;
    m.Fu_MPa = 450.0;
    return m;
}

Material find_or_create_material(const std::string& kind) {
    const std::string wanted = kind == "concrete" ? "concrete" : "steel";
    const std::vector<Material> all = logic::list_materials();
    std::vector<const Material*> candidates;
    for (const Material& m : all) {
        if (lower(m.type) == wanted && material_usable(m)) candidates.push_back(&m);
    }
    if (!candidates.empty()) {
        for (const Material* m : candidates) {
            if (wanted == "steel" ? m->name.find("A992") != std::string::npos : (m->fc_MPa && *m->fc_MPa != 0.0)) {
                return *m;
            }
        }
        return *candidates.front();
    }
    Material fresh = default_material(wanted);
    std::set<std::string> names;
    for (const Material& m : all) names.insert(m.name);
    fresh.name = free_name(fresh.name, names);
    return logic::save_material(fresh);
}

SectionPtr find_or_create_section(const std::string& name, const std::string& section_type,
                                  const core::Value& params, std::int64_t material_id) {
    std::set<std::string> names;
    for (const SectionPtr& s : logic::list_sections()) {
        if (!s) continue;
        names.insert(s->name);
        if (is_default_name(s->name, name) && section_usable(*s)) return s;
    }
    auto fresh = std::make_shared<logic::Section>(0, free_name(name, names), section_type, params, 0.0, 0.0);
    fresh->material_id = material_id;
    fresh->family = "Analysis defaults";
    return logic::save_section(fresh);
}

const core::Value& chord_params() {
    static const core::Value v = core::Value::Map{{"b_mm", 100.0}, {"h_mm", 100.0}, {"t_mm", 10.0}, {"s_mm", 12.0}};
    return v;
}
const core::Value& web_params() {
    static const core::Value v = core::Value::Map{{"b_mm", 75.0}, {"h_mm", 75.0}, {"t_mm", 8.0}};
    return v;
}
const core::Value& rc_params() {
    static const core::Value v = core::Value::Map{{"b_mm", 300.0}, {"h_mm", 500.0}};
    return v;
}
const core::Value& steel_params() {
    static const core::Value v =
        core::Value::Map{{"bf_mm", 200.0}, {"h_mm", 300.0}, {"tw_mm", 10.0}, {"tf_mm", 15.0}};
    return v;
}

struct Pt {
    double x, y;
};

// (a − o) × (b − o), in this order of operations.
double cross(const Pt& o, const Pt& a, const Pt& b) {
    const double ax = a.x - o.x, ay = a.y - o.y;
    const double bx = b.x - o.x, by = b.y - o.y;
    const double p1 = ax * by;
    const double p2 = ay * bx;
    return p1 - p2;
}

}  // namespace

namespace detail {

std::set<std::int64_t> inferred_chord_ids(const draw::DrawingStore* state) {
    std::set<std::int64_t> result;
    if (!state) return result;
    const std::vector<draw::MemberRow>& records = state->members;

    // Distinct end points, sorted by x then y (-0.0 and 0.0 are one point).
    std::set<std::pair<double, double>> distinct;
    for (const auto& r : records) distinct.insert({r.x0 + 0.0, r.y0 + 0.0});
    for (const auto& r : records) distinct.insert({r.x1 + 0.0, r.y1 + 0.0});
    std::vector<Pt> points;
    for (const auto& [x, y] : distinct) points.push_back({x, y});

    if (points.size() < 3) {
        for (const auto& r : records) {
            if (std::abs(r.x1 - r.x0) > 1e-9) result.insert(r.id);
        }
        return result;
    }

    // Andrew's monotone chain; collinear points are dropped (exact test).
    auto chain = [](auto begin, auto end) {
        std::vector<Pt> out;
        for (auto it = begin; it != end; ++it) {
            while (out.size() >= 2 && cross(out[out.size() - 2], out.back(), *it) <= 0.0) out.pop_back();
            out.push_back(*it);
        }
        return out;
    };
    std::vector<Pt> lower_chain = chain(points.begin(), points.end());
    std::vector<Pt> upper_chain = chain(points.rbegin(), points.rend());
    std::vector<Pt> hull(lower_chain.begin(), lower_chain.end() - 1);
    hull.insert(hull.end(), upper_chain.begin(), upper_chain.end() - 1);
    std::vector<std::pair<Pt, Pt>> edges;
    for (std::size_t k = 0; k < hull.size(); ++k) edges.push_back({hull[k], hull[(k + 1) % hull.size()]});

    double min_x = points.front().x, max_x = points.front().x, min_y = points.front().y, max_y = points.front().y;
    for (const Pt& p : points) {
        min_x = std::min(min_x, p.x);
        max_x = std::max(max_x, p.x);
        min_y = std::min(min_y, p.y);
        max_y = std::max(max_y, p.y);
    }
    const double scale = std::max({max_x - min_x, max_y - min_y, 1.0});
    const double tol = 1e-8 * scale;

    auto on_segment = [&](const Pt& p, const Pt& a, const Pt& b) {
        if (!(std::abs(cross(a, b, p)) <= tol * scale)) return false;
        if (!(std::min(a.x, b.x) - tol <= p.x && p.x <= std::max(a.x, b.x) + tol)) return false;
        return std::min(a.y, b.y) - tol <= p.y && p.y <= std::max(a.y, b.y) + tol;
    };

    for (const auto& r : records) {
        if (std::abs(r.x1 - r.x0) <= tol) continue;
        const Pt a{r.x0, r.y0}, b{r.x1, r.y1};
        for (const auto& [e0, e1] : edges) {
            if (on_segment(a, e0, e1) && on_segment(b, e0, e1)) {
                result.insert(r.id);
                break;
            }
        }
    }
    return result;
}

}  // namespace detail

DefaultAssignmentResult apply_default_properties(const draw::DrawingStore* state,
                                                 const std::optional<std::string>& structure_type,
                                                 const std::optional<std::string>& material_kind,
                                                 const std::optional<std::vector<std::int64_t>>& member_ids) {
    const std::string stype = lower(structure_type.value_or(""));
    std::string kind = "steel";
    if (stype != "truss") {
        kind = material_kind && !material_kind->empty() ? lower(*material_kind) : "steel";
    }
    if (kind != "steel" && kind != "concrete") throw core::ValueError(BAD_MATERIAL_KIND);

    const auto assignments = logic::member_property_assignments();
    const std::vector<std::int64_t> targets = target_ids(state, member_ids, assignments);
    if (targets.empty()) return {};

    const Material material = find_or_create_material(kind);

    if (stype == "truss") {
        const SectionPtr double_angle =
            find_or_create_section("Default Chord 2L100x100x10", "double-angle", chord_params(), material.id);
        const SectionPtr single_angle =
            find_or_create_section("Default Web L75x75x8", "l-section", web_params(), material.id);
        std::map<std::int64_t, std::string> roles;
        if (state) {
            for (const auto& [id, role] : state->member_roles) roles[id] = lower(role);
        }
        const std::set<std::int64_t> inferred = detail::inferred_chord_ids(state);
        std::vector<std::int64_t> chord_ids, side_ids;
        for (std::int64_t id : targets) {
            const auto it = roles.find(id);
            const std::string role = it == roles.end() ? std::string() : it->second;
            const bool chord = is_chord_role(role) || (!is_side_role(role) && inferred.count(id));
            (chord ? chord_ids : side_ids).push_back(id);
        }
        logic::assign_material_to_members(material.id, targets);
        if (!chord_ids.empty()) logic::assign_section_to_members(double_angle->id, chord_ids);
        if (!side_ids.empty()) logic::assign_section_to_members(single_angle->id, side_ids);
        DefaultAssignmentResult out{targets, material.name, {}};
        if (!chord_ids.empty()) out.sections.push_back(double_angle->name);
        if (!side_ids.empty()) out.sections.push_back(single_angle->name);
        return out;
    }

    const SectionPtr section =
        kind == "concrete"
            ? find_or_create_section("Default RC 300x500", "rectangle", rc_params(), material.id)
            : find_or_create_section("Default Steel W300x200", "i-section", steel_params(), material.id);
    logic::assign_material_to_members(material.id, targets);
    logic::assign_section_to_members(section->id, targets);
    return DefaultAssignmentResult{targets, material.name, {section->name}};
}

std::string default_assignment_status(const DefaultAssignmentResult& result) {
    std::string names;
    for (std::size_t k = 0; k < result.sections.size(); ++k) {
        if (k) names += ", ";
        names += result.sections[k];
    }
    return "Default properties assigned to " + core::num::integer(static_cast<std::int64_t>(result.member_ids.size())) +
           " member(s): " + names + ". Review them in Specifications before design.";
}

}  // namespace app
