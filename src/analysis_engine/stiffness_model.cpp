#include "analysis_engine/stiffness_model.hpp"

#include <cmath>
#include <optional>

#include "analysis_engine/records.hpp"
#include "core/plain_record.hpp"
#include "utils/angles.hpp"

namespace analysis_engine {

namespace pr = core::plain_record;
using core::Value;

namespace {

std::optional<XY> stiffness_direction(const Value& load) {
    if (const Value* angle = pr::field(load, "angle_global_deg"); angle && !angle->is_null()) {
        return utils::angles::screen_angle_components(pr::to_real(*angle));
    }
    const Value* dir = pr::field(load, "axis_dir");
    const std::string word = dir ? lower(pr::to_text(*dir)) : "down";
    if (word == "down") return XY{0.0, -1.0};
    if (word == "up") return XY{0.0, 1.0};
    if (word == "left") return XY{-1.0, 0.0};
    if (word == "right") return XY{1.0, 0.0};
    return std::nullopt;
}

std::string kind_name(const std::string& typ) {
    if (typ == "point") return "Point load";
    if (typ == "moment") return "Moment load";
    if (typ == "triangle") return "Triangular load";
    if (typ == "trapezoid") return "Trapezoidal load";
    if (typ == "parabola") return "Parabolic load";
    return "Load";
}

bool release_flag(const Value& record, const char* key, const char* older) {
    if (!record.is_map()) return false;
    if (const Value* v = pr::field(record, key)) return pr::to_bool(*v);
    if (const Value* v = pr::field(record, older)) return pr::to_bool(*v);
    return false;
}

}  // namespace

std::pair<Value, std::vector<std::string>> build_direct_stiffness_model(
    const Value& model, const std::map<std::int64_t, logic::MemberProperties>& properties) {
    std::vector<std::string> messages;
    const Nodes nodes = read_nodes(model.get("nodes"));
    const Value* releases_value = pr::field(model, "member_releases");
    const Value releases = (releases_value && pr::to_bool(*releases_value)) ? *releases_value : Value(Value::Map{});

    Value::List member_rows;
    std::map<std::int64_t, std::pair<std::int64_t, std::int64_t>> ends;
    for (const Value& row : pr::list_or_empty(model, "members")) {
        const std::int64_t id = pr::to_int(row.at(0));
        const std::int64_t i = pr::to_int(row.at(1));
        const std::int64_t j = pr::to_int(row.at(2));
        ends[id] = {i, j};
        const std::string name = "Member " + core::plain_record::id_key(id);
        const auto it = properties.find(id);
        if (it == properties.end() || !it->second.material || !it->second.section) {
            messages.push_back(name + " needs both material and section for direct stiffness.");
            continue;
        }
        const double E = it->second.material->E_MPa * 1000000.0;
        const double A = it->second.section->A_mm2 * 0.000001;
        const double I = it->second.section->Ixx_mm4 * 1e-12;
        if (!std::isfinite(E) || !std::isfinite(A) || !std::isfinite(I)) {
            messages.push_back(name + " has invalid stiffness properties.");
            continue;
        }
        if (E <= 0.0 || A <= 0.0 || I <= 0.0) {
            messages.push_back(name + " needs positive E, area, and Ixx.");
            continue;
        }
        const Value* release = pr::field(releases, pr::id_key(id));
        const Value rec = release ? *release : Value(Value::Map{});
        member_rows.push_back(Value::Map{{"id", id},
                                         {"i", i},
                                         {"j", j},
                                         {"E", E},
                                         {"A", A},
                                         {"I", I},
                                         {"release_i", release_flag(rec, "i", "start")},
                                         {"release_j", release_flag(rec, "j", "end")}});
    }
    Value::List node_rows;
    for (std::int64_t id : nodes.order) {
        node_rows.push_back(Value::Map{{"id", id}, {"x", nodes.at(id).first}, {"y", nodes.at(id).second}});
    }
    Value::List support_rows;
    for (const Value& s : pr::list_or_empty(model, "supports")) {
        support_rows.push_back(Value::Map{{"node", s.at(0)}, {"type", s.at(1)}, {"angle_deg", pr::to_real(s.at(2))}});
    }
    Value::List nodal_loads;
    Value::List member_loads;
    for (const Value& load : pr::list_or_empty(model, "loads")) {
        const Value* type_value = pr::field(load, "type");
        const Value* scope_value = pr::field(load, "scope");
        const std::string typ = type_value ? lower(pr::to_text(*type_value)) : "";
        const std::string scope = scope_value ? lower(pr::to_text(*scope_value)) : "";
        const auto direction = stiffness_direction(load);
        const Value node_id = pr::value(load, "node_id");
        const Value member_id = pr::value(load, "member_id");
        if (typ == "moment" && scope == "node" && !node_id.is_null()) {
            nodal_loads.push_back(Value::Map{{"node", pr::to_int(node_id)}, {"mz", moment_ccw(load) * 1000.0}});
            continue;
        }
        if (typ == "point" && scope == "node" && !node_id.is_null() && direction) {
            const double P = number_or_zero(pr::value(load, "P_kN")) * 1000.0;
            nodal_loads.push_back(
                Value::Map{{"node", pr::to_int(node_id)}, {"fx", P * direction->first}, {"fy", P * direction->second}});
            continue;
        }
        if (typ == "udl" && scope == "member" && !member_id.is_null() && ends.count(pr::to_int(member_id)) &&
            direction) {
            const std::int64_t member = pr::to_int(member_id);
            const auto [i, j] = ends.at(member);
            const XY& a = nodes.at(i);
            const XY& b = nodes.at(j);
            const double length = std::hypot(b.first - a.first, b.second - a.second);
            const Value start_value = pr::value(load, "start");
            const Value end_value = pr::value(load, "end");
            const double start = start_value.is_null() ? 0.0 : pr::to_real(start_value);
            const double end = end_value.is_null() ? length : pr::to_real(end_value);
            if (length <= EPS || std::abs(start) > EPS || std::abs(end - length) > EPS) {
                messages.push_back("Load " + pr::to_text(pr::value(load, "id", "?")) +
                                   " is a partial UDL; direct stiffness currently requires a full member span.");
                continue;
            }
            const double c = (b.first - a.first) / length;
            const double s = (b.second - a.second) / length;
            const double w = number_or_zero(pr::value(load, "w_kNpm")) * 1000.0;
            member_loads.push_back(
                Value::Map{{"member", member}, {"qy", w * (direction->first * (-s) + direction->second * c)}});
            continue;
        }
        const Value definition = pr::value(load, "definition_id");
        const std::string visible = pr::to_bool(definition) ? pr::to_text(definition)
                                                            : pr::to_text(pr::value(load, "id", "?"));
        std::string target = "the model";
        if (!member_id.is_null()) {
            target = "M" + core::plain_record::id_key(pr::to_int(member_id));
        } else if (!node_id.is_null()) {
            target = "N" + core::plain_record::id_key(pr::to_int(node_id));
        }
        messages.push_back(kind_name(typ) + " " + visible + " on " + target +
                           " is not supported by the matrix-stiffness method yet; choose the available classical "
                           "method for this model.");
    }
    return {Value::Map{{"nodes", std::move(node_rows)},
                       {"members", std::move(member_rows)},
                       {"supports", std::move(support_rows)},
                       {"nodal_loads", std::move(nodal_loads)},
                       {"member_loads", std::move(member_loads)}},
            std::move(messages)};
}

}  // namespace analysis_engine
