#include "solution/residue.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/errors.hpp"
#include "solution/numbers.hpp"

namespace solution::residue {

double beside(double value, double size) { return numbers::clean_beside(value, size); }

Field field_named(std::string_view quantity) {
    if (quantity == "N") return Field::N;
    if (quantity == "V") return Field::V;
    if (quantity == "M") return Field::M;
    throw core::KeyError("no member field named '" + std::string(quantity) + "'");
}

FieldSizes::FieldSizes(const model::structure::StructuralModel& model, const solver::result::FieldsMap& fields) {
    for (const auto& m : model.members()) {
        ends_.insert_or_assign(m.id(), std::pair{m.i(), m.j()});
        const auto found = fields.find(m.id());
        if (found == fields.end()) continue;
        const auto& f = found->second;
        const std::array<double, 3> own{f.N.max_abs(), f.V.max_abs(), f.M.max_abs()};
        for (const int joint : {m.i(), m.j()}) {
            std::array<double, 3>& at = at_joint_[joint];
            for (std::size_t k = 0; k < own.size(); ++k) at[k] = std::max(at[k], std::isfinite(own[k]) ? own[k] : 0.0);
        }
    }
}

double FieldSizes::about(int member, Field field) const {
    const auto ends = ends_.find(member);
    if (ends == ends_.end()) return 0.0;
    const auto k = static_cast<std::size_t>(field);
    double size = 0.0;
    for (const int joint : {ends->second.first, ends->second.second})
        if (const auto at = at_joint_.find(joint); at != at_joint_.end()) size = std::max(size, at->second[k]);
    return size;
}

double FieldSizes::clean(int member, Field field, double value) const {
    return beside(value, about(member, field));
}

DisplacementSizes::DisplacementSizes(const model::structure::StructuralModel& model,
                                     const solver::result::Displacements& disp) {
    for (const auto& [node, d] : disp) {
        const double t = std::max(std::fabs(d.ux), std::fabs(d.uy));
        const double r = std::fabs(d.rz);
        own_.insert_or_assign(node, std::array<double, 2>{std::isfinite(t) ? t : 0.0, std::isfinite(r) ? r : 0.0});
    }
    for (const auto& m : model.members()) {
        if (m.i() == m.j()) continue;
        neighbours_[m.i()].push_back(m.j());
        neighbours_[m.j()].push_back(m.i());
    }
}

double DisplacementSizes::about(int node, std::size_t k) const {
    const auto own = [&](int j) {
        const auto it = own_.find(j);
        return it == own_.end() ? 0.0 : it->second[k];
    };
    double size = own(node);
    if (const auto it = neighbours_.find(node); it != neighbours_.end())
        for (const int j : it->second) size = std::max(size, own(j));
    return size;
}

double DisplacementSizes::translation_about(int node) const { return about(node, 0); }
double DisplacementSizes::rotation_about(int node) const { return about(node, 1); }

solver::result::JointDisplacement DisplacementSizes::clean(int node, solver::result::JointDisplacement d) const {
    const double t = translation_about(node);
    d.ux = beside(d.ux, t);
    d.uy = beside(d.uy, t);
    d.rz = beside(d.rz, rotation_about(node));
    return d;
}

bool same_size(double a, double b) {
    const double x = std::fabs(a), y = std::fabs(b);
    return beside(x - y, std::max(x, y)) == 0.0;
}

}  // namespace solution::residue
