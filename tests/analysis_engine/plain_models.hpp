// Plain models for the equilibrium analysis tests, written the way the
// drawing conversion writes them: joints under decimal-text keys, members and
// supports as triples, loads as stored load records (unset fields null).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/plain_record.hpp"
#include "core/value.hpp"
#include "logic/records.hpp"
#include "logic/session.hpp"

namespace plain_models {

using core::Value;

struct Joint {
    std::int64_t id;
    double x;
    double y;
};

inline Value plain_model(const std::vector<Joint>& joints, const std::vector<std::array<std::int64_t, 3>>& members,
                   const std::vector<std::tuple<std::int64_t, std::string, double>>& supports,
                   const std::vector<logic::Load>& loads = {}) {
    Value::Map nodes;
    for (const Joint& j : joints) nodes.insert_or_assign(core::plain_record::id_key(j.id), Value::List{j.x, j.y});
    Value::List m;
    for (const auto& row : members) m.push_back(Value::List{row[0], row[1], row[2]});
    Value::List s;
    for (const auto& [node, kind, angle] : supports) s.push_back(Value::List{node, kind, angle});
    Value::List l;
    for (const logic::Load& load : loads) l.push_back(logic::load_to_record(load));
    return Value::Map{{"nodes", std::move(nodes)}, {"members", std::move(m)}, {"supports", std::move(s)},
                      {"loads", std::move(l)},     {"member_releases", Value::Map{}}, {"cable", Value()}};
}

inline logic::Load node_point(std::int64_t id, std::int64_t node, double P, std::string dir = "down") {
    logic::Load l(id, "point", "node");
    l.node_id = node;
    l.P_kN = P;
    l.axis_dir = std::move(dir);
    return l;
}

inline logic::Load member_point(std::int64_t id, std::int64_t member, std::optional<double> x, double P,
                                std::string dir = "down") {
    logic::Load l(id, "point", "member");
    l.member_id = member;
    l.x = x;
    l.P_kN = P;
    l.axis_dir = std::move(dir);
    return l;
}

inline logic::Load member_udl(std::int64_t id, std::int64_t member, double w, std::optional<double> start,
                              std::optional<double> end, std::string dir = "down") {
    logic::Load l(id, "udl", "member");
    l.member_id = member;
    l.w_kNpm = w;
    l.start = start;
    l.end = end;
    l.axis_dir = std::move(dir);
    return l;
}

inline logic::Load couple(std::int64_t id, std::string scope, std::int64_t target, double M_cw,
                          std::optional<double> x = std::nullopt) {
    logic::Load l(id, "moment", scope);
    if (scope == "node") {
        l.node_id = target;
    } else {
        l.member_id = target;
    }
    l.M_kNm = M_cw;
    l.x = x;
    return l;
}

}  // namespace plain_models
