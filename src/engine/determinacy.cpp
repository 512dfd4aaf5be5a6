#include "engine/determinacy.hpp"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/numtext.hpp"

namespace engine::determinacy {

namespace ms = model::structure;

namespace {

// The ids of the joints that members use, each once, in joint order.
std::vector<int> used_ids(const ms::StructuralModel& model) {
    std::vector<int> out;
    std::unordered_set<int> seen;
    for (int id : model.used_node_ids())
        if (seen.insert(id).second) out.push_back(id);
    return out;
}

std::string num(int v) { return core::num::integer(v); }

}  // namespace

int release_count(const ms::StructuralModel& model) {
    std::unordered_set<int> fixed_nodes;
    for (const auto& s : model.supports()) {
        const auto comps = s.components();
        if (std::find(comps.begin(), comps.end(), "Mz") != comps.end())
            fixed_nodes.insert(s.node());
    }

    // Member ends and released ones at every joint, in one pass.
    std::unordered_map<int, std::pair<int, int>> ends;  // joint -> (ends, released)
    for (const auto& m : model.members()) {
        const bool truss = m.role() == "truss";
        auto& at_i = ends[m.i()];
        ++at_i.first;
        if (truss || m.release_i()) ++at_i.second;
        auto& at_j = ends[m.j()];
        ++at_j.first;
        if (truss || m.release_j()) ++at_j.second;
    }
    int h = 0;
    for (int nid : used_ids(model)) {
        const auto it = ends.find(nid);
        const int c = it == ends.end() ? 0 : it->second.first;   // member ends at the joint
        const int k = it == ends.end() ? 0 : it->second.second;  // released ones among them
        if (fixed_nodes.contains(nid))
            h += k;
        else
            h += std::min(k, std::max(c - 1, 0));
    }
    return h;
}

types::Determinacy determinacy(const ms::StructuralModel& model,
                               std::string_view structure_type) {
    const std::vector<int> used_list = used_ids(model);
    const std::unordered_set<int> used(used_list.begin(), used_list.end());
    const bool truss = structure_type == "truss";

    int r = 0;
    for (const auto& s : model.supports()) {
        if (!used.contains(s.node())) continue;
        for (const auto& c : s.components())
            if (!truss || c != "Mz") ++r;
    }
    const int m = static_cast<int>(model.members().size());
    const int j = static_cast<int>(used_list.size());
    const int external = std::max(0, r - 3);

    if (truss) {
        const int degree = m + r - 2 * j;
        std::string formula = "m + r \u2212 2j = " + num(m) + " + " + num(r) + " \u2212 2(" +
                              num(j) + ") = " + num(degree);
        return types::Determinacy(r, m, j, 0, degree, external, m - (2 * j - 3),
                                  std::move(formula));
    }
    const int h = release_count(model);
    const int degree = r + 3 * m - 3 * j - h;
    std::string formula = "r + 3m \u2212 3j \u2212 h = " + num(r) + " + 3(" + num(m) +
                          ") \u2212 3(" + num(j) + ") \u2212 " + num(h) + " = " + num(degree);
    return types::Determinacy(r, m, j, h, degree, external, degree - external,
                              std::move(formula));
}

}  // namespace engine::determinacy
