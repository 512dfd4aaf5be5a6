#include "app/lateral_cases.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

#include "core/angle.hpp"
#include "core/errors.hpp"
#include "core/numtext.hpp"
#include "logic/records.hpp"
#include "logic/stores.hpp"

namespace app::lateral {

namespace {

using core::Value;

const draw::DrawingStore& drawing_or_empty(const draw::DrawingStore* dg) {
    static const draw::DrawingStore empty;
    return dg ? *dg : empty;
}

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
    }
    return out;
}

double round6(double v) { return core::num::round_to(v, 6); }

// A number of a record read as a real: numbers and numeric texts.
double real_of(const Value& v, std::string_view key) {
    if (v.is_number()) return v.as_number();
    if (v.is_bool()) return v.as_bool() ? 1.0 : 0.0;
    if (v.is_text()) {
        if (auto parsed = core::num::parse_real(v.as_text())) return *parsed;
    }
    throw core::ValueError("could not convert " + std::string(key) + " to a number: " + v.repr());
}

// A load id kept in a stored case: an integer, a whole real or a whole-number
// text; anything else names no load.
std::optional<std::int64_t> id_of(const Value& v) {
    if (v.is_int()) return v.as_int();
    if (v.is_real()) {
        const double d = v.as_real();
        if (std::isfinite(d) && d == std::trunc(d) && std::abs(d) <= 9007199254740992.0) {
            return static_cast<std::int64_t>(d);
        }
        return std::nullopt;
    }
    if (v.is_text()) return core::num::parse_integer(v.as_text());
    return std::nullopt;
}

const Value::List& list_or_empty(const Value& record, const std::string& key) {
    static const Value::List empty;
    const Value* v = record.is_map() ? record.find(key) : nullptr;
    return v && v->is_list() ? v->as_list() : empty;
}

// ---- generation ---------------------------------------------------------------------------

// Writes each made load into the stored case as it goes.
class Generator {
public:
    Generator(std::optional<Value>& cases, std::string case_name) : cases_(cases), case_name_(std::move(case_name)) {}

    std::vector<std::int64_t> created, definitions;

    void member_load(std::int64_t member_id, const logic::Load& fields) {
        auto definition = std::make_shared<logic::Load>(fields);
        definition->id = 0;
        definition->type = "udl";
        definition->scope = "member";
        place(definition, [&](const logic::LoadPtr& copy) { logic::apply_load_to_member(member_id, copy); });
    }

    void node_load(std::int64_t node_id, const logic::Load& fields) {
        auto definition = std::make_shared<logic::Load>(fields);
        definition->id = 0;
        definition->type = "point";
        definition->scope = "node";
        place(definition, [&](const logic::LoadPtr& copy) { logic::apply_load_to_node(node_id, copy); });
    }

private:
    Value& stored() { return cases_->get(case_name_); }

    template <typename Attach>
    void place(const logic::LoadPtr& definition, Attach attach) {
        logic::save_load(definition);
        definitions.push_back(definition->id);
        stored()["definition_ids"].push_back(definition->id);
        const logic::LoadPtr copy = logic::copy_load_for_application(*definition);
        attach(copy);
        created.push_back(copy->id);
        stored()["load_ids"].push_back(copy->id);
        stored()["applied"] = true;
    }

    std::optional<Value>& cases_;
    std::string case_name_;
};

struct Column {
    std::int64_t member_id;
    double length;
};

// Wind on a frame's columns: every loaded level's force as equal UDLs on the
// columns whose upper end lies at the level, or nothing at all.
void distribute_to_columns(Generator& gen, const draw::DrawingStore& dg, const Value& levels,
                           const CaseContext& context, const std::string& direction) {
    std::vector<std::pair<double, const Value*>> level_lookup;
    for (const Value& row : levels.as_list()) {
        const double key = round6(real_of(row.get("elevation_m"), "elevation_m"));
        auto it = std::find_if(level_lookup.begin(), level_lookup.end(), [&](const auto& e) { return e.first == key; });
        if (it != level_lookup.end()) {
            it->second = &row;
        } else {
            level_lookup.emplace_back(key, &row);
        }
    }

    const JointMap nodes = context.analysis_nodes ? context.analysis_nodes() : JointMap{};
    if (nodes.empty()) throw core::ValueError(std::string(NO_JOINTS));
    double base = nodes.begin()->second.second;
    for (const auto& [id, xy] : nodes) base = std::min(base, xy.second);

    std::vector<std::pair<double, std::vector<Column>>> vertical_by_level;
    for (const draw::MemberRow& m : dg.members) {
        if (std::abs(m.x1 - m.x0) > 1e-6) continue;
        const double top = round6(std::max(-m.y0, -m.y1) - base);
        const double length = std::abs(m.y1 - m.y0);
        if (!(length > 1e-9)) continue;
        auto it = std::find_if(vertical_by_level.begin(), vertical_by_level.end(),
                               [&](const auto& e) { return e.first == top; });
        if (it == vertical_by_level.end()) {
            vertical_by_level.emplace_back(top, std::vector<Column>{});
            it = std::prev(vertical_by_level.end());
        }
        it->second.push_back({m.id, length});
    }

    struct Required {
        double force;
        const std::vector<Column>* columns;
    };
    std::vector<Required> required;
    for (const auto& level : level_lookup) {
        const auto& elevation = level.first;
        const auto& row = level.second;
        const Value* f = row->find("floor_force_kN");
        const double force = f ? real_of(*f, "floor_force_kN") : 0.0;
        if (!(force > 0.0)) continue;
        auto it = std::find_if(vertical_by_level.begin(), vertical_by_level.end(),
                               [&](const auto& e) { return e.first == elevation; });
        if (it == vertical_by_level.end()) return;  // a loaded level without its columns
        required.push_back({force, &it->second});
    }
    for (const Required& level : required) {
        double total_length = 0.0;
        for (const Column& c : *level.columns) total_length += c.length;
        for (const Column& c : *level.columns) {
            logic::Load fields;
            fields.w_kNpm = level.force / total_length;
            fields.axis_dir = direction;
            fields.category = "Wind";
            gen.member_load(c.member_id, fields);
        }
    }
}

// Joint id → the top-chord member row through it (the later member wins).
std::map<std::int64_t, draw::MemberRow> top_chord_members(const draw::DrawingStore& dg) {
    std::vector<std::pair<std::pair<double, double>, std::int64_t>> node_at;
    for (const draw::NodeRow& n : dg.nodes) {
        const std::pair<double, double> key{round6(n.x), round6(n.y)};
        auto it = std::find_if(node_at.begin(), node_at.end(), [&](const auto& e) { return e.first == key; });
        if (it != node_at.end()) {
            it->second = n.id;
        } else {
            node_at.emplace_back(key, n.id);
        }
    }
    auto joint_at = [&](double x, double y) -> std::optional<std::int64_t> {
        const std::pair<double, double> key{round6(x), round6(y)};
        for (const auto& [point, id] : node_at) {
            if (point == key) return id;
        }
        return std::nullopt;
    };
    std::map<std::int64_t, draw::MemberRow> out;
    for (const draw::MemberRow& m : dg.members) {
        auto role = dg.member_roles.find(m.id);
        const std::string word = role == dg.member_roles.end() ? std::string() : ascii_lower(role->second);
        if (word != "top_chord" && word != "top" && word != "chord") continue;
        if (auto j = joint_at(m.x0, m.y0)) out[*j] = m;
        if (auto j = joint_at(m.x1, m.y1)) out[*j] = m;
    }
    return out;
}

void distribute_to_joints(Generator& gen, const Value& levels, const std::map<std::int64_t, draw::MemberRow>& chords,
                          const std::string& case_name, const std::string& direction) {
    const std::string category = case_name == "seismic" ? "Seismic" : "Wind";
    for (const Value& row : levels.as_list()) {
        double force = 0.0;
        if (const Value* f = row.find("frame_force_kN")) {
            force = real_of(*f, "frame_force_kN");
        } else if (const Value* g = row.find("floor_force_kN")) {
            force = real_of(*g, "floor_force_kN");
        }
        std::vector<std::int64_t> joints;
        for (const Value& id : list_or_empty(row, "node_ids")) {
            if (id.is_int()) {
                joints.push_back(id.as_int());
            } else if (auto whole = id_of(id)) {
                joints.push_back(*whole);
            } else {
                throw core::ValueError("invalid joint id in node_ids: " + id.repr());
            }
        }
        if (!chords.empty()) {
            std::vector<std::int64_t> on_chord;
            for (std::int64_t j : joints) {
                if (chords.contains(j)) on_chord.push_back(j);
            }
            if (!on_chord.empty()) joints = std::move(on_chord);
        }
        if (joints.empty() || !(force > 0.0)) continue;
        const double share = force / static_cast<double>(joints.size());
        for (std::int64_t j : joints) {
            logic::Load fields;
            fields.P_kN = share;
            fields.category = category;
            if (auto chord = chords.find(j); chord != chords.end()) {
                fields.angle_global_deg = top_chord_load_angle(chord->second, direction);
            } else {
                fields.axis_dir = direction;
            }
            gen.node_load(j, fields);
        }
    }
}

}  // namespace

// ---- structure type and levels ------------------------------------------------------------

std::string lateral_structure_type(const draw::DrawingStore* state) {
    const draw::DrawingStore& dg = drawing_or_empty(state);
    for (const auto& [id, role] : dg.member_roles) {
        const std::string word = ascii_lower(role);
        if (word == "web" || word == "bottom" || word == "chord" || word == "top") return "truss";
    }
    bool vertical = false, horizontal = false;
    for (const draw::MemberRow& m : dg.members) {
        if (!vertical && std::abs(m.x1 - m.x0) <= 1e-6) vertical = true;
        if (!horizontal && std::abs(m.y1 - m.y0) <= 1e-6) horizontal = true;
    }
    return vertical && horizontal ? "frame" : "unknown";
}

ToolStates lateral_tool_states(std::string_view structure_type) {
    return {structure_type == "frame", structure_type == "frame" || structure_type == "truss"};
}

std::vector<DrawnLevel> lateral_level_rows(const JointMap& nodes) {
    if (nodes.empty()) throw core::ValueError(std::string(NO_JOINTS));
    double base = nodes.begin()->second.second;
    for (const auto& [id, xy] : nodes) base = std::min(base, xy.second);

    std::vector<DrawnLevel> groups;
    for (const auto& [id, xy] : nodes) {
        const double elevation = round6(xy.second - base);
        if (!(elevation > 1e-6)) continue;
        auto it =
            std::find_if(groups.begin(), groups.end(), [&](const DrawnLevel& g) { return g.elevation_m == elevation; });
        if (it == groups.end()) {
            groups.push_back({{}, elevation, {}});
            it = std::prev(groups.end());
        }
        it->node_ids.push_back(id);
    }
    if (groups.empty()) throw core::ValueError(std::string(NO_LEVELS));
    std::stable_sort(groups.begin(), groups.end(),
                     [](const DrawnLevel& a, const DrawnLevel& b) { return a.elevation_m < b.elevation_m; });
    for (std::size_t i = 0; i < groups.size(); ++i) {
        groups[i].name =
            i + 1 == groups.size() ? "Roof" : "Level " + core::num::integer(static_cast<std::int64_t>(i + 1));
    }
    return groups;
}

Value drawn_level_record(const DrawnLevel& level) {
    Value ids = Value::List{};
    for (std::int64_t id : level.node_ids) ids.push_back(id);
    Value row = Value::Map{};
    row["name"] = level.name;
    row["elevation_m"] = level.elevation_m;
    row["node_ids"] = std::move(ids);
    return row;
}

// ---- removing and generating ------------------------------------------------------------

void clear_lateral_case_loads(const std::optional<Value>& cases, const std::string& case_name) {
    if (!cases || !cases->is_map()) return;
    const Value* stored = cases->find(case_name);
    if (!stored || !stored->is_map()) return;
    // Copies: deleting loads must not depend on the record staying put.
    const Value::List definition_ids = list_or_empty(*stored, "definition_ids");
    const Value::List load_ids = list_or_empty(*stored, "load_ids");
    for (const Value& v : definition_ids) {
        if (auto id = id_of(v)) logic::delete_load_definition(*id);
    }
    for (const Value& v : load_ids) {
        if (auto id = id_of(v)) logic::delete_load(*id);
    }
}

double top_chord_load_angle(const draw::MemberRow& member, std::string_view direction) {
    const double dx = member.x1 - member.x0, dy = member.y1 - member.y0;
    double length = std::sqrt(dx * dx + dy * dy);
    if (length == 0.0) length = 1.0;
    if (std::abs(dy) <= 1e-6 * length) return direction == "left" ? 180.0 : 0.0;
    double nx = -dy / length, ny = dx / length;
    if ((direction == "right" && nx < 0.0) || (direction == "left" && nx > 0.0)) {
        nx = -nx;
        ny = -ny;
    }
    return core::num::floor_mod(core::degrees(std::atan2(-ny, nx)), 360.0);
}

std::vector<std::int64_t> replace_lateral_case_loads(std::optional<Value>& cases, const CaseContext& context,
                                                     const std::string& case_name, Value& calculation,
                                                     const std::string& direction, const std::string& application) {
    clear_lateral_case_loads(cases, case_name);

    // The case is stored before the first load is made, and every id goes
    // into it as the load is made.
    Value record = calculation;
    record["load_ids"] = Value::List{};
    record["definition_ids"] = Value::List{};
    record["applied"] = false;
    record["direction"] = direction;
    record["application"] = application;
    if (!cases || !cases->is_map()) cases = Value(Value::Map{});
    (*cases)[case_name] = std::move(record);

    Generator gen(cases, case_name);
    const draw::DrawingStore& dg = drawing_or_empty(context.dg);
    const std::string kind = lateral_structure_type(&dg);
    const Value levels = calculation.get("levels");  // a copy: `calculation` may be a stored case
    if (case_name == "wind" && kind == "frame" && application == "columns") {
        distribute_to_columns(gen, dg, levels, context, direction);
    }
    if (gen.created.empty()) {
        const bool top_chord = case_name == "wind" && kind == "truss" && application == "top_chord_joints";
        distribute_to_joints(gen, levels, top_chord ? top_chord_members(dg) : std::map<std::int64_t, draw::MemberRow>{},
                             case_name, direction);
    }

    calculation = cases->get(case_name);
    if (context.redraw) context.redraw();
    return gen.created;
}

}  // namespace app::lateral
