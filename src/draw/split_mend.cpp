#include "draw/split_mend.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>

#include "core/numtext.hpp"
#include "logic/stores.hpp"

namespace draw {

namespace {

// The definition's register of targets ("M4", "N2"), rebuilt from its
// placements in store order.
void rebuild_targets(std::int64_t definition_id) {
    auto& loads = logic::stores().loads;
    auto it = loads.find(definition_id);
    if (it == loads.end()) return;
    std::vector<std::string> targets;
    for (const auto& [id, load] : loads) {
        if (load->definition_id != definition_id) continue;
        std::string t;
        if (load->scope == "member" && load->member_id) t = "M" + core::num::integer(*load->member_id);
        else if (load->scope == "node" && load->node_id) t = "N" + core::num::integer(*load->node_id);
        if (!t.empty() && std::find(targets.begin(), targets.end(), t) == targets.end()) targets.push_back(t);
    }
    it->second->applied_targets = std::move(targets);
}

}  // namespace

SplitMend SplitMend::apply(const SplitResult& split, double wx, double wy) {
    SplitMend mend;
    auto& s = logic::stores();
    mend.material_order_ = s.member_material.keys();
    mend.section_order_ = s.member_section.keys();
    std::set<std::int64_t> definitions;
    std::vector<logic::LoadPtr> added;
    for (std::size_t k = 0; k < split.removed.size() && k < split.created.size(); ++k) {
        const MemberRow& m = split.removed[k];
        const Id a = split.created[k][0], b = split.created[k][1];
        auto value = [](const core::OrderedMap<std::int64_t, std::int64_t>& map, std::int64_t id) {
            return map.contains(id) ? std::optional(map.at(id)) : std::nullopt;
        };
        mend.assignments_.push_back({m.id, value(s.member_material, m.id), value(s.member_section, m.id)});
        mend.pieces_.push_back(a);
        mend.pieces_.push_back(b);
        for (auto* map : {&s.member_material, &s.member_section}) {
            if (map->contains(m.id)) {
                const std::int64_t v = map->at(m.id);
                map->erase(m.id);
                map->insert_or_assign(a, v);
                map->insert_or_assign(b, v);
            }
        }
        // Positions are measured from the member's start joint; the start
        // piece keeps them, the end piece counts from the cut.
        const double cut = std::hypot(wx - m.x0, wy - m.y0);
        const double Lb = std::hypot(m.x1 - wx, m.y1 - wy);
        const double L = std::hypot(m.x1 - m.x0, m.y1 - m.y0);
        std::vector<logic::LoadPtr> on_member;
        for (const auto& [id, load] : s.loads) {
            if (load->scope == "member" && load->member_id == m.id) on_member.push_back(load);
        }
        for (const auto& load : on_member) {
            logic::Load before = *load;
            auto move_to = [&](Id target, double shift) {
                load->member_id = target;
                if (load->x) load->x = std::max(0.0, *load->x - shift);
                if (load->start) load->start = std::max(0.0, *load->start - shift);
                if (load->end) load->end = std::max(0.0, *load->end - shift);
            };
            const std::string type = load->type.value_or("");
            if (load->x || !(load->start || load->end || type == "udl" || type == "trapezoid" ||
                             type == "triangle" || type == "parabola")) {
                const double x = load->x.value_or(0.0);
                if (x <= cut) {
                    move_to(a, 0.0);
                } else {
                    move_to(b, cut);
                }
            } else {
                const double st = load->start.value_or(0.0), en = load->end.value_or(L);
                if (en <= cut) {
                    load->start = st;
                    load->end = en;
                    move_to(a, 0.0);
                } else if (st >= cut) {
                    load->start = st;
                    load->end = std::min(en, cut + Lb);
                    move_to(b, cut);
                } else if (type == "udl" || type == "trapezoid") {
                    auto second = std::make_shared<logic::Load>(*load);
                    second->id = 0;
                    if (type == "trapezoid") {
                        const double w1 = load->w1_kNpm.value_or(0.0), w2 = load->w2_kNpm.value_or(0.0);
                        const double wc = w1 + (w2 - w1) * (cut - st) / (en - st);
                        load->w2_kNpm = wc;
                        second->w1_kNpm = wc;
                    }
                    load->start = st;
                    load->end = cut;
                    load->member_id = a;
                    second->member_id = b;
                    second->start = 0.0;
                    second->end = std::min(en - cut, Lb);
                    second->applied_targets.clear();
                    logic::save_load(second);
                    s.load_history.push_back(second->id);
                    mend.created_.push_back(second->id);
                } else {
                    mend.unsplit_.push_back(load->id);
                    continue;
                }
            }
            mend.changed_.emplace_back(load, std::move(before));
            if (load->definition_id) definitions.insert(*load->definition_id);
        }
    }
    for (auto def : definitions) {
        auto it = s.loads.find(def);
        if (it == s.loads.end()) continue;
        mend.definitions_.emplace_back(it->second, *it->second);
        rebuild_targets(def);
    }
    return mend;
}

void SplitMend::undo() const {
    auto& s = logic::stores();
    auto put_back = [this](core::OrderedMap<std::int64_t, std::int64_t>& map, auto field,
                           const std::vector<std::int64_t>& order) {
        for (auto id : pieces_) map.erase(id);
        for (const auto& a : assignments_) {
            if (a.*field) map.insert_or_assign(a.member, *(a.*field));
            else map.erase(a.member);
        }
        core::OrderedMap<std::int64_t, std::int64_t> ordered;
        for (auto id : order) {
            if (map.contains(id)) ordered.insert_or_assign(id, map.at(id));
        }
        for (const auto& [id, v] : map) {
            if (!ordered.contains(id)) ordered.insert_or_assign(id, v);
        }
        map.swap(ordered);
    };
    put_back(s.member_material, &Assignment::material, material_order_);
    put_back(s.member_section, &Assignment::section, section_order_);
    for (auto id : created_) {
        s.loads.erase(id);
        auto h = std::find(s.load_history.begin(), s.load_history.end(), id);
        if (h != s.load_history.end()) s.load_history.erase(h);
    }
    for (const auto& [ptr, former] : changed_) *ptr = former;
    for (const auto& [ptr, former] : definitions_) ptr->applied_targets = former.applied_targets;
}

}  // namespace draw
