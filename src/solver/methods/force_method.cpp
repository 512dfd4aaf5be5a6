#include "solver/methods/force_method.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "core/cancel.hpp"
#include "core/angle.hpp"
#include "core/errors.hpp"
#include "core/linalg.hpp"
#include "core/numtext.hpp"
#include "core/sparse.hpp"
#include "engine/determinacy.hpp"
#include "post/member_fields.hpp"
#include "solver/deflection/beam_line.hpp"
#include "solver/loads.hpp"
#include "solver/matrix.hpp"

namespace solver::methods::force_method {

using model::structure::Member;
using model::structure::MemberLoad;
using model::structure::NodalLoad;
using model::structure::Support;
using post::polynomial::Poly;
using statics::DeterminateResult;

namespace {

bool has(const std::vector<std::string>& list, std::string_view name) {
    return std::find(list.begin(), list.end(), name) != list.end();
}

std::string id_key(int id) { return core::num::integer(id); }

int id_from_key(const std::string& key) {
    const auto v = core::num::parse_integer(key);
    if (!v.has_value()) throw core::ValueError("not a member or joint id: '" + key + "'");
    return static_cast<int>(*v);
}

// The record lists every member's share of every Δ and f up to this many
// shares (some thousands for a classroom structure); beyond, the shares that
// are exactly zero are left out, which for a large frame are nearly all of
// them (a unit redundant reaches the members on its way to the supports
// only), and the record keeps a size the worked solution can use.
constexpr std::size_t EVERY_SHARE_UP_TO = 100000;

// Long lists of short items (the shares) are a cancellation point at every
// this many items.
constexpr std::size_t CHECK_EVERY = 1024;

// A moment field as its products see it: every coefficient exactly zero
// (as a unit case leaves the members it does not reach), finite, or not.
enum class FieldKind { zero, finite, other };

FieldKind field_kind(const Piecewise& field) {
    bool zero = true;
    for (const Poly& p : field.pieces()) {
        for (const double c : p.c()) {
            if (!std::isfinite(c)) return FieldKind::other;
            if (c != 0.0) zero = false;
        }
    }
    return zero ? FieldKind::zero : FieldKind::finite;
}

// ∫ f·g over the member.  A product with a factor whose coefficients are all
// zero has none but zeros (of either sign), and its integral, a sum from
// 0.0, is exactly 0.0 when the other factor is finite: then the product is
// not formed.
double product_integral(const Piecewise& f, FieldKind kf, const Piecewise& g, FieldKind kg) {
    if ((kf == FieldKind::zero && kg != FieldKind::other) ||
        (kg == FieldKind::zero && kf != FieldKind::other)) {
        return 0.0;
    }
    return (f * g).integrate();
}

// Checked division for the virtual-work terms.
double divide(double num, double den) {
    if (den == 0.0) throw core::ZeroDivisionError("float division by zero");
    return num / den;
}

core::Value fields_value(const MomentFields& fields) {
    core::Value::Map out;
    for (const auto& [id, field] : fields) out.insert_or_assign(id_key(id), piecewise_value(field));
    return core::Value(std::move(out));
}

MomentFields fields_from_value(const core::Value& v) {
    MomentFields out;
    for (const auto& [key, field] : v.as_map()) {
        out.insert_or_assign(id_from_key(key), piecewise_from_value(field));
    }
    return out;
}

const char* const END_KEYS[6] = {"N_i", "V_i", "M_i", "N_j", "V_j", "M_j"};

double& end_value(result::EndForces& ef, int k) {
    switch (k) {
        case 0: return ef.N_i;
        case 1: return ef.V_i;
        case 2: return ef.M_i;
        case 3: return ef.N_j;
        case 4: return ef.V_j;
        default: return ef.M_j;
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Plain-data forms

core::Value to_value(const Redundant& red) {
    core::Value::Map out;
    out.insert_or_assign("kind", core::Value(red.kind));
    if (red.kind == "reaction") {
        out.insert_or_assign("node", core::Value(red.node));
        out.insert_or_assign("component", core::Value(red.component));
    } else if (red.kind == "release") {
        out.insert_or_assign("member", core::Value(red.member));
        out.insert_or_assign("end", core::Value(red.end));
    } else {
        out.insert_or_assign("member", core::Value(red.member));
    }
    return core::Value(std::move(out));
}

Redundant redundant_from_value(const core::Value& record) {
    const std::string& kind = record.get("kind").as_text();
    if (kind == "reaction") {
        return Redundant::reaction(static_cast<int>(record.get("node").as_int()),
                                   record.get("component").as_text());
    }
    if (kind == "release") {
        return Redundant::release(static_cast<int>(record.get("member").as_int()),
                                  record.get("end").as_text());
    }
    Redundant r = Redundant::axial_member(static_cast<int>(record.get("member").as_int()));
    r.kind = kind;
    return r;
}

core::Value numbers_value(const std::vector<double>& v) {
    core::Value::List out;
    out.reserve(v.size());
    for (const double x : v) out.emplace_back(x);
    return core::Value(std::move(out));
}

std::vector<double> numbers_from_value(const core::Value& v) {
    std::vector<double> out;
    for (const core::Value& x : v.as_list()) out.push_back(x.as_number());
    return out;
}

core::Value piecewise_value(const Piecewise& field) {
    core::Value::List pieces;
    for (const Poly& p : field.pieces()) pieces.push_back(numbers_value(p.c()));
    core::Value::Map out;
    out.insert_or_assign("breaks", numbers_value(field.breaks()));
    out.insert_or_assign("pieces", core::Value(std::move(pieces)));
    return core::Value(std::move(out));
}

Piecewise piecewise_from_value(const core::Value& record) {
    std::vector<Poly> pieces;
    for (const core::Value& p : record.get("pieces").as_list()) {
        pieces.emplace_back(numbers_from_value(p));
    }
    return Piecewise(numbers_from_value(record.get("breaks")), std::move(pieces));
}

core::Value statics_value(const DeterminateResult& sol) {
    core::Value::List reactions;
    for (const result::ReactionEntry& r : sol.reactions) {
        core::Value::Map e;
        e.insert_or_assign("node", core::Value(r.node));
        e.insert_or_assign("component", core::Value(r.component));
        e.insert_or_assign("value", core::Value(r.value));
        if (r.angle_deg.has_value()) e.insert_or_assign("angle_deg", core::Value(*r.angle_deg));
        reactions.emplace_back(std::move(e));
    }
    core::Value::Map end_forces;
    for (const auto& [id, ef] : sol.end_forces) {
        core::Value::Map e;
        result::EndForces copy = ef;
        for (int k = 0; k < 6; ++k) e.insert_or_assign(END_KEYS[k], core::Value(end_value(copy, k)));
        end_forces.insert_or_assign(id_key(id), core::Value(std::move(e)));
    }
    core::Value::Map axial;
    for (const auto& [id, n] : sol.axial) axial.insert_or_assign(id_key(id), core::Value(n));
    core::Value::Map out;
    out.insert_or_assign("reactions", core::Value(std::move(reactions)));
    out.insert_or_assign("end_forces", core::Value(std::move(end_forces)));
    out.insert_or_assign("axial", core::Value(std::move(axial)));
    out.insert_or_assign("residual", core::Value(sol.residual));
    return core::Value(std::move(out));
}

DeterminateResult statics_from_value(const core::Value& record) {
    DeterminateResult out;
    for (const core::Value& r : record.get("reactions").as_list()) {
        result::ReactionEntry e;
        e.node = static_cast<int>(r.get("node").as_int());
        e.component = r.get("component").as_text();
        e.value = r.get("value").as_number();
        if (const core::Value* a = r.find("angle_deg")) e.angle_deg = a->as_number();
        out.reactions.push_back(std::move(e));
    }
    for (const auto& [key, e] : record.get("end_forces").as_map()) {
        result::EndForces ef;
        for (int k = 0; k < 6; ++k) end_value(ef, k) = e.get(END_KEYS[k]).as_number();
        out.end_forces.insert_or_assign(id_from_key(key), ef);
    }
    for (const auto& [key, n] : record.get("axial").as_map()) {
        out.axial.insert_or_assign(id_from_key(key), n.as_number());
    }
    out.residual = record.get("residual").as_number();
    return out;
}

core::Value ForceRecord::to_value() const {
    core::Value::List reds;
    for (const Redundant& r : redundants) reds.push_back(force_method::to_value(r));
    core::Value::List sol_list;
    for (const DeterminateResult& s : sols) {
        core::cancel::check();
        sol_list.push_back(statics_value(s));
    }
    core::Value m_value;
    if (m.has_value()) {
        core::Value::List cases;
        for (const MomentFields& mf : *m) {
            core::cancel::check();
            cases.push_back(fields_value(mf));
        }
        m_value = core::Value(std::move(cases));
    }
    core::Value::List rows;
    for (const auto& row : f) rows.push_back(numbers_value(row));
    core::Value::List contributions;
    contributions.reserve(integrals.size());
    for (const Contribution& c : integrals) {
        if (contributions.size() % CHECK_EVERY == 0) core::cancel::check();
        // One block for the four entries (a braced list).
        contributions.emplace_back(core::Value::Map{{"member", core::Value(c.member)},
                                                    {"a", core::Value(c.a)},
                                                    {"b", core::Value(c.b)},
                                                    {"value", core::Value(c.value)}});
    }
    core::Value::Map flex_map;
    for (const auto& [id, v] : flex) flex_map.insert_or_assign(id_key(id), core::Value(v));
    core::Value::List ax;
    for (const int k : axial_only) ax.emplace_back(k);

    core::Value::Map out;
    out.insert_or_assign("method", core::Value(METHOD_CODE));
    out.insert_or_assign("redundants", core::Value(std::move(reds)));
    out.insert_or_assign("sol0", statics_value(sol0));
    out.insert_or_assign("sols", core::Value(std::move(sol_list)));
    out.insert_or_assign("M0", M0.has_value() ? fields_value(*M0) : core::Value());
    out.insert_or_assign("m", std::move(m_value));
    out.insert_or_assign("f", core::Value(std::move(rows)));
    out.insert_or_assign("delta0", numbers_value(delta0));
    out.insert_or_assign("X", numbers_value(X));
    out.insert_or_assign("integrals", core::Value(std::move(contributions)));
    out.insert_or_assign("flex", core::Value(std::move(flex_map)));
    out.insert_or_assign("axial_only", core::Value(std::move(ax)));
    out.insert_or_assign("constant", core::Value(constant));
    out.insert_or_assign("common_flex",
                         common_flex.has_value() ? core::Value(*common_flex) : core::Value());
    return core::Value(std::move(out));
}

ForceRecord ForceRecord::from_value(const core::Value& record) {
    if (record.get("method").as_text() != METHOD_CODE) {
        throw core::ValueError("not a force-method record");
    }
    ForceRecord out;
    for (const core::Value& r : record.get("redundants").as_list()) {
        out.redundants.push_back(redundant_from_value(r));
    }
    out.sol0 = statics_from_value(record.get("sol0"));
    for (const core::Value& s : record.get("sols").as_list()) {
        core::cancel::check();
        out.sols.push_back(statics_from_value(s));
    }
    if (!record.get("M0").is_null()) out.M0 = fields_from_value(record.get("M0"));
    if (!record.get("m").is_null()) {
        out.m.emplace();
        for (const core::Value& mf : record.get("m").as_list()) {
            core::cancel::check();
            out.m->push_back(fields_from_value(mf));
        }
    }
    for (const core::Value& row : record.get("f").as_list()) {
        out.f.push_back(numbers_from_value(row));
    }
    out.delta0 = numbers_from_value(record.get("delta0"));
    out.X = numbers_from_value(record.get("X"));
    for (const core::Value& c : record.get("integrals").as_list()) {
        if (out.integrals.size() % CHECK_EVERY == 0) core::cancel::check();
        out.integrals.push_back({static_cast<int>(c.get("member").as_int()),
                                 static_cast<int>(c.get("a").as_int()),
                                 static_cast<int>(c.get("b").as_int()),
                                 c.get("value").as_number()});
    }
    for (const auto& [key, v] : record.get("flex").as_map()) {
        out.flex.insert_or_assign(id_from_key(key), v.as_number());
    }
    for (const core::Value& k : record.get("axial_only").as_list()) {
        out.axial_only.push_back(static_cast<int>(k.as_int()));
    }
    out.constant = record.get("constant").as_bool();
    if (!record.get("common_flex").is_null()) {
        out.common_flex = record.get("common_flex").as_number();
    }
    return out;
}

ForceModels rebuild_models(const StructuralModel& analysed, const ForceRecord& record) {
    ForceModels out;
    out.primary = apply_releases(analysed, record.redundants);
    for (const Redundant& r : record.redundants) {
        out.cases.push_back(unit_case(analysed, *out.primary, r));
    }
    return out;
}

// ---------------------------------------------------------------------------
// Candidates

namespace detail {

double axis_pos(const StructuralModel& model, int node) {
    if (model.members().empty()) {
        throw core::IndexError("a beam without members has no axis");
    }
    const Member& m0 = model.members().front();
    const auto g = model.geometry(m0);
    const auto& p0 = model.node(m0.i());
    const auto& n = model.node(node);
    return (n.x() - p0.x()) * g.c + (n.y() - p0.y()) * g.s;
}

}  // namespace detail

namespace {

// Supports stably sorted by a key (ascending).
template <class Key>
std::vector<Support> sorted_by(std::vector<Support> sups, Key key) {
    std::stable_sort(sups.begin(), sups.end(),
                     [&](const Support& a, const Support& b) { return key(a) < key(b); });
    return sups;
}

void truss_candidates(const StructuralModel& model, std::vector<Redundant>& out) {
    std::vector<Member> diag;
    std::vector<Member> rest;
    for (const Member& m : model.members()) {
        const auto g = model.geometry(m);
        if (std::abs(g.c) > 1e-06 && std::abs(g.s) > 1e-06) {
            diag.push_back(m);
        } else {
            rest.push_back(m);
        }
    }
    auto by_desc_id = [](const Member& a, const Member& b) { return a.id() > b.id(); };
    std::stable_sort(diag.begin(), diag.end(), by_desc_id);
    std::stable_sort(rest.begin(), rest.end(), by_desc_id);
    for (const Member& m : diag) out.push_back(Redundant::axial_member(m.id()));
    for (const Member& m : rest) out.push_back(Redundant::axial_member(m.id()));

    const auto order =
        sorted_by(model.supports(), [&](const Support& s) { return -model.node(s.node()).x(); });
    for (const Support& s : order) {
        for (const std::string& c : s.components()) {
            if (c == "Rx" || c == "Rn") out.push_back(Redundant::reaction(s.node(), c));
        }
    }
}

void beam_candidates(const StructuralModel& model, std::vector<Redundant>& out) {
    const std::vector<Support>& sups = model.supports();
    if (sups.empty()) return;
    std::vector<double> pos;
    for (const Support& s : sups) pos.push_back(detail::axis_pos(model, s.node()));
    const double lo = *std::min_element(pos.begin(), pos.end());
    const double hi = *std::max_element(pos.begin(), pos.end());

    // Indices into `sups`, so each support keeps its position.
    std::vector<std::size_t> interior;
    std::vector<std::size_t> ends;
    std::vector<std::size_t> all;
    for (std::size_t k = 0; k < sups.size(); ++k) {
        all.push_back(k);
        (lo < pos[k] && pos[k] < hi ? interior : ends).push_back(k);
    }
    auto sort_by = [](std::vector<std::size_t> idx, auto key) {
        std::stable_sort(idx.begin(), idx.end(),
                         [&](std::size_t a, std::size_t b) { return key(a) < key(b); });
        return idx;
    };
    auto vertical = [&](std::size_t k) {
        for (const std::string& c : sups[k].components()) {
            if (c == "Ry" || c == "Rn") out.push_back(Redundant::reaction(sups[k].node(), c));
        }
    };
    auto component = [&](std::size_t k, std::string_view name) {
        if (has(sups[k].components(), name)) {
            out.push_back(Redundant::reaction(sups[k].node(), std::string(name)));
        }
    };

    for (const std::size_t k : sort_by(interior, [&](std::size_t k) { return pos[k]; })) {
        vertical(k);
    }
    for (const std::size_t k : sort_by(ends, [&](std::size_t k) {
             return std::pair<bool, double>(sups[k].kind() == "fixed", -pos[k]);
         })) {
        vertical(k);
    }
    for (const std::size_t k : sort_by(ends, [&](std::size_t k) { return -pos[k]; })) {
        component(k, "Mz");
    }
    for (const std::size_t k : sort_by(all, [&](std::size_t k) { return -pos[k]; })) {
        component(k, "Rx");
    }
}

void frame_candidates(const StructuralModel& model, std::vector<Redundant>& out) {
    const auto order = sorted_by(model.supports(), [&](const Support& s) {
        const auto& n = model.node(s.node());
        return std::pair<double, double>(-n.x(), n.y());
    });
    for (const std::string_view comp : {"Rx", "Ry", "Rn", "Mz"}) {
        for (const Support& s : order) {
            if (has(s.components(), comp)) {
                out.push_back(Redundant::reaction(s.node(), std::string(comp)));
            }
        }
    }
    for (const Member& m : model.members()) {
        if (!m.release_j()) out.push_back(Redundant::release(m.id(), "j"));
        if (!m.release_i()) out.push_back(Redundant::release(m.id(), "i"));
    }
}

}  // namespace

std::vector<Redundant> candidates(const StructuralModel& model, std::string_view stype) {
    std::vector<Redundant> out;
    if (stype == "truss") {
        truss_candidates(model, out);
    } else if (stype == "beam") {
        beam_candidates(model, out);
    } else {
        frame_candidates(model, out);
    }
    return out;
}

// ---------------------------------------------------------------------------
// Redundant choice and primary structure

ModelPtr apply_releases(const StructuralModel& model, const std::vector<Redundant>& reds) {
    // The records by what they name, each looked up once.
    std::unordered_set<int> removed;
    std::unordered_map<int, std::pair<bool, bool>> ends;  // member → (i, j) released
    std::unordered_map<int, std::vector<const std::string*>> components;  // joint → released
    for (const Redundant& r : reds) {
        if (r.kind == "member") {
            removed.insert(r.member);
        } else if (r.kind == "release") {
            auto& e = ends[r.member];
            if (r.end == "i") e.first = true;
            if (r.end == "j") e.second = true;
        } else if (r.kind == "reaction") {
            components[r.node].push_back(&r.component);
        }
    }

    std::vector<Member> members;
    std::unordered_set<int> used;
    for (const Member& m : model.members()) {
        if (removed.contains(m.id())) continue;
        bool ri = m.release_i();
        bool rj = m.release_j();
        if (const auto e = ends.find(m.id()); e != ends.end()) {
            ri = ri || e->second.first;
            rj = rj || e->second.second;
        }
        members.push_back(m.with([&](auto& f) {
            f.release_i = ri;
            f.release_j = rj;
        }));
        used.insert(m.i());
        used.insert(m.j());
    }

    std::vector<Support> supports;
    for (const Support& s : model.supports()) {
        std::set<std::string> released = s.released();
        if (const auto c = components.find(s.node()); c != components.end()) {
            for (const std::string* name : c->second) released.insert(*name);
        }
        if (!used.contains(s.node())) continue;
        supports.push_back(s.with([&](auto& f) { f.released = std::move(released); }));
    }

    std::vector<MemberLoad> member_loads;
    for (const MemberLoad& ld : model.member_loads()) {
        if (!removed.contains(ld.member())) member_loads.push_back(ld);
    }
    return model.replace({.members = std::move(members),
                          .supports = std::move(supports),
                          .member_loads = std::move(member_loads)});
}

namespace detail {

std::vector<Redundant> choose_redundants_by_trials(const StructuralModel& model,
                                                   std::string_view stype, int degree) {
    const std::string_view kind = stype == "truss" ? "truss" : "frame";
    std::vector<Redundant> chosen;
    for (const Redundant& cand : candidates(model, stype)) {
        core::cancel::check();
        std::vector<Redundant> trial = chosen;
        trial.push_back(cand);
        const ModelPtr primary = apply_releases(model, trial);
        if (primary->members().empty()) continue;
        const int counted = engine::determinacy::determinacy(*primary, stype).degree();
        if (counted != degree - static_cast<int>(trial.size())) continue;
        if (!matrix::is_stable(*primary, kind).ok) continue;
        chosen = std::move(trial);
        if (static_cast<int>(chosen.size()) == degree) return chosen;
    }
    throw core::ValueError(std::string(NO_SUITABLE_REDUNDANTS));
}

}  // namespace detail

namespace {

using core::linalg::Index;

// A column of the equilibrium matrix: what it stands for.
//   member force: (member id, "N" | "i" | "j"), the axial force or the
//                 moment at one unreleased end;
//   reaction:     (joint id, component).
struct ColumnKey {
    bool reaction = false;
    int id = 0;
    std::string name{};

    bool operator==(const ColumnKey&) const = default;
};

struct ColumnKeyHash {
    std::size_t operator()(const ColumnKey& k) const noexcept {
        return std::hash<int>()(k.id) * 31u + std::hash<std::string>()(k.name) * 7u +
               (k.reaction ? 1u : 0u);
    }
};

// The equilibrium matrix of the structure as the stability test sees it:
// one row per joint equation (fx, fy and, for a frame, mz at every joint a
// member uses; no mz row at a joint whose rotation no member end stiffens
// and no support holds, which the stability test holds still), one column
// per member end force (truss: N; frame: N and the moment at each end that
// is not released, none for a member of role "truss") and per reaction
// component (a truss takes no "Mz").  The structure is stable exactly when
// the columns span every row; releasing a restraint removes its column.
// Absent where the stability test reads the structure otherwise than this
// matrix does, so that only the trials can answer for it: joints that carry
// one id twice, a member without length, a joint with two supports, a
// couple at a joint held still, or a joint rotation that the test's own
// threshold might take for unstiffened.
struct Equilibrium {
    core::sparse::SparseMatrix A;
    std::vector<ColumnKey> keys;  // per column
};

std::optional<Equilibrium> equilibrium_matrix(const StructuralModel& model, bool truss) {
    const std::vector<int>& used = model.used_node_ids();
    if (used.empty()) return std::nullopt;
    std::unordered_map<int, Index> index;
    for (std::size_t k = 0; k < used.size(); ++k) {
        if (!index.emplace(used[k], static_cast<Index>(k)).second) return std::nullopt;
    }
    const Index per = truss ? 2 : 3;

    // Joints whose rotation a support holds, and the unreleased member ends
    // at every joint; a bound of the stiffness entries with unit properties.
    std::unordered_set<int> held;
    std::unordered_map<int, int> supports_at;
    for (const Support& s : model.supports()) {
        if (!index.contains(s.node())) continue;
        if (++supports_at[s.node()] > 1) return std::nullopt;
        if (has(s.components(), "Mz")) held.insert(s.node());
    }
    std::vector<int> stiff_ends(used.size(), 0);
    double bound = 0.0;
    double weakest = std::numeric_limits<double>::infinity();
    for (const Member& m : model.members()) {
        const auto g = model.geometry(m);
        if (!(g.L > 1e-12)) return std::nullopt;
        if (truss) continue;
        bound += std::max({1.0 / g.L, 12.0 / std::pow(g.L, 3.0), 6.0 / std::pow(g.L, 2.0), 4.0 / g.L});
        weakest = std::min(weakest, 4.0 / g.L);
        if (m.role() == "truss") continue;
        if (!m.release_i()) ++stiff_ends[static_cast<std::size_t>(index.at(m.i()))];
        if (!m.release_j()) ++stiff_ends[static_cast<std::size_t>(index.at(m.j()))];
    }
    if (!truss && !(weakest > 1e-12 * std::max(1.0, bound))) return std::nullopt;

    // Rows.
    std::vector<Index> row_of(used.size() * static_cast<std::size_t>(per), -1);
    Index rows = 0;
    for (std::size_t k = 0; k < used.size(); ++k) {
        row_of[k * static_cast<std::size_t>(per)] = rows++;
        row_of[k * static_cast<std::size_t>(per) + 1] = rows++;
        if (truss) continue;
        if (stiff_ends[k] > 0 || held.contains(used[k])) {
            row_of[k * 3 + 2] = rows++;
            continue;
        }
        // Held still only without a couple on it.
        double couple = 0.0;
        for (const NodalLoad& ld : model.nodal_loads()) {
            if (ld.node() == used[k]) couple += ld.mz();
        }
        if (couple != 0.0) return std::nullopt;
    }
    const auto row = [&](int node, Index d) {
        return row_of[static_cast<std::size_t>(index.at(node) * per + d)];
    };

    Equilibrium out;
    std::vector<core::sparse::Triplet> t;
    Index col = 0;
    const auto add = [&](ColumnKey key, std::initializer_list<std::pair<Index, double>> entries) {
        for (const auto& [r, v] : entries) {
            if (r >= 0 && v != 0.0) t.emplace_back(r, col, v);
        }
        out.keys.push_back(std::move(key));
        ++col;
    };
    for (const Member& m : model.members()) {
        const auto g = model.geometry(m);
        const int i = m.i();
        const int j = m.j();
        add({false, m.id(), "N"},
            {{row(i, 0), g.c}, {row(i, 1), g.s}, {row(j, 0), -g.c}, {row(j, 1), -g.s}});
        if (truss || m.role() == "truss") continue;
        // A unit end moment and the shears it takes, on the joints.
        const double sl = g.s / g.L;
        const double cl = g.c / g.L;
        if (!m.release_i()) {
            add({false, m.id(), "i"},
                {{row(i, 0), sl}, {row(i, 1), -cl}, {row(i, 2), -1.0}, {row(j, 0), -sl}, {row(j, 1), cl}});
        }
        if (!m.release_j()) {
            add({false, m.id(), "j"},
                {{row(i, 0), sl}, {row(i, 1), -cl}, {row(j, 0), -sl}, {row(j, 1), cl}, {row(j, 2), -1.0}});
        }
    }
    for (const Support& s : model.supports()) {
        if (!index.contains(s.node())) continue;
        for (const std::string& c : s.components()) {
            const int n = s.node();
            if (c == "Rx") {
                add({true, n, c}, {{row(n, 0), 1.0}});
            } else if (c == "Ry") {
                add({true, n, c}, {{row(n, 1), 1.0}});
            } else if (c == "Mz") {
                if (!truss) add({true, n, c}, {{row(n, 2), 1.0}});
            } else {
                const auto [dx, dy] = matrix::support_dir(s.angle_deg());
                add({true, n, c}, {{row(n, 0), dx}, {row(n, 1), dy}});
            }
        }
    }
    out.A = core::sparse::SparseMatrix(rows, col);
    out.A.setFromTriplets(t.begin(), t.end());
    return out;
}

// Remainders of an eliminated column at most this (relative to the
// column's largest entry) are rounding: the column depends on the ones
// before it; remainders up to kDoubt leave the verdict to the trials.
constexpr double kDependent = 1e-10;
constexpr double kDoubt = 1e-7;
constexpr std::size_t CONFIRMED_UP_TO = 150;

// The choice in one elimination, or absent where only the trials can
// answer (see `choose_redundants`).
std::optional<std::vector<Redundant>> choose_in_one_pass(const StructuralModel& model,
                                                         std::string_view stype, int degree,
                                                         const std::vector<Redundant>& cands) {
    const bool truss = stype == "truss";
    const std::optional<Equilibrium> eq = equilibrium_matrix(model, truss);
    if (!eq) return std::nullopt;

    // The column of each candidate (a repeated candidate: its first place
    // only), or none when releasing it changes nothing that is counted.
    std::unordered_map<ColumnKey, Index, ColumnKeyHash> column;
    for (std::size_t c = 0; c < eq->keys.size(); ++c) column.emplace(eq->keys[c], static_cast<Index>(c));
    std::vector<Index> of(cands.size(), -1);
    std::vector<bool> taken(eq->keys.size(), false);
    for (std::size_t k = 0; k < cands.size(); ++k) {
        const Redundant& r = cands[k];
        ColumnKey key;
        if (r.kind == "reaction") {
            key = {true, r.node, r.component};
        } else if (r.kind == "release") {
            key = {false, r.member, r.end};
        } else if (r.kind == "member" && truss) {
            key = {false, r.member, "N"};
        } else {
            return std::nullopt;
        }
        const auto it = column.find(key);
        if (it == column.end() || taken[static_cast<std::size_t>(it->second)]) continue;
        taken[static_cast<std::size_t>(it->second)] = true;
        of[k] = it->second;
    }

    // The columns that are no candidate, then the candidates from the last.
    std::vector<Index> order;
    order.reserve(eq->keys.size());
    for (std::size_t c = 0; c < eq->keys.size(); ++c) {
        if (!taken[c]) order.push_back(static_cast<Index>(c));
    }
    for (std::size_t k = cands.size(); k-- > 0;) {
        if (of[k] >= 0) order.push_back(of[k]);
    }
    const core::sparse::ColumnChoice choice =
        core::sparse::independent_columns(eq->A, order, kDependent, kDoubt);
    if (choice.doubtful > 0 || choice.rank < eq->A.rows()) return std::nullopt;

    std::vector<Redundant> chosen;
    std::size_t members_out = 0;
    for (std::size_t k = 0; k < cands.size() && static_cast<int>(chosen.size()) < degree; ++k) {
        if (of[k] < 0 || choice.independent[static_cast<std::size_t>(of[k])]) continue;
        chosen.push_back(cands[k]);
        if (cands[k].kind == "member") ++members_out;
    }
    if (static_cast<int>(chosen.size()) < degree) {
        throw core::ValueError(std::string(NO_SUITABLE_REDUNDANTS));
    }
    if (members_out >= model.members().size()) return std::nullopt;

    // The chosen set as a whole: determinate by count, and stable.  The
    // stability test confirms the elimination on structures of up to
    // CONFIRMED_UP_TO joints.  On larger ones the elimination's verdict
    // stands: every column left is independent beyond doubt, so the primary
    // structure's equilibrium matrix is square and regular, and a relative
    // eigenvalue limit of the stiffness would read a large determinate
    // structure hanging far from its few supports (its smallest eigenvalue
    // falls with the cube of its reach) as a mechanism.
    const ModelPtr primary = apply_releases(model, chosen);
    if (engine::determinacy::determinacy(*primary, stype).degree() != 0) return std::nullopt;
    if (primary->used_node_ids().size() <= CONFIRMED_UP_TO &&
        !matrix::is_stable(*primary, truss ? "truss" : "frame").ok)
        return std::nullopt;
    return chosen;
}

}  // namespace

std::optional<std::vector<Redundant>> detail::choose_redundants_in_one_pass(
    const StructuralModel& model, std::string_view stype, int degree) {
    return choose_in_one_pass(model, stype, degree, candidates(model, stype));
}

std::vector<Redundant> choose_redundants(const StructuralModel& model, std::string_view stype,
                                         int degree,
                                         const std::optional<std::vector<Redundant>>& forced) {
    if (forced.has_value() && !forced->empty()) return *forced;
    // Only the structure's own counted degree can be met the way the count
    // falls for a stable primary structure; any other degree is left to the
    // trials.
    if (degree >= 1 && engine::determinacy::determinacy(model, stype).degree() == degree) {
        if (std::optional<std::vector<Redundant>> chosen =
                detail::choose_redundants_in_one_pass(model, stype, degree)) {
            return std::move(*chosen);
        }
    }
    return detail::choose_redundants_by_trials(model, stype, degree);
}

// ---------------------------------------------------------------------------
// Unit cases, moment fields, model size

ModelPtr unit_case(const StructuralModel& model, const StructuralModel& primary,
                   const Redundant& red) {
    std::vector<NodalLoad> nodal;
    std::vector<MemberLoad> member;
    if (red.kind == "reaction") {
        const int n = red.node;
        if (red.component == "Rx") {
            nodal.emplace_back(-1, n, 1.0);
        } else if (red.component == "Ry") {
            nodal.emplace_back(-1, n, 0.0, 1.0);
        } else if (red.component == "Mz") {
            nodal.emplace_back(-1, n, 0.0, 0.0, 1.0);
        } else {
            const auto sup = model.support_at(n);
            if (!sup.has_value()) throw core::KeyError(core::num::integer(n));
            const double theta = core::radians(sup->angle_deg());
            nodal.emplace_back(-1, n, std::cos(theta), std::sin(theta));
        }
    } else if (red.kind == "member") {
        const Member& m = model.member(red.member);
        const auto g = model.geometry(m);
        nodal.emplace_back(-1, m.i(), g.c, g.s);
        nodal.emplace_back(-2, m.j(), -g.c, -g.s);
    } else {
        const Member& m = model.member(red.member);
        const bool at_i = red.end == "i";
        const double a = at_i ? 0.0 : model.geometry(m).L;
        member.emplace_back(-1, m.id(), "moment", a, std::nullopt, 0.0, -1.0, 1.0);
        nodal.emplace_back(-1, at_i ? m.i() : m.j(), 0.0, 0.0, -1.0);
    }
    return primary.replace({.nodal_loads = std::move(nodal), .member_loads = std::move(member)});
}

namespace detail {

MomentFields moment_fields(const StructuralModel& the_case, const DeterminateResult& sol) {
    MomentFields out;
    for (const Member& m : the_case.members()) {
        const result::EndForces& ef = sol.end_forces.at(m.id());
        const auto ll = loads::local_loads(the_case, m.id());
        out.insert_or_assign(m.id(),
                             post::member_fields::transverse_fields(ll, ef.V_i, ef.M_i).second);
    }
    return out;
}

double model_size(const StructuralModel& model) {
    const std::vector<int>& ids = model.used_node_ids();
    if (ids.empty()) return 1.0;
    double xlo = model.node(ids.front()).x(), xhi = xlo;
    double ylo = model.node(ids.front()).y(), yhi = ylo;
    for (const int id : ids) {
        const auto& n = model.node(id);
        xlo = std::min(xlo, n.x());
        xhi = std::max(xhi, n.x());
        ylo = std::min(ylo, n.y());
        yhi = std::max(yhi, n.y());
    }
    return std::max({1.0, xhi - xlo, yhi - ylo});
}

}  // namespace detail

// ---------------------------------------------------------------------------
// Analysis

result::AnalysisResult solve(const StructuralModel& model, const engine::types::Classification& cls,
                             const AnalysisOptions& options) {
    const std::string& stype = cls.structure_type();
    const bool truss = stype == "truss";
    const std::string_view kind = truss ? "truss" : "frame";

    const int degree = cls.degree();
    if (degree < 1) return result::AnalysisResult{false, std::string(DETERMINATE)};

    ForceRecord rec;
    rec.redundants = choose_redundants(model, stype, degree, options.redundants);
    const ModelPtr primary = apply_releases(model, rec.redundants);
    const std::size_t n = rec.redundants.size();

    std::vector<ModelPtr> cases;
    try {
        rec.sol0 = statics::solve_determinate(*primary, kind);
        try {
            for (const Redundant& r : rec.redundants) cases.push_back(unit_case(model, *primary, r));
        } catch (const core::KeyError&) {
            // Only an imposed redundant can name a support or member the
            // model lacks; its unit case cannot be built, so statics has no
            // answer for it.
            throw core::StaticsError(std::string(statics::STATICS_MESSAGE));
        }
        for (const ModelPtr& c : cases) rec.sols.push_back(statics::solve_determinate(*c, kind));
    } catch (const core::StaticsError& e) {
        throw core::ValueError(e.what());
    }

    // Rigidities, member by member: real where the member has them; with
    // sections but no material the members keep their ratio of I.
    const std::optional<deflection::RelativeRigidity> relative =
        truss ? std::nullopt : deflection::relative_rigidity(model);
    for (const Member& m : model.members()) {
        double v = 1.0;
        if (truss && m.has_EA()) v = *m.E() * *m.A();
        if (!truss) v = deflection::rigidity(m, relative);
        rec.flex.insert_or_assign(m.id(), v);
    }

    std::vector<std::vector<double>> f(n, std::vector<double>(n, 0.0));
    std::vector<double> d0(n, 0.0);

    if (truss) {
        const bool every_share = primary->members().size() * n <= EVERY_SHARE_UP_TO;
        for (const Member& m : primary->members()) {
            const double L = model.geometry(model.member(m.id())).L;
            const double fl = rec.flex.at(m.id());
            const double N0 = rec.sol0.axial.at(m.id());
            for (std::size_t k = 0; k < n; ++k) {
                const double nk = rec.sols[k].axial.at(m.id());
                const double v = divide(N0 * nk * L, fl);
                d0[k] += v;
                if (every_share || v != 0.0) rec.integrals.push_back({m.id(), 0, static_cast<int>(k + 1), v});
                for (std::size_t l = 0; l < n; ++l) {
                    f[k][l] += divide(nk * rec.sols[l].axial.at(m.id()) * L, fl);
                }
            }
        }
        // A cut member's own extension under its unit tension.
        for (std::size_t k = 0; k < n; ++k) {
            if (rec.redundants[k].kind != "member") continue;
            const Member& cut = model.member(rec.redundants[k].member);
            f[k][k] += divide(model.geometry(cut).L, rec.flex.at(cut.id()));
        }
    } else {
        MomentFields M0 = detail::moment_fields(*primary, rec.sol0);
        std::vector<MomentFields> mk;
        for (std::size_t k = 0; k < n; ++k) {
            core::cancel::check();
            mk.push_back(detail::moment_fields(*cases[k], rec.sols[k]));
        }

        const std::size_t shares = primary->members().size() * (n + n * (n + 1) / 2);
        const bool every_share = shares <= EVERY_SHARE_UP_TO;
        if (every_share) rec.integrals.reserve(shares);
        std::vector<const Piecewise*> fields(n);
        std::vector<FieldKind> kinds(n);
        for (const Member& m : primary->members()) {
            core::cancel::check();
            const double EI = rec.flex.at(m.id());
            for (std::size_t k = 0; k < n; ++k) {
                fields[k] = &mk[k].at(m.id());
                kinds[k] = field_kind(*fields[k]);
            }
            const Piecewise& m0 = M0.at(m.id());
            const FieldKind kind0 = field_kind(m0);
            for (std::size_t k = 0; k < n; ++k) {
                const Piecewise& fk = *fields[k];
                const double v = divide(product_integral(m0, kind0, fk, kinds[k]), EI);
                d0[k] += v;
                if (every_share || v != 0.0) rec.integrals.push_back({m.id(), 0, static_cast<int>(k + 1), v});
                for (std::size_t l = k; l < n; ++l) {
                    const double w = divide(product_integral(fk, kinds[k], *fields[l], kinds[l]), EI);
                    f[k][l] += w;
                    if (l != k) f[l][k] += w;
                    if (every_share || w != 0.0) {
                        rec.integrals.push_back(
                            {m.id(), static_cast<int>(k + 1), static_cast<int>(l + 1), w});
                    }
                }
            }
        }

        // Redundants whose unit case bends nothing get an axial equation.
        const double size = detail::model_size(model);
        for (std::size_t k = 0; k < n; ++k) {
            double peak = 0.0;
            for (const Member& m : primary->members()) {
                peak = std::max(peak, mk[k].at(m.id()).max_abs());
            }
            if (peak <= 1e-9 * size) rec.axial_only.push_back(static_cast<int>(k));
        }
        if (!rec.axial_only.empty()) {
            const auto EA = statics::axial_rigidities(model);
            for (const int k : rec.axial_only) {
                std::fill(f[k].begin(), f[k].end(), 0.0);
                d0[k] = 0.0;
            }
            for (const Member& m : primary->members()) {
                const double L = model.geometry(model.member(m.id())).L;
                const auto ll = loads::local_loads(*primary, m.id());
                const double N0int =
                    post::member_fields::axial_field(ll, rec.sol0.end_forces.at(m.id()).N_i)
                        .integrate();
                const double ea = EA.at(m.id());
                for (const int k : rec.axial_only) {
                    const double nk = rec.sols[k].axial.at(m.id());
                    d0[k] += divide(N0int * nk, ea);
                    for (std::size_t l = 0; l < n; ++l) {
                        f[k][l] += divide(nk * rec.sols[l].axial.at(m.id()) * L, ea);
                    }
                }
            }
        }
        rec.M0 = std::move(M0);
        rec.m = std::move(mk);
    }

    // Compatibility: f·X = −Δ0.
    core::linalg::Matrix F(static_cast<core::linalg::Index>(n), static_cast<core::linalg::Index>(n));
    core::linalg::Vector rhs(static_cast<core::linalg::Index>(n));
    for (std::size_t k = 0; k < n; ++k) {
        for (std::size_t l = 0; l < n; ++l) {
            F(static_cast<core::linalg::Index>(k), static_cast<core::linalg::Index>(l)) = f[k][l];
        }
        rhs(static_cast<core::linalg::Index>(k)) = -d0[k];
    }
    const core::linalg::Vector Xv = core::linalg::solve(F, rhs);
    for (std::size_t k = 0; k < n; ++k) rec.X.push_back(Xv(static_cast<core::linalg::Index>(k)));
    rec.f = std::move(f);
    rec.delta0 = std::move(d0);

    // Reactions by superposition; a redundant reaction is X itself.
    using Key = result::MemberEnd;  // (joint id, component)
    core::OrderedMap<Key, double, result::MemberEndHash> combined;
    for (const auto& r : rec.sol0.reactions) combined.insert_or_assign(Key{r.node, r.component}, r.value);
    for (std::size_t k = 0; k < n; ++k) {
        for (const auto& r : rec.sols[k].reactions) {
            const Key key{r.node, r.component};
            combined.insert_or_assign(key, combined.get(key, 0.0) + rec.X[k] * r.value);
        }
    }
    for (std::size_t k = 0; k < n; ++k) {
        const Redundant& r = rec.redundants[k];
        if (r.kind == "reaction") combined.insert_or_assign(Key{r.node, r.component}, rec.X[k]);
    }

    result::AnalysisResult out{true};
    for (const Support& s : model.supports()) {
        for (const std::string& c : s.components()) {
            if (truss && c == "Mz") continue;
            result::ReactionEntry e{s.node(), c, combined.get(Key{s.node(), c}, 0.0), std::nullopt};
            if (c == "Rn") e.angle_deg = s.angle_deg();
            out.reactions.push_back(std::move(e));
        }
    }

    // Member end forces by superposition.
    for (const Member& m : model.members()) {
        if (!rec.sol0.end_forces.contains(m.id())) {
            std::optional<std::size_t> at;
            for (std::size_t k = 0; k < n && !at; ++k) {
                if (rec.redundants[k].kind == "member" && rec.redundants[k].member == m.id()) at = k;
            }
            if (!at) throw core::KeyError(core::num::integer(m.id()));
            const double N = rec.X[*at];
            out.end_forces.insert_or_assign(m.id(), result::EndForces{-N, 0.0, 0.0, N, 0.0, 0.0});
            out.axial.insert_or_assign(m.id(), N);
            continue;
        }
        result::EndForces ef = rec.sol0.end_forces.at(m.id());
        for (std::size_t k = 0; k < n; ++k) {
            result::EndForces unit = rec.sols[k].end_forces.at(m.id());
            for (int q = 0; q < 6; ++q) end_value(ef, q) += rec.X[k] * end_value(unit, q);
        }
        for (std::size_t k = 0; k < n; ++k) {
            const Redundant& r = rec.redundants[k];
            if (r.kind != "release" || r.member != m.id()) continue;
            if (r.end == "i") ef.M_i += rec.X[k];
            if (r.end == "j") ef.M_j += rec.X[k];
        }
        out.end_forces.insert_or_assign(m.id(), ef);
        out.axial.insert_or_assign(m.id(), -ef.N_i);
    }

    // Whether the rigidities are placeholders, or one common value.
    rec.constant = true;
    std::set<double> distinct;
    for (const auto& [id, v] : rec.flex) {
        if (!(std::abs(v - 1.0) < 1e-15)) rec.constant = false;
        distinct.insert(core::num::round_to(v, 9));
    }
    if (distinct.size() == 1) rec.common_flex = rec.flex.begin()->second;

    out.record = rec.to_value();
    return out;
}

}  // namespace solver::methods::force_method
