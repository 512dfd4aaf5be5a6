#include "solver/truss_member_loads.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <set>

#include "core/errors.hpp"
#include "core/numtext.hpp"
#include "solver/loads.hpp"

namespace solver::truss_member_loads {

using model::structure::Member;
using model::structure::MemberLoad;
using model::structure::ModelChanges;
using model::structure::ModelPtr;
using model::structure::NodalLoad;
using model::structure::StructuralModel;
using result::AnalysisResult;
using result::EndForces;

namespace {

std::string id_text(int id) { return core::num::integer(id); }

EndForces negated(const std::array<double, 6>& f) {
    return EndForces{-f[0], -f[1], -f[2], -f[3], -f[4], -f[5]};
}

core::Value end_forces_value(const EndForces& e) {
    core::Value::Map m;
    for (const auto& [key, value] : e.as_map()) m.insert_or_assign(key, core::Value(value));
    return core::Value(std::move(m));
}

int parse_id(const std::string& key) {
    const auto v = core::num::parse_integer(key);
    if (!v) throw core::ValueError("invalid id key '" + key + "'");
    return static_cast<int>(*v);
}

std::vector<int> id_list(const core::Value& list) {
    std::vector<int> out;
    for (const core::Value& v : list.as_list()) out.push_back(static_cast<int>(v.as_int()));
    return out;
}

core::Value id_list_value(const std::vector<int>& ids) {
    core::Value::List out;
    for (int id : ids) out.emplace_back(id);
    return core::Value(std::move(out));
}

std::string joined(const std::vector<int>& ids, const MemberNamer& name_member) {
    std::string out;
    for (std::size_t k = 0; k < ids.size(); ++k) {
        if (k > 0) out += ", ";
        out += name_member ? name_member(ids[k]) : id_text(ids[k]);
    }
    return out;
}

}  // namespace

// ---------------------------------------------------------------------------

core::Value to_value(const TransferInfo& info) {
    core::Value::Map members;
    for (const auto& [id, t] : info.members) {
        core::Value::Map entry;
        core::Value::List f;
        for (double v : t.f) f.emplace_back(v);
        entry.insert_or_assign("f", core::Value(std::move(f)));
        entry.insert_or_assign("end_forces", end_forces_value(t.end_forces));
        core::Value::Map joints;
        for (const auto& [node, load] : t.joint_loads) {
            joints.insert_or_assign(id_text(node),
                                    core::Value(core::Value::List{load.first, load.second}));
        }
        entry.insert_or_assign("joint_loads", core::Value(std::move(joints)));
        entry.insert_or_assign("beam_column", core::Value(t.beam_column));
        entry.insert_or_assign("L", core::Value(t.L));
        members.insert_or_assign(id_text(id), core::Value(std::move(entry)));
    }
    core::Value::Map out;
    out.insert_or_assign("members", core::Value(std::move(members)));
    out.insert_or_assign("beam_columns", id_list_value(info.beam_columns));
    out.insert_or_assign("axial_only_loaded", id_list_value(info.axial_only_loaded));
    return core::Value(std::move(out));
}

TransferInfo from_value(const core::Value& record) {
    TransferInfo info;
    for (const auto& [key, entry] : record.get("members").as_map()) {
        MemberTransfer t;
        const core::Value& f = entry.get("f");
        if (f.size() != 6) throw core::ValueError("a condensed load vector has six entries");
        for (std::size_t k = 0; k < 6; ++k) t.f[k] = f.at(k).as_number();
        const core::Value& e = entry.get("end_forces");
        t.end_forces = EndForces{e.get("N_i").as_number(), e.get("V_i").as_number(),
                                 e.get("M_i").as_number(), e.get("N_j").as_number(),
                                 e.get("V_j").as_number(), e.get("M_j").as_number()};
        for (const auto& [node, load] : entry.get("joint_loads").as_map()) {
            if (load.size() != 2) throw core::ValueError("a joint load has two components");
            t.joint_loads.insert_or_assign(
                parse_id(node), std::make_pair(load.at(0).as_number(), load.at(1).as_number()));
        }
        t.beam_column = entry.get("beam_column").as_bool();
        t.L = entry.get("L").as_number();
        info.members.insert_or_assign(parse_id(key), std::move(t));
    }
    info.beam_columns = id_list(record.get("beam_columns"));
    info.axial_only_loaded = id_list(record.get("axial_only_loaded"));
    return info;
}

// ---------------------------------------------------------------------------

bool has_member_loads(const StructuralModel& model) { return !model.member_loads().empty(); }

ModelPtr pin_jointed(const StructuralModel& model) {
    std::vector<Member> members;
    members.reserve(model.members().size());
    for (const Member& m : model.members()) {
        if (m.role() == "truss") {
            members.push_back(m);
        } else {
            members.push_back(m.with([](Member::Fields& f) { f.role = "truss"; }));
        }
    }
    ModelChanges changes;
    changes.members = std::move(members);
    return model.replace(changes);
}

std::array<double, 6> condensed_load_vector(const StructuralModel& model, int member_id) {
    const Member& member = model.member(member_id);
    const double length = model.geometry(member).L;
    if (!(length > 0.0)) {
        // The simple-beam reactions divide by the length: a member whose ends
        // coincide (or whose joint is missing) has none.
        throw core::ZeroDivisionError("Member " + id_text(member_id) +
                                      " has zero length; its loads cannot be transferred to "
                                      "its joints.");
    }
    const loads::LocalLoads ll = loads::local_loads(model, member_id);
    const std::array<double, 6> f = loads::equivalent_nodal_loads(ll);
    const double shift = (f[2] + f[5]) / ll.L;
    return {f[0], f[1] - shift, 0.0, f[3], f[4] + shift, 0.0};
}

bool carries_bending(const StructuralModel& model, int member_id) {
    const loads::LocalLoads ll = loads::local_loads(model, member_id);
    if (!ll.couples.empty()) return true;
    for (const loads::PointLoad& p : ll.points) {
        if (std::abs(p.py) > TRANSVERSE_TOL) return true;
    }
    for (const auto& piece : ll.qy.pieces()) {
        for (double coefficient : piece.c()) {
            if (std::abs(coefficient) > TRANSVERSE_TOL) return true;
        }
    }
    return false;
}

std::pair<ModelPtr, TransferInfo> condense(const StructuralModel& model) {
    std::vector<NodalLoad> transferred;
    TransferInfo info;

    int next_id = 0;
    for (const NodalLoad& load : model.nodal_loads()) next_id = std::max(next_id, load.id());
    ++next_id;

    std::set<int> loaded;
    for (const MemberLoad& load : model.member_loads()) loaded.insert(load.member());

    for (int member_id : loaded) {
        const Member& member = model.member(member_id);
        const auto geo = model.geometry(member);
        const double c = geo.c;
        const double s = geo.s;

        const std::array<double, 6> f = condensed_load_vector(model, member_id);

        core::OrderedMap<int, std::pair<double, double>> joint_loads;
        joint_loads.insert_or_assign(member.i(),
                                     std::make_pair(c * f[0] - s * f[1], s * f[0] + c * f[1]));
        joint_loads.insert_or_assign(member.j(),
                                     std::make_pair(c * f[3] - s * f[4], s * f[3] + c * f[4]));

        for (const auto& [node, load] : joint_loads) {
            transferred.emplace_back(next_id, node, load.first, load.second, 0.0,
                                     "from member " + id_text(member_id));
            ++next_id;
        }

        const bool bending = carries_bending(model, member_id);

        MemberTransfer entry;
        entry.f = f;
        entry.end_forces = negated(f);
        entry.joint_loads = std::move(joint_loads);
        entry.beam_column = bending;
        entry.L = geo.L;
        info.members.insert_or_assign(member_id, std::move(entry));
        (bending ? info.beam_columns : info.axial_only_loaded).push_back(member_id);
    }

    std::vector<NodalLoad> nodal = model.nodal_loads();
    nodal.insert(nodal.end(), transferred.begin(), transferred.end());
    ModelChanges changes;
    changes.nodal_loads = std::move(nodal);
    changes.member_loads = std::vector<MemberLoad>{};
    return {model.replace(changes), std::move(info)};
}

// ---------------------------------------------------------------------------

void add_beam_action(AnalysisResult& result, const TransferInfo& info) {
    for (const auto& [member_id, entry] : info.members) {
        const auto found = result.end_forces.find(member_id);
        EndForces rec = found != result.end_forces.end() ? found->second : EndForces{};
        const EndForces& own = entry.end_forces;
        rec.N_i += own.N_i;
        rec.V_i += own.V_i;
        rec.M_i += own.M_i;
        rec.N_j += own.N_j;
        rec.V_j += own.V_j;
        rec.M_j += own.M_j;
        // A pin-ended member has no end moment.
        rec.M_i = 0.0;
        rec.M_j = 0.0;
        result.end_forces.insert_or_assign(member_id, rec);
        // The two ends differ when the member carries a load along its axis;
        // the tension at end i is reported then.
        const double axial = std::abs(rec.N_i + rec.N_j) > 1e-12 ? -rec.N_i : rec.N_j;
        result.axial.insert_or_assign(member_id, axial);
    }
}

std::vector<std::string> explanation(const TransferInfo& info, const MemberNamer& name_member) {
    std::vector<std::string> notes;
    if (!info.beam_columns.empty()) {
        const bool many = info.beam_columns.size() > 1;
        notes.push_back(std::string("Member") + (many ? "s" : "") + " " +
                        joined(info.beam_columns, name_member) + " carr" + (many ? "y" : "ies") +
                        " load between the joints and is analysed as a pin-ended beam-column: "
                        "the end moments are zero, but it keeps its bending stiffness and "
                        "develops shear and bending moment along its span. Its simple-beam end "
                        "reactions are transferred to the joints (static condensation of the "
                        "released end rotations).");
    }
    if (!info.axial_only_loaded.empty()) {
        notes.push_back("The load on member " + joined(info.axial_only_loaded, name_member) +
                        " acts along the member axis, so it causes axial force only (no "
                        "bending).");
    }
    notes.push_back(
        "All other members are axial-only truss members (no shear or bending). Joints remain "
        "pinned; no joint is made rigid.");
    return notes;
}

}  // namespace solver::truss_member_loads
