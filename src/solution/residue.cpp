#include "solution/residue.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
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
                                     const solver::result::Displacements& disp,
                                     const solver::result::FieldsMap& fields) {
    for (const auto& [node, d] : disp) {
        const double t = std::max(std::fabs(d.ux), std::fabs(d.uy));
        const double r = std::fabs(d.rz);
        own_.insert_or_assign(node, std::array<double, 2>{std::isfinite(t) ? t : 0.0, std::isfinite(r) ? r : 0.0});
    }
    const auto own = [](const std::optional<double>& v) { return v.has_value() && *v != 0.0 ? std::fabs(*v) : 1.0; };
    const auto finite = [](double v) { return std::isfinite(v) ? v : 0.0; };
    for (const auto& m : model.members()) {
        if (m.i() == m.j()) continue;
        neighbours_[m.i()].push_back(m.j());
        neighbours_[m.j()].push_back(m.i());
        const auto g = model.geometry(m);
        if (!(g.L > 0.0)) continue;
        const double E = own(m.E());
        const double EI = m.axial_only() ? 0.0 : E * own(m.I());
        const double axial = finite(E * own(m.A()) / g.L);
        // Across the member: fixed at both ends, pinned at one, or a link.
        const int released = (m.release_i() ? 1 : 0) + (m.release_j() ? 1 : 0);
        const double across = finite(released == 2 ? 0.0 : (released == 1 ? 3.0 : 12.0) * EI / (g.L * g.L * g.L));
        const double turn = finite((released == 0 ? 4.0 : 3.0) * EI / g.L);
        for (const bool at_i : {true, false}) {
            AtJoint& at = at_[at_i ? m.i() : m.j()];
            at.kx += axial * g.c * g.c + across * g.s * g.s;
            at.ky += axial * g.s * g.s + across * g.c * g.c;
            if (at_i ? m.release_i() : m.release_j()) {
                end_stiffness_.insert_or_assign(std::pair{m.id(), at_i ? m.i() : m.j()}, turn);
            } else {
                at.kr += turn;
            }
        }
        const auto found = fields.find(m.id());
        if (found == fields.end()) continue;
        const auto& f = found->second;
        const double force = std::max(finite(f.N.max_abs()), finite(f.V.max_abs()));
        const double moment = finite(f.M.max_abs());
        for (const int joint : {m.i(), m.j()}) {
            AtJoint& at = at_[joint];
            at.force = std::max(at.force, force);
            at.moment = std::max(at.moment, moment);
            at.fields = true;
        }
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

bool DisplacementSizes::holds_nothing(int node, double stiffness, double value, bool rotation) const {
    const auto at = at_.find(node);
    if (at == at_.end() || !at->second.fields) return false;
    return stiffness * std::fabs(value) <= numbers::BESIDE * (rotation ? at->second.moment : at->second.force);
}

double DisplacementSizes::along(int node, double value, double cx, double cy) const {
    if (beside(value, translation_about(node)) != 0.0) return value;
    const auto at = at_.find(node);
    const double stiffness = at == at_.end() ? 0.0 : at->second.kx * cx * cx + at->second.ky * cy * cy;
    return holds_nothing(node, stiffness, value, false) ? 0.0 : value;
}

double DisplacementSizes::ux(int node, double value) const { return along(node, value, 1.0, 0.0); }
double DisplacementSizes::uy(int node, double value) const { return along(node, value, 0.0, 1.0); }

double DisplacementSizes::rz(int node, double value) const {
    if (beside(value, rotation_about(node)) != 0.0) return value;
    const auto at = at_.find(node);
    return holds_nothing(node, at == at_.end() ? 0.0 : at->second.kr, value, true) ? 0.0 : value;
}

double DisplacementSizes::end_rotation(int member, int node, double value) const {
    if (beside(value, rotation_about(node)) != 0.0) return value;
    // An end that is not released turns with its joint.
    const auto k = end_stiffness_.find(std::pair{member, node});
    const auto at = at_.find(node);
    const double stiffness = k != end_stiffness_.end() ? k->second : (at == at_.end() ? 0.0 : at->second.kr);
    return holds_nothing(node, stiffness, value, true) ? 0.0 : value;
}

solver::result::JointDisplacement DisplacementSizes::clean(int node, solver::result::JointDisplacement d) const {
    d.ux = ux(node, d.ux);
    d.uy = uy(node, d.uy);
    d.rz = rz(node, d.rz);
    return d;
}

bool same_size(double a, double b) {
    const double x = std::fabs(a), y = std::fabs(b);
    return beside(x - y, std::max(x, y)) == 0.0;
}

}  // namespace solution::residue
