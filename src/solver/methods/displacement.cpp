#include "solver/methods/displacement.hpp"

#include <cmath>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "core/cancel.hpp"
#include "core/errors.hpp"
#include "core/numtext.hpp"
#include "post/polynomial.hpp"
#include "solver/loads.hpp"

namespace solver::methods::displacement {

using model::structure::Member;
using model::structure::StructuralModel;
using model::structure::Support;
using post::polynomial::Poly;

// ---------------------------------------------------------------------------
// Helpers

double per_length(double numerator, double L) {
    if (L == 0.0) throw core::ZeroDivisionError("float division by zero");
    return numerator / L;
}

double psi_of(const SwayMode& mode, int id) { return mode.psi.get(id, 0.0); }

double MemberInfo::K() const { return per_length(EI, L); }

double DisplacementSetup::applied_at(int node) const { return applied.get(node, 0.0); }

double EI(const Member& m, const std::optional<deflection::RelativeRigidity>& relative) {
    return deflection::rigidity(m, relative);
}

// ---------------------------------------------------------------------------
// Setup

DisplacementSetup prepare(const ModelPtr& model, bool terminal_known,
                          bool rigid_terminal_releases) {
    DisplacementSetup setup;
    setup.model = model;
    auto [pruned, cantilevers] = kinematics::prune_cantilevers(model);
    setup.pruned = pruned;
    setup.cantilevers = std::move(cantilevers);
    const StructuralModel& pm = *setup.pruned;

    // Root actions of the cantilevers, carried inward along chains.
    for (const Cantilever& c : setup.cantilevers) {
        const Action tip_extra = setup.extra.get(c.tip, Action{0.0, 0.0, 0.0});
        const Action a =
            statics::cantilever_root_action(*model, c.member, c.root, c.tip, tip_extra);
        const Action before = setup.extra.get(c.root, Action{0.0, 0.0, 0.0});
        setup.extra.insert_or_assign(c.root,
                                     Action{before[0] + a[0], before[1] + a[1], before[2] + a[2]});
    }

    // Applied joint couples.
    for (const auto& load : pm.nodal_loads()) {
        setup.applied.insert_or_assign(load.node(),
                                       setup.applied.get(load.node(), 0.0) + load.mz());
    }
    for (const auto& [joint, action] : setup.extra) {
        setup.applied.insert_or_assign(joint, setup.applied.get(joint, 0.0) + action[2]);
    }

    // Joints whose rotation a support holds, and joint degrees.
    std::set<int> rot_restrained;
    for (const Support& s : pm.supports()) {
        for (const std::string& comp : s.components()) {
            if (comp == "Mz") rot_restrained.insert(s.node());
        }
    }
    std::unordered_map<int, int> degree;
    for (const Member& m : pm.members()) {
        ++degree[m.i()];
        ++degree[m.j()];
    }
    const auto terminal_free = [&](int joint) {
        return degree[joint] == 1 && !rot_restrained.contains(joint);
    };

    // Member records.  With sections but no material the members keep
    // their ratio of I.
    const std::optional<deflection::RelativeRigidity> relative = deflection::relative_rigidity(*model);
    for (const Member& m : pm.members()) {
        MemberInfo info;
        info.id = m.id();
        info.i = m.i();
        info.j = m.j();
        info.L = pm.geometry(m).L;
        info.EI = EI(m, relative);
        std::array<double, 6> f{0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
        if (!pm.loads_on(m.id()).empty()) {
            f = loads::equivalent_nodal_loads(loads::local_loads(pm, m.id()));
        }
        const bool truss = m.role() == "truss";
        bool rel_i = m.release_i() || truss;
        bool rel_j = m.release_j() || truss;
        if (rigid_terminal_releases && !truss) {
            if (rel_i && terminal_free(m.i())) rel_i = false;
            if (rel_j && terminal_free(m.j())) rel_j = false;
        }
        info.fem_i = -f[2];
        info.fem_j = -f[5];
        info.zero_i = info.released_i = rel_i;
        info.zero_j = info.released_j = rel_j;
        if (terminal_known) {
            if (!info.zero_i && terminal_free(m.i()) && pm.support_at(m.i()).has_value()) {
                info.zero_i = true;
                info.known_i = setup.applied_at(m.i());
            }
            if (!info.zero_j && terminal_free(m.j()) && pm.support_at(m.j()).has_value()) {
                info.zero_j = true;
                info.known_j = setup.applied_at(m.j());
            }
        }
        setup.members.insert_or_assign(m.id(), info);
        core::cancel::check();
    }

    // Rotation unknowns: free joints with at least one end that is not a
    // zero-moment end.
    core::cancel::check();
    std::unordered_set<int> continuous;
    for (const auto& [id, info] : setup.members) {
        if (!info.zero_i) continuous.insert(info.i);
        if (!info.zero_j) continuous.insert(info.j);
    }
    for (int joint : pm.used_node_ids()) {
        if (rot_restrained.contains(joint)) continue;
        if (continuous.contains(joint)) setup.rot_nodes.push_back(joint);
    }

    core::cancel::check();
    setup.modes = kinematics::sway_modes(pm);
    setup.constant_EI = true;
    for (const Member& m : model->members()) {
        if (m.has_EI()) setup.constant_EI = false;
    }
    // The work reads the finished setup, so it comes last.  The loaded
    // members' local loads are found once for every mode.
    const WorkLoads loaded = work_loads(pm);
    for (const SwayMode& mode : setup.modes) {
        core::cancel::check();
        setup.work.push_back(mode_work(setup, mode, loaded));
    }
    return setup;
}

statics::DeterminateResult finalize(const DisplacementSetup& setup, const EndMoments& end_moments) {
    statics::StaticsOptions opts;
    opts.known_moments = end_moments;
    opts.check = false;
    return statics::solve_determinate(*setup.model, "frame", opts);
}

result::AnalysisResult solved(statics::DeterminateResult sol, core::Value record) {
    result::AnalysisResult out{true};
    out.reactions = std::move(sol.reactions);
    out.end_forces = std::move(sol.end_forces);
    out.axial = std::move(sol.axial);
    out.record = std::move(record);
    return out;
}

result::AnalysisResult refusal(std::string message) {
    return result::AnalysisResult{false, std::move(message)};
}

// ---------------------------------------------------------------------------
// Sway-mode virtual work

double mode_work(const DisplacementSetup& setup, const SwayMode& mode) {
    return mode_work(setup, mode, work_loads(*setup.pruned));
}

WorkLoads work_loads(const StructuralModel& pm) {
    WorkLoads out;
    for (const Member& m : pm.members()) {
        if (pm.loads_on(m.id()).empty()) continue;
        core::cancel::check();
        out.push_back(LoadedMember{&m, pm.geometry(m), loads::local_loads(pm, m.id())});
    }
    return out;
}

double mode_work(const DisplacementSetup& setup, const SwayMode& mode, const WorkLoads& loaded) {
    const StructuralModel& pm = *setup.pruned;
    const auto translation = [&mode](int joint) {
        return mode.translations.get(joint, std::pair<double, double>{0.0, 0.0});
    };

    double W = 0.0;
    for (const auto& load : pm.nodal_loads()) {
        const auto [ux, uy] = translation(load.node());
        W += load.fx() * ux + load.fy() * uy;
    }
    for (const auto& [joint, action] : setup.extra) {
        const auto [ux, uy] = translation(joint);
        W += action[0] * ux + action[1] * uy;
    }
    for (const LoadedMember& lm : loaded) {
        const Member& m = *lm.member;
        const auto& g = lm.geometry;
        const loads::LocalLoads& ll = lm.loads;
        const auto [ux, uy] = translation(m.i());
        const double ut = ux * g.c + uy * g.s;
        const double un = -ux * g.s + uy * g.c;
        const double psi = psi_of(mode, m.id());

        const auto& xb = ll.qx.breaks();
        const auto& xp = ll.qx.pieces();
        for (std::size_t k = 0; k < xp.size() && k + 1 < xb.size(); ++k) {
            const Poly Q = xp[k].integral();
            W += ut * (Q(xb[k + 1]) - Q(xb[k]));
        }
        const auto& yb = ll.qy.breaks();
        const auto& yp = ll.qy.pieces();
        const Poly line = Poly::of(un, psi);
        for (std::size_t k = 0; k < yp.size() && k + 1 < yb.size(); ++k) {
            const Poly P = (yp[k] * line).integral();
            W += P(yb[k + 1]) - P(yb[k]);
        }
        for (const loads::PointLoad& p : ll.points) W += p.px * ut + p.py * (un + psi * p.x);
        for (const loads::CoupleLoad& c : ll.couples) W += c.C * psi;
    }
    return W;
}

// ---------------------------------------------------------------------------
// Slope-deflection forms

double LinearForm::value(const std::vector<double>& x) const {
    double s = 0.0;
    for (const auto& [k, v] : coef) s += v * x.at(static_cast<std::size_t>(k));
    return constant + s;
}

void add(Coefficients& form, int key, double value) {
    if (std::abs(value) > 0.0) form.insert_or_assign(key, form.get(key, 0.0) + value);
}

MemberForms sd_moment_forms(const DisplacementSetup& setup, const MemberInfo& info,
                            const IndexMap& theta_index, const IndexMap& delta_index) {
    const double k2 = per_length(2.0 * info.EI, info.L);
    std::vector<double> psi;
    psi.reserve(setup.modes.size());
    for (const SwayMode& mode : setup.modes) psi.push_back(psi_of(mode, info.id));

    MemberForms out;
    out.i.constant = info.fem_i;
    out.j.constant = info.fem_j;
    const bool has_ti = theta_index.contains(info.i);
    const bool has_tj = theta_index.contains(info.j);
    const int ti = has_ti ? theta_index.at(info.i) : -1;
    const int tj = has_tj ? theta_index.at(info.j) : -1;

    if (!info.zero_i && !info.zero_j) {
        if (has_ti) {
            add(out.i.coef, ti, 2.0 * k2);
            add(out.j.coef, ti, k2);
        }
        if (has_tj) {
            add(out.i.coef, tj, k2);
            add(out.j.coef, tj, 2.0 * k2);
        }
        for (std::size_t d = 0; d < psi.size(); ++d) {
            const int index = delta_index.at(static_cast<int>(d));
            const double v = (-3.0 * k2) * psi[d];
            add(out.i.coef, index, v);
            add(out.j.coef, index, v);
        }
    } else if (!info.zero_i && info.zero_j) {
        const double k3 = per_length(3.0 * info.EI, info.L);
        out.i.constant = info.fem_i + (info.known_j - info.fem_j) / 2.0;
        out.j.constant = info.known_j;
        if (has_ti) add(out.i.coef, ti, k3);
        for (std::size_t d = 0; d < psi.size(); ++d) {
            const int index = delta_index.at(static_cast<int>(d));
            add(out.i.coef, index, (-k3) * psi[d]);
        }
    } else if (info.zero_i && !info.zero_j) {
        const double k3 = per_length(3.0 * info.EI, info.L);
        out.j.constant = info.fem_j + (info.known_i - info.fem_i) / 2.0;
        out.i.constant = info.known_i;
        if (has_tj) add(out.j.coef, tj, k3);
        for (std::size_t d = 0; d < psi.size(); ++d) {
            const int index = delta_index.at(static_cast<int>(d));
            add(out.j.coef, index, (-k3) * psi[d]);
        }
    } else {
        out.i.constant = info.known_i;
        out.j.constant = info.known_j;
    }
    return out;
}

// ---------------------------------------------------------------------------
// Record values

std::string id_key(int id) { return core::num::integer(id); }

int parse_id_key(const std::string& key) {
    const auto v = core::num::parse_integer(key);
    if (!v) throw core::ValueError("invalid id key '" + key + "'");
    return static_cast<int>(*v);
}

std::string end_key(const MemberEnd& end) { return id_key(end.first) + ":" + end.second; }

MemberEnd parse_end_key(const std::string& key) {
    const auto colon = key.rfind(':');
    if (colon == std::string::npos) throw core::ValueError("invalid member end key '" + key + "'");
    std::string end = key.substr(colon + 1);
    if (end != "i" && end != "j") throw core::ValueError("invalid member end key '" + key + "'");
    return {parse_id_key(key.substr(0, colon)), std::move(end)};
}

core::Value real_value(double v) { return core::Value(v + 0.0); }

core::Value reals_value(const std::vector<double>& v) {
    core::Value::List out;
    out.reserve(v.size());
    for (double x : v) out.push_back(real_value(x));
    return core::Value(std::move(out));
}

std::vector<double> reals_from_value(const core::Value& v) {
    std::vector<double> out;
    out.reserve(v.size());
    for (const core::Value& x : v.as_list()) out.push_back(x.as_number());
    return out;
}

core::Value matrix_value(const std::vector<std::vector<double>>& rows) {
    core::Value::List out;
    out.reserve(rows.size());
    for (const auto& row : rows) {
        core::cancel::check();  // a row of a large frame's equations each
        out.push_back(reals_value(row));
    }
    return core::Value(std::move(out));
}

std::vector<std::vector<double>> matrix_from_value(const core::Value& v) {
    std::vector<std::vector<double>> out;
    out.reserve(v.as_list().size());
    for (const core::Value& row : v.as_list()) {
        core::cancel::check();  // a row of a large frame's equations each
        out.push_back(reals_from_value(row));
    }
    return out;
}

core::Value ids_value(const std::vector<int>& ids) {
    core::Value::List out;
    out.reserve(ids.size());
    for (int id : ids) out.emplace_back(id);
    return core::Value(std::move(out));
}

std::vector<int> ids_from_value(const core::Value& v) {
    std::vector<int> out;
    out.reserve(v.as_list().size());
    for (const core::Value& x : v.as_list()) out.push_back(static_cast<int>(x.as_int()));
    return out;
}

core::Value end_map_value(const EndMap& m) {
    core::Value::Map out;
    out.reserve(m.size());
    std::size_t k = 0;
    for (const auto& [end, value] : m) {
        if (++k % 1024 == 0) core::cancel::check();
        out.insert_or_assign(end_key(end), real_value(value));
    }
    return core::Value(std::move(out));
}

EndMap end_map_from_value(const core::Value& v) {
    EndMap out;
    out.reserve(v.as_map().size());
    std::size_t k = 0;
    for (const auto& [key, value] : v.as_map()) {
        if (++k % 1024 == 0) core::cancel::check();
        out.insert_or_assign(parse_end_key(key), value.as_number());
    }
    return out;
}

core::Value id_reals_value(const core::OrderedMap<int, double>& m) {
    core::Value::Map out;
    out.reserve(m.size());
    std::size_t k = 0;
    for (const auto& [id, value] : m) {
        if (++k % 1024 == 0) core::cancel::check();
        out.insert_or_assign(id_key(id), real_value(value));
    }
    return core::Value(std::move(out));
}

core::OrderedMap<int, double> id_reals_from_value(const core::Value& v) {
    core::OrderedMap<int, double> out;
    out.reserve(v.as_map().size());
    for (const auto& [key, value] : v.as_map()) {
        out.insert_or_assign(parse_id_key(key), value.as_number());
    }
    return out;
}

core::Value index_map_value(const IndexMap& m) {
    core::Value::Map out;
    out.reserve(m.size());
    for (const auto& [id, index] : m) out.insert_or_assign(id_key(id), core::Value(index));
    return core::Value(std::move(out));
}

IndexMap index_map_from_value(const core::Value& v) {
    IndexMap out;
    out.reserve(v.as_map().size());
    for (const auto& [key, value] : v.as_map()) {
        out.insert_or_assign(parse_id_key(key), static_cast<int>(value.as_int()));
    }
    return out;
}

core::Value moments_value(const EndMoments& m) {
    core::Value::Map out;
    out.reserve(m.size());
    std::size_t k = 0;
    for (const auto& [id, pair] : m) {
        if (++k % 1024 == 0) core::cancel::check();
        out.insert_or_assign(id_key(id), core::Value(core::Value::List{real_value(pair.first),
                                                                       real_value(pair.second)}));
    }
    return core::Value(std::move(out));
}

namespace {

std::pair<double, double> pair_from_value(const core::Value& v) {
    if (v.size() != 2) throw core::ValueError("a pair has two entries");
    return {v.at(0).as_number(), v.at(1).as_number()};
}

core::Value form_value(const LinearForm& f) {
    core::Value::Map coef;
    coef.reserve(f.coef.size());
    for (const auto& [k, c] : f.coef) coef.insert_or_assign(id_key(k), real_value(c));
    return core::Value(core::Value::List{core::Value(std::move(coef)), real_value(f.constant)});
}

LinearForm form_from_value(const core::Value& v) {
    if (v.size() != 2) throw core::ValueError("a linear form has two entries");
    LinearForm f;
    f.coef = id_reals_from_value(v.at(0));
    f.constant = v.at(1).as_number();
    return f;
}

core::Value pair_value(double a, double b) {
    return core::Value(core::Value::List{real_value(a), real_value(b)});
}

}  // namespace

EndMoments moments_from_value(const core::Value& v) {
    EndMoments out;
    out.reserve(v.as_map().size());
    for (const auto& [key, value] : v.as_map()) {
        out.insert_or_assign(parse_id_key(key), pair_from_value(value));
    }
    return out;
}

core::Value forms_value(const MemberForms& f) {
    return core::Value(core::Value::List{form_value(f.i), form_value(f.j)});
}

MemberForms forms_from_value(const core::Value& v) {
    if (v.size() != 2) throw core::ValueError("member forms have two entries");
    return MemberForms{form_from_value(v.at(0)), form_from_value(v.at(1))};
}

void expect_method(const core::Value& record, std::string_view method) {
    if (record.get("method").as_text() != method) {
        throw core::ValueError("not a " + std::string(method) + " record");
    }
}

// ---------------------------------------------------------------------------
// Setup records

core::Value MemberInfo::to_value() const {
    core::Value::Map m;
    m.insert_or_assign("id", core::Value(id));
    m.insert_or_assign("i", core::Value(i));
    m.insert_or_assign("j", core::Value(j));
    m.insert_or_assign("L", real_value(L));
    m.insert_or_assign("EI", real_value(EI));
    m.insert_or_assign("fem_i", real_value(fem_i));
    m.insert_or_assign("fem_j", real_value(fem_j));
    m.insert_or_assign("zero_i", core::Value(zero_i));
    m.insert_or_assign("zero_j", core::Value(zero_j));
    m.insert_or_assign("known_i", real_value(known_i));
    m.insert_or_assign("known_j", real_value(known_j));
    m.insert_or_assign("released_i", core::Value(released_i));
    m.insert_or_assign("released_j", core::Value(released_j));
    return core::Value(std::move(m));
}

MemberInfo MemberInfo::from_value(const core::Value& v) {
    MemberInfo m;
    m.id = static_cast<int>(v.get("id").as_int());
    m.i = static_cast<int>(v.get("i").as_int());
    m.j = static_cast<int>(v.get("j").as_int());
    m.L = v.get("L").as_number();
    m.EI = v.get("EI").as_number();
    m.fem_i = v.get("fem_i").as_number();
    m.fem_j = v.get("fem_j").as_number();
    m.zero_i = v.get("zero_i").as_bool();
    m.zero_j = v.get("zero_j").as_bool();
    m.known_i = v.get("known_i").as_number();
    m.known_j = v.get("known_j").as_number();
    m.released_i = v.get("released_i").as_bool();
    m.released_j = v.get("released_j").as_bool();
    return m;
}

core::Value DisplacementSetup::to_value() const {
    core::Value::List cants;
    for (const Cantilever& c : cantilevers) {
        core::Value::Map m;
        m.insert_or_assign("member", core::Value(c.member));
        m.insert_or_assign("root", core::Value(c.root));
        m.insert_or_assign("tip", core::Value(c.tip));
        cants.emplace_back(std::move(m));
    }
    core::Value::Map ext;
    for (const auto& [joint, a] : extra) {
        ext.insert_or_assign(
            id_key(joint),
            core::Value(core::Value::List{real_value(a[0]), real_value(a[1]), real_value(a[2])}));
    }
    core::Value::Map mems;
    for (const auto& [id, info] : members) {
        core::cancel::check();
        mems.insert_or_assign(id_key(id), info.to_value());
    }
    core::Value::List mds;
    for (const SwayMode& mode : modes) {
        core::cancel::check();
        core::Value::Map tr;
        for (const auto& [joint, t] : mode.translations) {
            tr.insert_or_assign(id_key(joint), pair_value(t.first, t.second));
        }
        core::Value::Map m;
        m.insert_or_assign("translations", core::Value(std::move(tr)));
        m.insert_or_assign("psi", id_reals_value(mode.psi));
        m.insert_or_assign("reference", core::Value(mode.reference));
        mds.emplace_back(std::move(m));
    }

    core::Value::Map out;
    out.insert_or_assign("cantilevers", core::Value(std::move(cants)));
    out.insert_or_assign("extra", core::Value(std::move(ext)));
    out.insert_or_assign("members", core::Value(std::move(mems)));
    out.insert_or_assign("rot_nodes", ids_value(rot_nodes));
    out.insert_or_assign("modes", core::Value(std::move(mds)));
    out.insert_or_assign("applied", id_reals_value(applied));
    out.insert_or_assign("work", reals_value(work));
    out.insert_or_assign("constant_EI", core::Value(constant_EI));
    return core::Value(std::move(out));
}

DisplacementSetup DisplacementSetup::from_value(const core::Value& v) {
    DisplacementSetup s;
    for (const core::Value& c : v.get("cantilevers").as_list()) {
        s.cantilevers.push_back(Cantilever{static_cast<int>(c.get("member").as_int()),
                                           static_cast<int>(c.get("root").as_int()),
                                           static_cast<int>(c.get("tip").as_int())});
    }
    for (const auto& [key, a] : v.get("extra").as_map()) {
        if (a.size() != 3) throw core::ValueError("a root action has three entries");
        s.extra.insert_or_assign(parse_id_key(key), Action{a.at(0).as_number(), a.at(1).as_number(),
                                                           a.at(2).as_number()});
    }
    for (const auto& [key, info] : v.get("members").as_map()) {
        core::cancel::check();
        s.members.insert_or_assign(parse_id_key(key), MemberInfo::from_value(info));
    }
    s.rot_nodes = ids_from_value(v.get("rot_nodes"));
    for (const core::Value& m : v.get("modes").as_list()) {
        core::cancel::check();
        SwayMode mode;
        for (const auto& [key, t] : m.get("translations").as_map()) {
            mode.translations.insert_or_assign(parse_id_key(key), pair_from_value(t));
        }
        mode.psi = id_reals_from_value(m.get("psi"));
        mode.reference = m.get("reference").as_text();
        s.modes.push_back(std::move(mode));
    }
    s.applied = id_reals_from_value(v.get("applied"));
    s.work = reals_from_value(v.get("work"));
    s.constant_EI = v.get("constant_EI").as_bool();
    return s;
}

}  // namespace solver::methods::displacement
