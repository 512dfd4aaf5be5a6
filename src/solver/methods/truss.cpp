#include "solver/methods/truss.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numbers>
#include <tuple>
#include <unordered_map>
#include <utility>

#include "core/angle.hpp"
#include "core/errors.hpp"
#include "core/linalg.hpp"
#include "core/numtext.hpp"
#include "solution/labels.hpp"

namespace solver::methods::truss {

using engine::types::Classification;
using model::structure::Member;
using model::structure::Node;
using result::AnalysisResult;
using result::EndForces;

namespace {

constexpr double PI = std::numbers::pi;

// Zero-force rules: joint loads count above this (kN), angles within this
// (rad) of 0 or π count as collinear.
constexpr double LOAD_TOL = 1e-12;
constexpr double ANGLE_TOL = 1e-6;
// Joint sequence: two unknown members whose 2×2 determinant is below this
// lie on one line.
constexpr double DET_TOL = 1e-12;
// Method of joints: relative agreement of a hand value with the statics.
constexpr double CONSISTENCY_TOL = 1e-6;
// Section cuts: member vectors whose cross product is below this (m²) are
// parallel; a moment centre within this fraction of the truss size of a
// member's line lies on it.
constexpr double PARALLEL_TOL = 1e-12;
constexpr double ON_LINE_TOL = 1e-9;

std::string id_text(int id) { return core::num::integer(id); }

int parse_id(const std::string& key) {
    const auto v = core::num::parse_integer(key);
    if (!v) throw core::ValueError("invalid id key '" + key + "'");
    return static_cast<int>(*v);
}

int as_id(const core::Value& v) { return static_cast<int>(v.as_int()); }

core::Value ids_value(const std::vector<int>& ids) {
    core::Value::List out;
    out.reserve(ids.size());
    for (int id : ids) out.emplace_back(id);
    return core::Value(std::move(out));
}

std::vector<int> ids_from(const core::Value& list) {
    std::vector<int> out;
    for (const core::Value& v : list.as_list()) out.push_back(as_id(v));
    return out;
}

core::Value pair_value(const Pair& p) { return core::Value(core::Value::List{p.first, p.second}); }

Pair pair_from(const core::Value& v) {
    if (v.size() != 2) throw core::ValueError("expected a pair of numbers");
    return {v.at(0).as_number(), v.at(1).as_number()};
}

core::Value forces_value(const core::OrderedMap<int, double>& forces) {
    core::Value::Map m;
    m.reserve(forces.size());
    for (const auto& [id, f] : forces) m.insert_or_assign(id_text(id), core::Value(f));
    return core::Value(std::move(m));
}

core::OrderedMap<int, double> forces_from(const core::Value& v) {
    core::OrderedMap<int, double> out;
    for (const auto& [key, f] : v.as_map()) out.insert_or_assign(parse_id(key), f.as_number());
    return out;
}

template <class T>
std::vector<T> list_from(const core::Value& list) {
    std::vector<T> out;
    out.reserve(list.as_list().size());
    for (const core::Value& v : list.as_list()) out.push_back(T::from_value(v));
    return out;
}

template <class T>
core::Value list_value(const std::vector<T>& items) {
    core::Value::List out;
    out.reserve(items.size());
    for (const T& item : items) out.push_back(item.to_value());
    return core::Value(std::move(out));
}

double degrees(double rad) { return rad * (180.0 / PI); }

// The joint at a member's other end.
int far_joint(const Member& m, int joint) { return m.i() == joint ? m.j() : m.i(); }

// Direction (rad) of a member at a joint, toward its other end.
double direction(const StructuralModel& model, const Member& m, int joint) {
    const Node& a = model.node(joint);
    const Node& b = model.node(far_joint(m, joint));
    return std::atan2(b.y() - a.y(), b.x() - a.x());
}

// Angle in [0, π] between two directions: π when they form one straight
// line through the joint.  The reduction is a floored remainder, so a
// negative difference comes up into range.
double between(double a, double b) {
    const double t = core::num::floor_mod(a - b + PI, 2.0 * PI);
    return std::abs(t - PI);
}

// A member's end joints (i, j).
std::pair<const Node*, const Node*> ends(const StructuralModel& model, int member_id) {
    const Member& m = model.member(member_id);
    return {&model.node(m.i()), &model.node(m.j())};
}

// The member's vector from end i to end j (m).
Pair vector_of(const StructuralModel& model, int member_id) {
    const auto [a, b] = ends(model, member_id);
    return {b->x() - a->x(), b->y() - a->y()};
}

double cross(const Pair& u, const Pair& v) { return u.first * v.second - u.second * v.first; }

// Largest of 1 and the x- and y-extents of the used joints (m).
double truss_size(const StructuralModel& model) {
    const std::vector<int>& used = model.used_node_ids();
    if (used.empty()) return 1.0;
    double x0 = model.node(used.front()).x(), x1 = x0;
    double y0 = model.node(used.front()).y(), y1 = y0;
    for (int id : used) {
        const Node& n = model.node(id);
        x0 = std::min(x0, n.x());
        x1 = std::max(x1, n.x());
        y0 = std::min(y0, n.y());
        y1 = std::max(y1, n.y());
    }
    return std::max({1.0, x1 - x0, y1 - y0});
}

std::vector<int> distinct(const std::vector<int>& ids) {
    std::vector<int> out;
    for (int id : ids) {
        if (std::find(out.begin(), out.end(), id) == out.end()) out.push_back(id);
    }
    return out;
}

}  // namespace

// ---------------------------------------------------------------------------
// Records

core::Value ZeroForceEntry::to_value() const {
    core::Value::Map m;
    m.insert_or_assign("member", core::Value(member));
    m.insert_or_assign("joint", core::Value(joint));
    m.insert_or_assign("rule", core::Value(rule));
    if (collinear) {
        m.insert_or_assign("collinear",
                           core::Value(core::Value::List{collinear->first, collinear->second}));
    }
    return core::Value(std::move(m));
}

ZeroForceEntry ZeroForceEntry::from_value(const core::Value& v) {
    ZeroForceEntry e;
    e.member = as_id(v.get("member"));
    e.joint = as_id(v.get("joint"));
    e.rule = static_cast<int>(v.get("rule").as_int());
    if (e.rule != 1) {
        const core::Value& pair = v.get("collinear");
        if (pair.size() != 2) throw core::ValueError("expected a pair of member ids");
        e.collinear = std::make_pair(as_id(pair.at(0)), as_id(pair.at(1)));
    }
    return e;
}

core::Value JointMember::to_value() const {
    // In one block, each entry made in its place (a joint record holds
    // hundreds of these).
    core::Value::Map m;
    m.reserve(5);
    m.try_emplace("member", member);
    m.try_emplace("c", c);
    m.try_emplace("s", s);
    m.try_emplace("angle_deg", angle_deg);
    if (known) {
        m.try_emplace("known", *known);
    } else {
        m.try_emplace("known");
    }
    return core::Value(std::move(m));
}

JointMember JointMember::from_value(const core::Value& v) {
    JointMember m;
    m.member = as_id(v.get("member"));
    m.c = v.get("c").as_number();
    m.s = v.get("s").as_number();
    m.angle_deg = v.get("angle_deg").as_number();
    const core::Value& known = v.get("known");
    if (!known.is_null()) m.known = known.as_number();
    return m;
}

core::Value JointEntry::to_value() const {
    core::Value::Map external;
    external.reserve(2);
    external.try_emplace("load", pair_value(load));
    external.try_emplace("reaction", pair_value(reaction));
    core::Value::Map m;
    m.reserve(5);
    m.try_emplace("joint", joint);
    m.try_emplace("members", list_value(members));
    m.try_emplace("unknowns", ids_value(unknowns));
    m.try_emplace("solution", forces_value(solution));
    m.try_emplace("external", std::move(external));
    return core::Value(std::move(m));
}

JointEntry JointEntry::from_value(const core::Value& v) {
    JointEntry e;
    e.joint = as_id(v.get("joint"));
    e.members = list_from<JointMember>(v.get("members"));
    e.unknowns = ids_from(v.get("unknowns"));
    e.solution = forces_from(v.get("solution"));
    const core::Value& external = v.get("external");
    e.load = pair_from(external.get("load"));
    e.reaction = pair_from(external.get("reaction"));
    return e;
}

core::Value TensionRow::to_value() const {
    return core::Value(core::Value::Map{{"member", core::Value(member)},
                                        {"dx", core::Value(dx)},
                                        {"dy", core::Value(dy)},
                                        {"L", core::Value(L)},
                                        {"t", core::Value(t)},
                                        {"N", core::Value(N)}});
}

TensionRow TensionRow::from_value(const core::Value& v) {
    return TensionRow{as_id(v.get("member")), v.get("dx").as_number(), v.get("dy").as_number(),
                      v.get("L").as_number(), v.get("t").as_number(),  v.get("N").as_number()};
}

std::vector<TensionRow> TensionRow::list_from_value(const core::Value& table) {
    return list_from<TensionRow>(table);
}

core::Value JointsRecord::to_value() const {
    core::Value::Map m;
    m.insert_or_assign("method", core::Value(method));
    m.insert_or_assign("zero_force", list_value(zero_force));
    m.insert_or_assign("sequence", list_value(sequence));
    m.insert_or_assign("simultaneous", ids_value(simultaneous));
    if (table) m.insert_or_assign("table", list_value(*table));
    return core::Value(std::move(m));
}

JointsRecord JointsRecord::from_value(const core::Value& record) {
    JointsRecord r;
    if (const core::Value* v = record.find("method")) r.method = v->as_text();
    if (const core::Value* v = record.find("zero_force")) {
        r.zero_force = list_from<ZeroForceEntry>(*v);
    }
    if (const core::Value* v = record.find("sequence")) r.sequence = list_from<JointEntry>(*v);
    if (const core::Value* v = record.find("simultaneous")) r.simultaneous = ids_from(*v);
    if (const core::Value* v = record.find("table")) r.table = TensionRow::list_from_value(*v);
    return r;
}

core::Value SectionEquation::to_value() const {
    core::Value::Map m;
    m.insert_or_assign("target", core::Value(target));
    m.insert_or_assign("about", about ? pair_value(*about) : core::Value());
    m.insert_or_assign("others", ids_value(others));
    return core::Value(std::move(m));
}

SectionEquation SectionEquation::from_value(const core::Value& v) {
    SectionEquation e;
    e.target = as_id(v.get("target"));
    const core::Value& about = v.get("about");
    if (!about.is_null()) {
        e.about = pair_from(about);
        e.others = ids_from(v.get("others"));
    } else if (const core::Value* others = v.find("others")) {
        e.others = ids_from(*others);
    }
    return e;
}

core::Value CutJoint::to_value() const {
    core::Value::Map m;
    m.insert_or_assign("joint", core::Value(joint));
    m.insert_or_assign("direction", pair_value(direction));
    return core::Value(std::move(m));
}

CutJoint CutJoint::from_value(const core::Value& v) {
    return CutJoint{as_id(v.get("joint")), pair_from(v.get("direction"))};
}

core::Value SectionsRecord::to_value() const {
    core::Value::Map m;
    m.insert_or_assign("method", core::Value("method_of_sections"));
    m.insert_or_assign("cut", ids_value(cut));
    m.insert_or_assign("side", ids_value(side));
    m.insert_or_assign("equations", list_value(equations));
    m.insert_or_assign("values", forces_value(values));
    m.insert_or_assign("joint", joint ? joint->to_value() : core::Value());
    return core::Value(std::move(m));
}

SectionsRecord SectionsRecord::from_value(const core::Value& record) {
    SectionsRecord r;
    r.cut = ids_from(record.get("cut"));
    r.side = ids_from(record.get("side"));
    r.equations = list_from<SectionEquation>(record.get("equations"));
    r.values = forces_from(record.get("values"));
    if (const core::Value* joint = record.find("joint"); joint != nullptr && !joint->is_null()) {
        r.joint = CutJoint::from_value(*joint);
    }
    return r;
}

// ---------------------------------------------------------------------------
// Shared frame

std::string indeterminate_message(int degree) {
    return "This truss is statically indeterminate (degree " + core::num::integer(degree) +
           "); choose an indeterminate method.";
}

std::string not_crossing_message(const std::string& member) {
    return "Member " + member +
           " has both ends on one side of this cut, so the cut does not pass through it. Select "
           "members that a single straight cut passes through.";
}

std::optional<std::string> _check(const Classification& cls) {
    if (cls.structure_type() != "truss") return std::string(NOT_PIN_JOINTED);
    if (cls.degree() != 0) return indeterminate_message(cls.degree());
    return std::nullopt;
}

statics::DeterminateResult _reactions(const StructuralModel& model) {
    return statics::solve_determinate(model, "truss");
}

AnalysisResult _result(const StructuralModel& /*model*/, const statics::DeterminateResult& sol,
                       core::Value record) {
    AnalysisResult out;
    out.ok = true;
    out.reactions = sol.reactions;
    for (const auto& [id, N] : sol.axial) {
        EndForces e;
        e.N_i = -N;
        e.N_j = N;
        out.end_forces.insert_or_assign(id, e);
        out.axial.insert_or_assign(id, N);
    }
    out.record = std::move(record);
    return out;
}

namespace {

AnalysisResult failed(std::string message) { return AnalysisResult{false, std::move(message)}; }

// The start of every truss method: the applicability check, then the
// reactions and member forces by statics into `sol`.  Gives the refusal to
// return when the check fails or the statics raise, otherwise nothing.
std::optional<AnalysisResult> checked_reactions(const StructuralModel& model,
                                                const Classification& cls,
                                                statics::DeterminateResult& sol) {
    if (auto err = _check(cls)) return failed(std::move(*err));
    try {
        sol = _reactions(model);
    } catch (const core::StaticsError& e) {
        return failed(e.what());
    }
    return std::nullopt;
}

}  // namespace

// ---------------------------------------------------------------------------
// Zero-force members

std::vector<ZeroForceEntry> zero_force_members(const StructuralModel& model) {
    std::set<int> supported;
    for (const auto& s : model.supports()) supported.insert(s.node());
    std::set<int> loaded;
    for (const auto& ld : model.nodal_loads()) {
        if (std::abs(ld.fx()) > LOAD_TOL || std::abs(ld.fy()) > LOAD_TOL) loaded.insert(ld.node());
    }

    std::vector<ZeroForceEntry> found;
    const auto is_found = [&found](int member_id) {
        return std::any_of(found.begin(), found.end(),
                           [member_id](const ZeroForceEntry& e) { return e.member == member_id; });
    };

    bool changed = true;
    while (changed) {
        changed = false;
        for (int joint : model.used_node_ids()) {
            if (supported.contains(joint) || loaded.contains(joint)) continue;
            std::vector<Member> rest;
            for (const Member& m : model.members_at(joint)) {
                if (!is_found(m.id())) rest.push_back(m);
            }
            std::vector<double> dir;
            for (const Member& m : rest) dir.push_back(direction(model, m, joint));

            if (rest.size() == 2) {
                const double d = between(dir[0], dir[1]);
                if (ANGLE_TOL < d && d < PI - ANGLE_TOL) {
                    found.push_back({rest[0].id(), joint, 1, std::nullopt});
                    found.push_back({rest[1].id(), joint, 1, std::nullopt});
                    changed = true;
                }
            } else if (rest.size() == 3) {
                constexpr int OTHERS[3][2] = {{1, 2}, {0, 2}, {0, 1}};
                for (int a = 0; a < 3; ++a) {
                    const int b = OTHERS[a][0];
                    const int c = OTHERS[a][1];
                    if (std::abs(between(dir[b], dir[c]) - PI) < ANGLE_TOL) {
                        found.push_back(
                            {rest[a].id(), joint, 2, std::make_pair(rest[b].id(), rest[c].id())});
                        changed = true;
                        break;
                    }
                }
            }
            if (changed) break;
        }
    }
    return found;
}

// ---------------------------------------------------------------------------
// Joint-by-joint sequence

std::pair<std::vector<JointEntry>, core::OrderedMap<int, double>> joint_sequence(
    const StructuralModel& model, const result::Reactions& reactions,
    const core::OrderedMap<int, double>& given) {
    core::OrderedMap<int, double> known = given;

    core::OrderedMap<int, Pair> react_at;
    for (const auto& r : reactions) {
        Pair p = react_at.contains(r.node) ? react_at.at(r.node) : Pair{0.0, 0.0};
        if (r.component == "Rx") {
            p.first += r.value;
        } else if (r.component == "Ry") {
            p.second += r.value;
        } else if (r.component == "Rn") {
            const double a = core::radians(r.direction_deg());
            p.first += r.value * std::cos(a);
            p.second += r.value * std::sin(a);
        }
        react_at.insert_or_assign(r.node, p);
    }
    core::OrderedMap<int, Pair> loads_at;
    for (const auto& ld : model.nodal_loads()) {
        Pair p = loads_at.contains(ld.node()) ? loads_at.at(ld.node()) : Pair{0.0, 0.0};
        p.first += ld.fx();
        p.second += ld.fy();
        loads_at.insert_or_assign(ld.node(), p);
    }

    std::vector<JointEntry> sequence;
    std::set<int> done;
    const std::size_t member_count = model.members().size();
    // The joints, and the members at each in member order, found once.
    const std::vector<int>& joints = model.used_node_ids();
    std::unordered_map<int, std::vector<const Member*>> at_joint;
    for (const Member& m : model.members()) {
        at_joint[m.i()].push_back(&m);
        if (m.j() != m.i()) at_joint[m.j()].push_back(&m);
    }

    // The joints open to a step: not yet done, with one or two members of
    // unknown force, ordered by (no external force, x, y, id), compared
    // exactly; the first is the next joint.  A joint's count of unknown
    // members changes only when a member at it becomes known, so only the
    // ends of the members each step solves are placed again.
    struct Candidate {
        int flag;
        double x;
        double y;
        int id;
        bool operator<(const Candidate& o) const {
            return std::tie(flag, x, y, id) < std::tie(o.flag, o.x, o.y, o.id);
        }
    };
    const auto candidate_of = [&](int joint) {
        const int flag = loads_at.contains(joint) || react_at.contains(joint) ? 0 : 1;
        const Node& n = model.node(joint);
        return Candidate{flag, n.x(), n.y(), joint};
    };
    std::unordered_map<int, std::size_t> unknown_count;
    std::unordered_map<int, Candidate> place;
    std::set<Candidate> open;
    for (int joint : joints) {
        std::size_t count = 0;
        for (const Member* m : at_joint[joint]) count += known.contains(m->id()) ? 0 : 1;
        unknown_count[joint] = count;
        const Candidate c = candidate_of(joint);
        place.emplace(joint, c);
        if (count >= 1 && count <= 2) open.insert(c);
    }
    // Marks member `id` known at the joints it meets (once at each joint
    // whose list holds it).
    const auto known_at = [&](int end) {
        const auto count = unknown_count.find(end);
        if (count == unknown_count.end()) return;
        const Candidate& c = place.at(end);
        if (count->second >= 1 && count->second <= 2) open.erase(c);
        --count->second;
        if (!done.contains(end) && count->second >= 1 && count->second <= 2) open.insert(c);
    };
    const auto now_known = [&](int id) {
        const Member& m = model.member(id);
        known_at(m.i());
        if (m.j() != m.i()) known_at(m.j());
    };

    while (known.size() < member_count) {
        if (open.empty()) break;
        const int joint = open.begin()->id;
        const std::vector<const Member*>& here_members = at_joint[joint];
        std::vector<int> unknowns;
        unknowns.reserve(2);
        for (const Member* m : here_members) {
            if (!known.contains(m->id())) unknowns.push_back(m->id());
        }
        const Pair load = loads_at.contains(joint) ? loads_at.at(joint) : Pair{0.0, 0.0};
        const Pair reaction = react_at.contains(joint) ? react_at.at(joint) : Pair{0.0, 0.0};
        double bx = -(load.first + reaction.first);
        double by = -(load.second + reaction.second);

        JointEntry entry;
        entry.joint = joint;
        entry.unknowns = std::move(unknowns);
        entry.load = load;
        entry.reaction = reaction;
        entry.members.reserve(here_members.size());
        const Node& here = model.node(joint);
        for (const Member* member : here_members) {
            const Member& m = *member;
            const Node& far = model.node(far_joint(m, joint));
            const double dx = far.x() - here.x();
            const double dy = far.y() - here.y();
            const double L = std::hypot(dx, dy);
            if (L == 0.0) throw core::ZeroDivisionError("float division by zero");
            const double c = dx / L;
            const double s = dy / L;
            JointMember rec{m.id(), c, s, degrees(std::atan2(s, c)), std::nullopt};
            if (known.contains(m.id())) {
                const double N = known.at(m.id());
                rec.known = N;
                bx -= N * c;
                by -= N * s;
            }
            entry.members.push_back(rec);
        }
        // The direction (c, s) of a member at this joint.
        const auto dir = [&entry](int id) {
            for (const JointMember& rec : entry.members)
                if (rec.member == id) return Pair{rec.c, rec.s};
            throw core::KeyError(core::num::integer(id));
        };

        std::array<double, 2> forces{};
        std::size_t solved = 0;
        if (entry.unknowns.size() == 1) {
            const auto [c, s] = dir(entry.unknowns[0]);
            forces[solved++] = std::abs(c) >= std::abs(s) ? bx / c : by / s;
        } else {
            const auto [c1, s1] = dir(entry.unknowns[0]);
            const auto [c2, s2] = dir(entry.unknowns[1]);
            // Two unknowns on one line: this joint waits until one of them
            // is found at another joint (its count then falls and it is
            // placed again); the next open joint is tried.
            if (std::abs(c1 * s2 - c2 * s1) < DET_TOL) {
                open.erase(place.at(joint));
                continue;
            }
            const auto x = core::linalg::solve_2x2(c1, c2, s1, s2, bx, by);
            forces[solved++] = x[0];
            forces[solved++] = x[1];
        }
        open.erase(place.at(joint));
        done.insert(joint);
        entry.solution.reserve(solved);
        for (std::size_t k = 0; k < solved; ++k) {
            known.insert_or_assign(entry.unknowns[k], forces[k]);
            entry.solution.insert_or_assign(entry.unknowns[k], forces[k]);
            now_known(entry.unknowns[k]);
        }
        sequence.push_back(std::move(entry));
    }
    return {std::move(sequence), std::move(known)};
}

// ---------------------------------------------------------------------------
// Method entries

AnalysisResult solve_joints(const StructuralModel& model, const Classification& cls,
                            const AnalysisOptions& /*options*/) {
    statics::DeterminateResult sol;
    if (auto refused = checked_reactions(model, cls, sol)) return std::move(*refused);

    JointsRecord record;
    record.zero_force = zero_force_members(model);
    core::OrderedMap<int, double> seed;
    for (const ZeroForceEntry& z : record.zero_force) seed.insert_or_assign(z.member, 0.0);
    auto [sequence, known] = joint_sequence(model, sol.reactions, seed);
    record.sequence = std::move(sequence);

    for (const Member& m : model.members()) {
        if (known.contains(m.id())) continue;
        record.simultaneous.push_back(m.id());
        known.insert_or_assign(m.id(), sol.axial.at(m.id()));
    }

    // A disagreement within the rounding of forces this large is no fault
    // of the geometry: the magnitudes are beyond what the check resolves.
    double largest = 0.0;
    for (const auto& [id, N] : sol.axial) largest = std::max(largest, std::abs(N));
    for (const auto& [id, v] : known) {
        const double N = sol.axial.at(id);
        if (std::abs(v - N) > CONSISTENCY_TOL * (1.0 + std::abs(v))) {
            if (!std::isfinite(v - N) || std::abs(v - N) <= 1e-12 * largest)
                throw core::OverflowError(std::string(result::TOO_LARGE));
            throw core::ValueError(std::string(INCONSISTENT));
        }
    }

    result::AxialMap reported;
    for (const auto& [id, N] : sol.axial) reported.insert_or_assign(id, known.at(id));
    sol.axial = std::move(reported);
    return _result(model, sol, record.to_value());
}

AnalysisResult solve_tension_coefficients(const StructuralModel& model, const Classification& cls,
                                          const AnalysisOptions& options) {
    AnalysisResult res = solve_joints(model, cls, options);
    if (!res.ok) return res;

    std::vector<TensionRow> rows;
    for (const Member& m : model.members()) {
        const double L = model.geometry(m).L;
        const Node& a = model.node(m.i());
        const Node& b = model.node(m.j());
        const double N = res.axial.at(m.id());
        if (L == 0.0) throw core::ZeroDivisionError("float division by zero");
        rows.push_back({m.id(), b.x() - a.x(), b.y() - a.y(), L, N / L, N});
    }
    res.record["method"] = core::Value("tension_coefficients");
    res.record["table"] = list_value(rows);
    return res;
}

AnalysisResult solve_equilibrium_matrix(const StructuralModel& model, const Classification& cls,
                                        const AnalysisOptions& /*options*/) {
    statics::DeterminateResult sol;
    if (auto refused = checked_reactions(model, cls, sol)) return std::move(*refused);
    core::Value::Map record;
    record.insert_or_assign("method", core::Value("equilibrium_matrix"));
    return _result(model, sol, core::Value(std::move(record)));
}

// ---------------------------------------------------------------------------
// Section cuts

std::pair<std::set<int>, std::set<int>> validate_cut(const StructuralModel& model,
                                                     const std::optional<std::vector<int>>& cut) {
    const std::set<int> ids = cut ? std::set<int>(cut->begin(), cut->end()) : std::set<int>{};
    if (ids.empty() || ids.size() > 4) throw core::ValueError(std::string(SELECT_ONE_TO_FOUR));
    for (int id : ids) {
        const bool exists = std::any_of(model.members().begin(), model.members().end(),
                                        [id](const Member& m) { return m.id() == id; });
        if (!exists) throw core::ValueError(std::string(SELECT_ONE_TO_FOUR));
    }

    core::OrderedMap<int, std::vector<int>> neighbours;
    for (int joint : model.used_node_ids()) neighbours.insert_or_assign(joint, std::vector<int>{});
    for (const Member& m : model.members()) {
        if (ids.contains(m.id())) continue;
        neighbours.at(m.i()).push_back(m.j());
        neighbours.at(m.j()).push_back(m.i());
    }

    std::set<int> placed;
    std::vector<std::set<int>> parts;
    for (const auto& [start, unused] : neighbours) {
        if (placed.contains(start)) continue;
        std::set<int> part{start};
        std::vector<int> stack{start};
        while (!stack.empty()) {
            const int joint = stack.back();
            stack.pop_back();
            for (int next : neighbours.at(joint)) {
                if (part.insert(next).second) stack.push_back(next);
            }
        }
        placed.insert(part.begin(), part.end());
        parts.push_back(std::move(part));
    }
    if (parts.size() != 2) throw core::ValueError(std::string(NOT_TWO_PARTS));
    // A section passes through each member it names: one end on each side.
    for (const Member& m : model.members()) {
        if (!ids.contains(m.id())) continue;
        if (parts[0].contains(m.i()) == parts[0].contains(m.j())) {
            throw core::ValueError(not_crossing_message(solution::labels::make_labels(model).m(m.id())));
        }
    }
    return {std::move(parts[0]), std::move(parts[1])};
}

std::optional<Pair> _intersection(const StructuralModel& model, int m1, int m2) {
    const auto [a1, b1] = ends(model, m1);
    const auto [a2, b2] = ends(model, m2);
    const Pair d1{b1->x() - a1->x(), b1->y() - a1->y()};
    const Pair d2{b2->x() - a2->x(), b2->y() - a2->y()};
    const double den = d1.first * d2.second - d1.second * d2.first;
    if (std::abs(den) < PARALLEL_TOL) return std::nullopt;
    const double t = ((a2->x() - a1->x()) * d2.second - (a2->y() - a1->y()) * d2.first) / den;
    return Pair{a1->x() + t * d1.first, a1->y() + t * d1.second};
}

bool isolating_cut(const StructuralModel& model, const std::vector<int>& cut) {
    const std::vector<int> ids = distinct(cut);
    const double on_line = ON_LINE_TOL * truss_size(model);
    for (int target : ids) {
        std::vector<int> others;
        for (int id : ids) {
            if (id != target) others.push_back(id);
        }
        const Pair d = vector_of(model, target);
        if (others.size() == 2) {
            if (const auto centre = _intersection(model, others[0], others[1])) {
                // Moments about the centre: the target's own line must miss it.
                const Node& a = *ends(model, target).first;
                const Pair arm{centre->first - a.x(), centre->second - a.y()};
                const double length = std::hypot(d.first, d.second);
                if (std::abs(cross(d, arm)) <= on_line * length) return false;
                continue;
            }
        }
        // Forces summed across the other members: the target must not be
        // parallel to them.
        for (int other : others) {
            if (std::abs(cross(d, vector_of(model, other))) < PARALLEL_TOL) return false;
        }
    }
    return true;
}

namespace {

// Unit vector of a member at `joint`, toward its other end.
Pair unit_from(const StructuralModel& model, const Member& m, int joint) {
    const Node& a = model.node(joint);
    const Node& b = model.node(far_joint(m, joint));
    const double dx = b.x() - a.x();
    const double dy = b.y() - a.y();
    const double L = std::hypot(dx, dy);
    if (L == 0.0) throw core::ZeroDivisionError("float division by zero");
    return {dx / L, dy / L};
}

}  // namespace

std::optional<CutJoint> cut_joint(const StructuralModel& model, const std::vector<int>& cut) {
    const std::vector<int> ids = distinct(cut);
    if (ids.size() != 4) return std::nullopt;
    std::set<int> first;
    try {
        first = validate_cut(model, ids).first;
    } catch (const core::ValueError&) {
        return std::nullopt;
    }
    // The three equations of the first part: each cut force pulls its end
    // in that part toward the other end.
    const Node& origin = model.node(*first.begin());
    core::linalg::Matrix A = core::linalg::Matrix::Zero(4, 4);
    for (std::size_t k = 0; k < 4; ++k) {
        const Member& m = model.member(ids[k]);
        const int near = first.contains(m.i()) ? m.i() : m.j();
        const Pair d = unit_from(model, m, near);
        const Node& e = model.node(near);
        const auto c = static_cast<core::linalg::Index>(k);
        A(0, c) = d.first;
        A(1, c) = d.second;
        A(2, c) = (e.x() - origin.x()) * d.second - (e.y() - origin.y()) * d.first;
    }
    const std::set<int> in_cut(ids.begin(), ids.end());
    for (int joint : model.used_node_ids()) {
        std::vector<Member> cut_here;
        std::vector<Pair> others;
        for (const Member& m : model.members_at(joint)) {
            if (in_cut.contains(m.id())) {
                cut_here.push_back(m);
            } else {
                others.push_back(unit_from(model, m, joint));
            }
        }
        if (cut_here.size() < 2) continue;
        // The joint's other members must lie on one line, so that summing
        // across it leaves the cut members alone.
        bool one_line = true;
        for (const Pair& u : others) one_line = one_line && std::abs(cross(u, others.front())) <= ON_LINE_TOL;
        if (!one_line) continue;
        std::vector<Pair> directions;
        if (others.empty()) {
            directions = {{1.0, 0.0}, {0.0, 1.0}};
        } else {
            Pair n{-others.front().second, others.front().first};
            // Read from left to right, else upward.
            if (n.first < -1e-12 || (std::abs(n.first) <= 1e-12 && n.second < 0.0)) n = {-n.first, -n.second};
            if (std::abs(n.first) <= 1e-12) n = {0.0, 1.0};
            if (std::abs(n.second) <= 1e-12) n = {1.0, 0.0};
            directions = {n};
        }
        for (const Pair& n : directions) {
            for (std::size_t k = 0; k < 4; ++k) A(3, static_cast<core::linalg::Index>(k)) = 0.0;
            for (const Member& m : cut_here) {
                const auto k = static_cast<core::linalg::Index>(
                    std::find(ids.begin(), ids.end(), m.id()) - ids.begin());
                const Pair d = unit_from(model, m, joint);
                A(3, k) = d.first * n.first + d.second * n.second;
            }
            if (core::linalg::matrix_rank(A) == 4) return CutJoint{joint, n};
        }
    }
    return std::nullopt;
}

std::optional<std::string> cut_refusal(const StructuralModel& model, const std::vector<int>& cut) {
    try {
        (void)validate_cut(model, cut);
    } catch (const core::ValueError& e) {
        std::string why = e.what();
        const std::vector<int> ids = distinct(cut);
        if (why == NOT_TWO_PARTS && ids.size() == 3) {
            // A K panel: the straight cut there crosses a fourth member.
            for (const Member& m : model.members()) {
                if (std::find(ids.begin(), ids.end(), m.id()) != ids.end()) continue;
                std::vector<int> four = ids;
                four.push_back(m.id());
                if (!cut_joint(model, four)) continue;
                return "This cut does not divide the truss into two parts: a straight cut through "
                       "these members also crosses member " +
                       solution::labels::make_labels(model).m(m.id()) +
                       ". Select all four (a K panel is cut through four members).";
            }
        }
        return why;
    }
    if (distinct(cut).size() == 4) {
        if (!cut_joint(model, cut)) return std::string(FOUR_WITHOUT_JOINT);
    } else if (!isolating_cut(model, cut)) {
        return std::string(CONCURRENT_CUT);
    }
    return std::nullopt;
}

namespace {

// The test of validate_cut without its messages, for searching many
// candidate cuts of one truss: the joints and member ends are indexed once,
// and each candidate is one pass of union-find over the members it leaves.
class CutTester {
public:
    CutTester(const StructuralModel& model, const std::vector<int>& used) {
        std::unordered_map<int, int> index;
        for (int id : used) index.emplace(id, static_cast<int>(index.size()));
        for (const Member& m : model.members()) ends_.push_back({m.id(), index.at(m.i()), index.at(m.j())});
        parent_.resize(used.size());
    }

    // True when validate_cut takes `cut` (distinct ids of members).
    bool valid(const std::vector<int>& cut) {
        if (cut.empty() || cut.size() > 4) return false;
        for (int id : cut) {
            if (std::none_of(ends_.begin(), ends_.end(), [id](const End& e) { return e.id == id; })) return false;
        }
        const auto in_cut = [&cut](int id) { return std::find(cut.begin(), cut.end(), id) != cut.end(); };
        for (std::size_t k = 0; k < parent_.size(); ++k) parent_[k] = static_cast<int>(k);
        std::size_t parts = parent_.size();
        for (const End& e : ends_) {
            if (in_cut(e.id)) continue;
            const int a = root(e.i);
            const int b = root(e.j);
            if (a != b) {
                parent_[static_cast<std::size_t>(a)] = b;
                --parts;
            }
        }
        if (parts != 2) return false;
        for (const End& e : ends_) {
            if (in_cut(e.id) && root(e.i) == root(e.j)) return false;
        }
        return true;
    }

    // The three-member cuts whose first two members are at positions `a` and
    // `b` (a < b, distinct member ids): every later position whose member,
    // with those two, validate_cut takes, in increasing order.  The rest of
    // the truss without the two must hold together, the third member must
    // be a bridge of it, and both must cross the bridge's two sides.
    void thirds(std::size_t a, std::size_t b, std::vector<std::size_t>& out) {
        out.clear();
        const std::size_t joints = parent_.size();
        if (adjacency_start_.empty()) index_adjacency();
        tin_.assign(joints, -1);
        low_.assign(joints, 0);
        tout_.assign(joints, 0);
        bridge_below_.assign(ends_.size(), -1);
        if (joints == 0) return;
        int clock = 0;
        frames_.clear();
        frames_.push_back({0, -1, adjacency_start_[0]});
        tin_[0] = low_[0] = clock++;
        while (!frames_.empty()) {
            Frame& f = frames_.back();
            if (f.next < adjacency_start_[static_cast<std::size_t>(f.joint) + 1]) {
                const Arc arc = adjacency_[f.next++];
                if (arc.edge == static_cast<int>(a) || arc.edge == static_cast<int>(b) || arc.edge == f.via) continue;
                const auto to = static_cast<std::size_t>(arc.to);
                if (tin_[to] >= 0) {
                    low_[static_cast<std::size_t>(f.joint)] = std::min(low_[static_cast<std::size_t>(f.joint)], tin_[to]);
                    continue;
                }
                tin_[to] = low_[to] = clock++;
                frames_.push_back({arc.to, arc.edge, adjacency_start_[to]});
                continue;
            }
            const Frame done = f;
            frames_.pop_back();
            const auto v = static_cast<std::size_t>(done.joint);
            tout_[v] = clock;
            if (frames_.empty()) break;
            const auto u = static_cast<std::size_t>(frames_.back().joint);
            low_[u] = std::min(low_[u], low_[v]);
            if (low_[v] > tin_[u]) bridge_below_[static_cast<std::size_t>(done.via)] = done.joint;
        }
        if (clock != static_cast<int>(joints)) return;  // already apart
        const auto crosses = [&](std::size_t e, int below) {
            const auto side = [&](int k) {
                const int t = tin_[static_cast<std::size_t>(k)];
                return tin_[static_cast<std::size_t>(below)] <= t && t < tout_[static_cast<std::size_t>(below)];
            };
            return side(ends_[e].i) != side(ends_[e].j);
        };
        for (std::size_t c = b + 1; c < ends_.size(); ++c) {
            const int below = bridge_below_[c];
            if (below >= 0 && crosses(a, below) && crosses(b, below)) out.push_back(c);
        }
    }

    // Whether the truss without the member at position `a` holds together,
    // and then in `label` a mark of each member of it (the member at `a`
    // gets none): zero for every member whose removal too parts it, and
    // equal marks for any two members whose removal together parts it.  Each
    // member off a spanning tree of the walk gets a fixed pseudo-random
    // mark, each member on it the exclusive-or of the marks of the members
    // off it whose cycles pass through it; two members part the truss
    // together exactly when the same cycles pass through both, so their
    // marks agree (marks that agree by chance only let a pair through to the
    // full test).
    bool marks_without(std::size_t a, std::vector<std::uint64_t>& label) {
        const std::size_t joints = parent_.size();
        if (adjacency_start_.empty()) index_adjacency();
        label.assign(ends_.size(), 0);
        if (joints == 0) return false;
        tin_.assign(joints, -1);
        mark_at_.assign(joints, 0);
        via_.assign(joints, -1);
        walked_.clear();
        seen_edge_.assign(ends_.size(), 0);
        frames_.clear();
        frames_.push_back({0, -1, adjacency_start_[0]});
        tin_[0] = 0;
        walked_.push_back(0);
        while (!frames_.empty()) {
            Frame& f = frames_.back();
            if (f.next < adjacency_start_[static_cast<std::size_t>(f.joint) + 1]) {
                const Arc arc = adjacency_[f.next++];
                const auto edge = static_cast<std::size_t>(arc.edge);
                if (edge == a || arc.edge == f.via || seen_edge_[edge] != 0) continue;
                seen_edge_[edge] = 1;
                const auto to = static_cast<std::size_t>(arc.to);
                if (tin_[to] >= 0) {
                    // Off the tree: a mark of its own, at both its ends.
                    std::uint64_t z = 0x9E3779B97F4A7C15ull * (edge + 1);
                    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
                    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
                    z ^= z >> 31;
                    label[edge] = z;
                    mark_at_[static_cast<std::size_t>(f.joint)] ^= z;
                    mark_at_[to] ^= z;
                    continue;
                }
                tin_[to] = static_cast<int>(walked_.size());
                via_[to] = arc.edge;
                walked_.push_back(arc.to);
                frames_.push_back({arc.to, arc.edge, adjacency_start_[to]});
                continue;
            }
            frames_.pop_back();
        }
        if (walked_.size() != joints) return false;
        // Latest first, each joint's marks below it go to the tree member
        // above it.
        for (std::size_t k = walked_.size(); k-- > 1;) {
            const auto v = static_cast<std::size_t>(walked_[k]);
            const auto up = static_cast<std::size_t>(via_[v]);
            label[up] = mark_at_[v];
            const End& e = ends_[up];
            const int parent = e.i == walked_[k] ? e.j : e.i;
            mark_at_[static_cast<std::size_t>(parent)] ^= mark_at_[v];
        }
        return true;
    }

    // True when no two members share an id.
    bool distinct_ids() const {
        std::vector<int> ids;
        for (const End& e : ends_) ids.push_back(e.id);
        std::sort(ids.begin(), ids.end());
        return std::adjacent_find(ids.begin(), ids.end()) == ids.end();
    }

private:
    struct End {
        int id, i, j;
    };
    struct Arc {
        int to, edge;
    };
    struct Frame {
        int joint, via;
        std::size_t next;
    };
    void index_adjacency() {
        const std::size_t joints = parent_.size();
        adjacency_start_.assign(joints + 1, 0);
        for (const End& e : ends_) {
            ++adjacency_start_[static_cast<std::size_t>(e.i) + 1];
            ++adjacency_start_[static_cast<std::size_t>(e.j) + 1];
        }
        for (std::size_t k = 0; k < joints; ++k) adjacency_start_[k + 1] += adjacency_start_[k];
        adjacency_.resize(adjacency_start_[joints]);
        std::vector<std::size_t> fill(adjacency_start_.begin(), adjacency_start_.end() - 1);
        for (std::size_t k = 0; k < ends_.size(); ++k) {
            const End& e = ends_[k];
            adjacency_[fill[static_cast<std::size_t>(e.i)]++] = {e.j, static_cast<int>(k)};
            adjacency_[fill[static_cast<std::size_t>(e.j)]++] = {e.i, static_cast<int>(k)};
        }
    }
    std::vector<std::size_t> adjacency_start_;
    std::vector<Arc> adjacency_;
    std::vector<int> tin_, low_, tout_, bridge_below_, via_, walked_;
    std::vector<std::uint64_t> mark_at_;
    std::vector<char> seen_edge_;
    std::vector<Frame> frames_;
    int root(int k) {
        while (parent_[static_cast<std::size_t>(k)] != k) {
            int& up = parent_[static_cast<std::size_t>(k)];
            up = parent_[static_cast<std::size_t>(up)];
            k = up;
        }
        return k;
    }
    std::vector<End> ends_;
    std::vector<int> parent_;
};

}  // namespace

std::vector<int> default_cut(const StructuralModel& model) {
    const std::vector<int>& used = model.used_node_ids();
    if (used.empty()) throw core::ValueError(std::string(SELECT_CUT));
    double lo = model.node(used.front()).x();
    double hi = lo;
    for (int id : used) {
        lo = std::min(lo, model.node(id).x());
        hi = std::max(hi, model.node(id).x());
    }
    const double mid = (lo + hi) / 2.0;

    const std::vector<Member>& members = model.members();
    const std::size_t n = members.size();

    CutTester tester(model, used);
    const auto score_of = [&](const std::vector<int>& cand) {
        double sum = 0.0;
        for (int id : cand) {
            const Member& m = model.member(id);
            sum += (model.node(m.i()).x() + model.node(m.j()).x()) / 2.0;
        }
        return std::abs(sum / static_cast<double>(cand.size()) - mid);
    };
    // The same score of the members at positions `pos` of the member list.
    std::vector<double> midpoint_x;
    for (const Member& m : members) midpoint_x.push_back((model.node(m.i()).x() + model.node(m.j()).x()) / 2.0);
    const auto score_at = [&](const std::vector<std::size_t>& pos) {
        double sum = 0.0;
        for (std::size_t p : pos) sum += midpoint_x[p];
        return std::abs(sum / static_cast<double>(pos.size()) - mid);
    };
    const auto score3 = [&](std::size_t a, std::size_t b, std::size_t c) {
        double sum = 0.0;
        sum += midpoint_x[a];
        sum += midpoint_x[b];
        sum += midpoint_x[c];
        return std::abs(sum / 3.0 - mid);
    };

    // Every combination of `size` members, lexicographic.
    const auto combinations = [&](std::size_t size) -> std::optional<std::vector<int>> {
        std::optional<std::vector<int>> held;
        double held_score = 0.0;
        std::vector<std::size_t> pos(size);
        for (std::size_t k = 0; k < size; ++k) pos[k] = k;
        std::vector<int> cand;
        bool more = n >= size;
        if (size == 3 && more && tester.distinct_ids()) {
            // The valid cuts alone, found pair by pair, in the same order.
            // A cut the search takes, found first (three members that a
            // vertical line through the panel nearest mid-span crosses),
            // bounds it from the start: a cut farther from mid-span than
            // that one can never be the one held at the end, so it needs no
            // test, and the cuts tested are taken in the same order.
            std::optional<double> bound;
            {
                std::set<double> xs;
                for (int id : used) xs.insert(model.node(id).x());
                std::optional<double> line;
                for (auto p = xs.begin(), q = std::next(p); p != xs.end() && q != xs.end(); ++p, ++q) {
                    const double x = (*p + *q) / 2.0;
                    if (!line || std::abs(x - mid) < std::abs(*line - mid)) line = x;
                }
                std::vector<std::size_t> crossing;
                for (std::size_t k = 0; k < n && line; ++k) {
                    const double x1 = model.node(members[k].i()).x();
                    const double x2 = model.node(members[k].j()).x();
                    if (std::min(x1, x2) < *line && *line < std::max(x1, x2)) crossing.push_back(k);
                }
                if (crossing.size() == 3) {
                    std::vector<int> ids;
                    for (std::size_t k : crossing) ids.push_back(members[k].id());
                    if (tester.valid(ids) && isolating_cut(model, ids)) {
                        bound = score3(crossing[0], crossing[1], crossing[2]);
                    }
                }
            }
            std::vector<std::size_t> thirds;
            std::vector<std::uint64_t> marks;
            // The members but `a` by (mark, position), and whether a later
            // one than each has its mark.
            std::vector<std::pair<std::uint64_t, std::size_t>> by_mark;
            by_mark.reserve(n);
            std::vector<char> mark_later(n, 0);
            for (std::size_t a = 0; a + 2 < n; ++a) {
                // A pair with a third member leaves the truss without `a`
                // whole, and neither b nor the third alone parts that, but
                // the two together do (a third that parted it alone would
                // leave b within one part): so a later member has b's mark.
                // Any other pair has no third to test.
                if (!tester.marks_without(a, marks)) continue;
                by_mark.clear();
                for (std::size_t c = 0; c < n; ++c) {
                    if (c != a) by_mark.emplace_back(marks[c], c);
                }
                std::sort(by_mark.begin(), by_mark.end());
                std::fill(mark_later.begin(), mark_later.end(), 0);
                for (std::size_t k = 0; k + 1 < by_mark.size(); ++k) {
                    if (by_mark[k + 1].first == by_mark[k].first) mark_later[by_mark[k].second] = 1;
                }
                for (std::size_t b = a + 1; b + 1 < n; ++b) {
                    if (mark_later[b] == 0) continue;
                    if (held) {
                        // Skip the pair when no third member can bring it nearer.
                        bool hope = false;
                        for (std::size_t c = b + 1; c < n && !hope; ++c) hope = score3(a, b, c) < held_score;
                        if (!hope) continue;
                    } else if (bound) {
                        bool hope = false;
                        for (std::size_t c = b + 1; c < n && !hope; ++c) hope = score3(a, b, c) <= *bound;
                        if (!hope) continue;
                    }
                    tester.thirds(a, b, thirds);
                    for (std::size_t c : thirds) {
                        const double score = score3(a, b, c);
                        if (held && !(score < held_score)) continue;
                        if (!held && bound && !(score <= *bound)) continue;
                        cand = {members[a].id(), members[b].id(), members[c].id()};
                        if (!isolating_cut(model, cand)) continue;
                        held = cand;
                        held_score = score;
                        // Nothing can be strictly nearer than mid-span itself.
                        if (held_score == 0.0) return held;
                    }
                }
            }
            return held;
        }
        while (more) {
            // Only a cut strictly nearer mid-span than the one held can
            // replace it, so the others need no test.
            const double score = score_at(pos);
            bool better = !held || score < held_score;
            if (better) {
                cand.clear();
                for (std::size_t p : pos) cand.push_back(members[p].id());
                better = tester.valid(cand) && isolating_cut(model, cand);
            }
            if (better) {
                held = cand;
                held_score = score;
                // Nothing can be strictly nearer than mid-span itself.
                if (held_score == 0.0) break;
            }
            // Next combination.
            std::size_t k = size;
            while (k > 0 && pos[k - 1] == n - size + (k - 1)) --k;
            if (k == 0) {
                more = false;
            } else {
                ++pos[k - 1];
                for (std::size_t q = k; q < size; ++q) pos[q] = pos[q - 1] + 1;
            }
        }
        return held;
    };

    // The panels a vertical line crosses: four members with a cut joint.
    const auto panels = [&]() -> std::optional<std::vector<int>> {
        std::set<double> xs;
        for (int id : used) xs.insert(model.node(id).x());
        std::optional<std::vector<int>> held;
        double held_score = 0.0;
        for (auto a = xs.begin(), b = std::next(a); a != xs.end() && b != xs.end(); ++a, ++b) {
            const double x = (*a + *b) / 2.0;
            std::vector<int> cand;
            for (const Member& m : members) {
                const double x1 = model.node(m.i()).x();
                const double x2 = model.node(m.j()).x();
                if (std::min(x1, x2) < x && x < std::max(x1, x2)) cand.push_back(m.id());
            }
            if (cand.size() != 4 || !cut_joint(model, cand)) continue;
            const double score = score_of(cand);
            if (!held || score < held_score) {
                held = cand;
                held_score = score;
            }
        }
        return held;
    };

    if (auto three = combinations(3)) return *three;
    if (auto panel = panels()) return *panel;
    if (auto two = combinations(2)) return *two;
    throw core::ValueError(std::string(SELECT_CUT));
}

AnalysisResult solve_sections(const StructuralModel& model, const Classification& cls,
                              const AnalysisOptions& options) {
    statics::DeterminateResult sol;
    if (auto refused = checked_reactions(model, cls, sol)) return std::move(*refused);

    std::vector<int> cut;
    if (options.section_cut && !options.section_cut->empty()) {
        cut = *options.section_cut;
    } else {
        cut = default_cut(model);
    }
    if (auto why = cut_refusal(model, cut)) throw core::ValueError(*why);
    auto [side_a, side_b] = validate_cut(model, cut);
    // Four members: a joint adds the fourth equation.
    const std::optional<CutJoint> joint = cut_joint(model, cut);

    std::set<int> supported;
    for (const auto& s : model.supports()) supported.insert(s.node());
    const auto weight = [&](const std::set<int>& side) {
        int w = 0;
        for (const auto& ld : model.nodal_loads()) w += side.contains(ld.node()) ? 1 : 0;
        for (int joint : supported) w += side.contains(joint) ? 1 : 0;
        return w;
    };
    const auto leftmost = [&](const std::set<int>& side) {
        double x = model.node(*side.begin()).x();
        for (int joint : side) x = std::min(x, model.node(joint).x());
        return x;
    };
    const int wa = weight(side_a);
    const int wb = weight(side_b);
    const double xa = leftmost(side_a);
    const double xb = leftmost(side_b);
    const bool keep_a = std::tie(wa, xa) <= std::tie(wb, xb);
    const std::set<int>& side = keep_a ? side_a : side_b;

    SectionsRecord record;
    record.cut = cut;
    record.side.assign(side.begin(), side.end());
    for (int mid : cut) {
        SectionEquation eq;
        eq.target = mid;
        for (int id : cut) {
            if (id != mid) eq.others.push_back(id);
        }
        if (eq.others.size() == 2) eq.about = _intersection(model, eq.others[0], eq.others[1]);
        record.equations.push_back(std::move(eq));
    }
    for (int id : cut) {
        if (!record.values.contains(id)) record.values.insert_or_assign(id, sol.axial.at(id));
    }
    record.joint = joint;
    return _result(model, sol, record.to_value());
}

}  // namespace solver::methods::truss
