#include "analysis_engine/scene_model.hpp"

#include "core/plain_record.hpp"
#include "logic/session.hpp"

namespace analysis_engine {

using core::Value;
using core::plain_record::id_key;

Value scene_model(const model::from_canvas::AnalysisDict& dict) {
    Value::Map nodes;
    for (const auto& [id, p] : dict.nodes) nodes.insert_or_assign(id_key(id), Value::List{p.first, p.second});
    Value::List members;
    for (const auto& m : dict.members) members.push_back(Value::List{m[0], m[1], m[2]});
    Value::List supports;
    for (const auto& s : dict.supports) supports.push_back(Value::List{s.node, s.type, s.angle.value_or(90.0)});
    Value::List loads;
    for (const auto& l : dict.loads) {
        if (l) loads.push_back(logic::load_to_record(*l));
    }
    Value::Map releases;
    for (const auto& [id, rec] : dict.member_releases) releases.insert_or_assign(id_key(id), rec);
    return Value::Map{{"nodes", std::move(nodes)},         {"members", std::move(members)},
                      {"supports", std::move(supports)},   {"loads", std::move(loads)},
                      {"member_releases", std::move(releases)}, {"cable", dict.cable}};
}

}  // namespace analysis_engine
