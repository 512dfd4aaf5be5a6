#include "engine/analysis_checks.hpp"
#include "core/angle.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <limits>
#include <memory>
#include <numbers>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "core/errors.hpp"
#include "core/linalg.hpp"
#include "core/numtext.hpp"
#include "core/ordered_map.hpp"
#include "solver/kinematics.hpp"
#include "solver/methods/approximate.hpp"

namespace engine::analysis_checks {

using model::structure::MemberLoad;
using model::structure::ModelChanges;
using model::structure::NodalLoad;
using model::structure::Node;
using model::structure::Support;

namespace {

// A load is named by its label, or by its id when the label is empty.
std::string load_name(const std::string& label, int id) {
    return label.empty() ? core::num::integer(id) : label;
}

// A height or coordinate rounded to 6 decimal places, with a negative zero
// made positive so that it compares equal to zero in ordered sets.
double round6(double v) {
    return core::num::round_to(v, 6) + 0.0;
}

// The joint with this id, or nullptr when the model holds none.
const Node* find_node(const StructuralModel& model, int node_id) {
    if (!model.has_node(node_id)) return nullptr;
    return &model.node(node_id);
}

// Whether every member end, support and member load names a record of the
// model and every joint coordinate is finite: what the frame layout needs
// before it can be trusted to report an unsuitable frame only by a value
// error.
bool references_sound(const StructuralModel& model) {
    for (const auto& n : model.nodes()) {
        if (!std::isfinite(n.x()) || !std::isfinite(n.y())) return false;
    }
    for (const auto& m : model.members()) {
        if (!model.has_node(m.i()) || !model.has_node(m.j())) return false;
    }
    for (const auto& s : model.supports()) {
        if (!model.has_node(s.node()) || !std::isfinite(s.angle_deg())) return false;
    }
    std::unordered_set<int> member_ids;
    for (const auto& m : model.members()) member_ids.insert(m.id());
    for (const auto& ld : model.member_loads()) {
        if (!member_ids.contains(ld.member())) return false;
    }
    return true;
}

bool is_horizontal(const model::structure::Geometry& g) { return std::abs(g.s) < ANG_TOL; }
bool is_vertical(const model::structure::Geometry& g) { return std::abs(g.c) < ANG_TOL; }
bool is_inclined(const model::structure::Geometry& g) {
    return std::abs(g.c) > ANG_TOL && std::abs(g.s) > ANG_TOL;
}

bool has_joint_couple(const StructuralModel& model) {
    for (const auto& ld : model.nodal_loads()) {
        if (ld.mz() != 0.0) return true;
    }
    return false;
}

bool has_fixed_support(const StructuralModel& model) {
    for (const auto& s : model.supports()) {
        if (s.kind() == "fixed") return true;
    }
    return false;
}

}  // namespace

// ---------------------------------------------------------------------------
// Input checks

bool _finite(std::initializer_list<std::optional<double>> values) {
    for (const auto& v : values) {
        if (v.has_value() && !std::isfinite(*v)) return false;
    }
    return true;
}

InputChecks _input_checks(const StructuralModel& model, const Labels& labels) {
    InputChecks out;
    out.issues = model.input_issues();
    auto& issues = out.issues;

    std::unordered_set<int> node_ids;
    for (const auto& n : model.nodes()) node_ids.insert(n.id());
    std::unordered_set<int> member_ids;
    for (const auto& m : model.members()) member_ids.insert(m.id());

    for (const auto& n : model.nodes()) {
        if (!_finite({n.x(), n.y()})) {
            issues.push_back("Joint " + labels.n(n.id()) +
                             " has an invalid coordinate (not a finite number).");
            out.fatal = true;
        }
    }
    for (const auto& m : model.members()) {
        if (!node_ids.contains(m.i()) || !node_ids.contains(m.j())) {
            issues.push_back("Member " + labels.m(m.id()) +
                             " refers to a joint that does not exist.");
            out.fatal = true;
        }
        if (!_finite({m.E(), m.A(), m.I()})) {
            issues.push_back("Member " + labels.m(m.id()) +
                             " has an invalid section or material value (not a finite number).");
        }
    }
    for (const auto& s : model.supports()) {
        if (!node_ids.contains(s.node())) {
            issues.push_back("A support refers to joint " + labels.n(s.node()) +
                             ", which does not exist.");
            out.fatal = true;
        } else if (!_finite({s.angle_deg()})) {
            issues.push_back("The support at joint " + labels.n(s.node()) +
                             " has an invalid angle.");
            out.fatal = true;
        }
    }

    std::unordered_set<int> used;
    for (const auto& m : model.members()) {
        used.insert(m.i());
        used.insert(m.j());
    }

    for (const auto& ld : model.nodal_loads()) {
        const std::string name = load_name(ld.label(), ld.id());
        if (!node_ids.contains(ld.node())) {
            issues.push_back("Load " + name + " is applied at joint " + labels.n(ld.node()) +
                             ", which does not exist.");
        } else if (!used.contains(ld.node())) {
            issues.push_back("Load " + name + " is applied at joint " + labels.n(ld.node()) +
                             ", which is not connected to any member. Connect the joint or move "
                             "the load.");
        }
        if (!_finite({ld.fx(), ld.fy(), ld.mz()})) {
            issues.push_back("Load " + name + " has an invalid magnitude (not a finite number).");
            out.fatal = true;
        }
    }
    for (const auto& ld : model.member_loads()) {
        const std::string name = load_name(ld.label(), ld.id());
        if (!member_ids.contains(ld.member())) {
            issues.push_back("Load " + name + " is applied to member " + labels.m(ld.member()) +
                             ", which does not exist.");
            out.fatal = true;
        }
        if (!_finite({ld.a(), ld.b(), ld.dx(), ld.dy(), ld.p(), ld.w1(), ld.w2()})) {
            issues.push_back("Load " + name + " has an invalid value (not a finite number).");
            out.fatal = true;
        }
    }
    return out;
}

// ---------------------------------------------------------------------------
// Basic issues

BasicIssues basic_issues(const StructuralModel& model, const Labels& labels) {
    BasicIssues out;
    auto& issues = out.issues;
    auto& warnings = out.warnings;
    warnings = model.input_warnings();

    if (model.members().empty()) {
        issues.push_back("Draw at least one member.");
        for (const auto& msg : model.input_issues()) issues.push_back(msg);
        return out;
    }

    InputChecks checks = _input_checks(model, labels);
    for (auto& msg : checks.issues) issues.push_back(std::move(msg));
    if (checks.fatal) {
        std::vector<std::string> unique;
        std::unordered_set<std::string> seen;
        for (auto& msg : issues) {
            if (seen.insert(msg).second) unique.push_back(std::move(msg));
        }
        issues = std::move(unique);
        return out;
    }

    if (model.supports().empty()) {
        issues.push_back("Add supports so the structure cannot move freely.");
    }

    for (const auto& m : model.members()) {
        if (model.geometry(m).L <= 1e-9) {
            issues.push_back("Member " + labels.m(m.id()) + " has zero length.");
        }
    }

    // Connectivity: a depth-first search from end i of the first member.
    core::OrderedMap<int, std::vector<int>> adj;
    for (const auto& m : model.members()) {
        adj[m.i()].push_back(m.j());
        adj[m.j()].push_back(m.i());
    }
    const int start = adj.begin()->first;
    std::unordered_set<int> seen{start};
    std::vector<int> stack{start};
    while (!stack.empty()) {
        const int at = stack.back();
        stack.pop_back();
        for (const int next : adj.at(at)) {
            if (seen.insert(next).second) stack.push_back(next);
        }
    }
    if (seen.size() < adj.size()) {
        std::vector<std::string> loose;
        for (const auto& m : model.members()) {
            if (!seen.contains(m.i())) loose.push_back(labels.m(m.id()));
        }
        std::sort(loose.begin(), loose.end());
        std::string joined;
        for (std::size_t k = 0; k < loose.size(); ++k) {
            if (k > 0) joined += ", ";
            joined += loose[k];
        }
        issues.push_back("The structure is in separate pieces. Connect member(s) " + joined +
                         " to the rest of the structure.");
    }

    for (const auto& ld : model.member_loads()) {
        const double L = model.geometry(model.member(ld.member())).L;
        const double a = ld.a();
        const double end = ld.b().value_or(a);
        if (a < -1e-9 || end > L + 1e-9 || a > L + 1e-9) {
            issues.push_back("A load on member " + labels.m(ld.member()) +
                             " extends beyond the member (L = " + core::num::fixed(L, 2) +
                             " m).");
        }
    }

    if (model.member_loads().empty() && model.nodal_loads().empty()) {
        warnings.push_back("No loads are applied; all results will be zero.");
    }
    return out;
}

// ---------------------------------------------------------------------------
// Structure type

TypeDetection detect_type(const StructuralModel& model) {
    TypeDetection out;
    const bool has_member_loads = !model.member_loads().empty();
    const bool has_fixed = has_fixed_support(model);
    const std::optional<std::string>& declared = model.declared_type();
    std::set<std::string> roles;
    for (const auto& m : model.members()) roles.insert(m.role());

    auto declared_eq = [&](std::string_view t) { return declared.has_value() && *declared == t; };

    if (declared_eq("truss") || roles == std::set<std::string>{"truss"}) {
        if (has_fixed || has_joint_couple(model)) {
            out.notes.emplace_back(TRUSS_AS_FRAME_NOTE);
            out.type = _collinear(model) ? "beam" : "frame";
        } else {
            out.type = "truss";
        }
        return out;
    }
    if (declared_eq("beam") || declared_eq("frame")) {
        out.type = *declared;
        return out;
    }
    if (roles == std::set<std::string>{"beam"} || _collinear(model)) {
        out.type = "beam";
        return out;
    }
    if (has_fixed || has_member_loads || has_joint_couple(model)) {
        out.type = "frame";
        return out;
    }
    for (const auto& m : model.members()) {
        if (m.release_i() || m.release_j()) {
            out.type = "frame";
            return out;
        }
    }

    std::unordered_set<int> supported;
    for (const auto& s : model.supports()) supported.insert(s.node());
    bool every_joint_held = true;
    for (const int id : model.used_node_ids()) {
        if (model.members_at(id).size() < 2 && !supported.contains(id)) {
            every_joint_held = false;
            break;
        }
    }
    out.type = (every_joint_held && _triangulated(model)) ? "truss" : "frame";
    return out;
}

// ---------------------------------------------------------------------------
// Shape predicates

bool _collinear(const StructuralModel& model) {
    if (model.members().empty()) return false;
    const Member& first = model.members().front();
    const auto g = model.geometry(first);
    const Node* p0 = find_node(model, first.i());
    if (p0 == nullptr) return false;
    const double tol = 1e-9 * std::max(1.0, g.L);
    for (const int id : model.used_node_ids()) {
        const Node& q = model.node(id);
        const double d = std::abs((q.x() - p0->x()) * g.s - (q.y() - p0->y()) * g.c);
        if (d > tol) return false;
    }
    return true;
}

Member _as_truss(const Member& m) {
    return m.with([](Member::Fields& f) { f.role = "truss"; });
}

bool _triangulated(const StructuralModel& model) {
    try {
        std::vector<Member> members;
        members.reserve(model.members().size());
        for (const auto& m : model.members()) members.push_back(_as_truss(m));
        ModelChanges changes;
        changes.members = std::move(members);
        const auto copy = model.replace(changes);
        return solver::matrix::is_stable(*copy, "truss").ok;
    } catch (const std::exception&) {
        return false;
    }
}

bool _symmetric(const StructuralModel& model) {
    std::vector<std::pair<double, double>> points;
    for (const int id : model.used_node_ids()) {
        const Node& n = model.node(id);
        if (!std::isfinite(n.x()) || !std::isfinite(n.y())) return false;
        points.emplace_back(n.x(), n.y());
    }
    if (points.empty()) return false;
    double lo = points.front().first;
    double hi = points.front().first;
    for (const auto& p : points) {
        lo = std::min(lo, p.first);
        hi = std::max(hi, p.first);
    }
    const double axis = (lo + hi) / 2;
    // The two sets of rounded points, each as a sorted list without repeats.
    std::vector<std::pair<double, double>> mirrored;
    std::vector<std::pair<double, double>> actual;
    mirrored.reserve(points.size());
    actual.reserve(points.size());
    for (const auto& [x, y] : points) {
        mirrored.emplace_back(round6(2 * axis - x), round6(y));
        actual.emplace_back(round6(x), round6(y));
    }
    for (auto* list : {&mirrored, &actual}) {
        std::sort(list->begin(), list->end());
        list->erase(std::unique(list->begin(), list->end()), list->end());
    }
    return mirrored == actual;
}

// ---------------------------------------------------------------------------
// Stability

StabilityResult stability(const StructuralModel& model, std::string_view stype,
                          const Labels& labels) {
    const std::string_view kind = stype == "truss" ? "truss" : "frame";
    solver::matrix::Stability check;
    try {
        check = solver::matrix::is_stable(model, kind);
    } catch (const std::exception&) {
        return {"Unstable", {"The supports and connections do not hold the structure in place."},
                {}};
    }
    if (check.ok) return {"Stable", {}, {}};

    StabilityResult out{"Unstable", {}, {}};
    const std::size_t explained = std::min<std::size_t>(3, check.modes.size());
    for (std::size_t k = 0; k < explained; ++k) {
        std::string reason = _mode_reason(model, check.modes[k], labels);
        if (std::find(out.reasons.begin(), out.reasons.end(), reason) == out.reasons.end()) {
            out.reasons.push_back(std::move(reason));
        }
    }
    out.modes = std::move(check.modes);
    return out;
}

namespace {

double component(const MechanismMode& mode, const std::string& label) {
    const auto it = mode.find(label);
    return it == mode.end() ? 0.0 : it->second;
}

bool all_digits(std::string_view text) {
    if (text.empty()) return false;
    return std::all_of(text.begin(), text.end(), [](char ch) { return ch >= '0' && ch <= '9'; });
}

// "Joint X" for the joint spelled by the decimal digits of `digits`.
std::string joint_subject(std::string_view digits, const Labels& labels) {
    const auto value = core::num::parse_integer(digits);
    if (value && *value >= std::numeric_limits<int>::min() &&
        *value <= std::numeric_limits<int>::max()) {
        return "Joint " + labels.n(static_cast<int>(*value));
    }
    // Too large to be the id of any joint: it has no letter.
    return "Joint J" + (value ? core::num::integer(*value) : std::string(digits));
}

}  // namespace

std::string _mode_reason(const StructuralModel& model, const MechanismMode& mode,
                         const Labels& labels) {
    struct JointMotion {
        int id;
        double x, y, ux, uy;
    };
    std::vector<JointMotion> joints;
    for (const int id : model.used_node_ids()) {
        const Node& n = model.node(id);
        const std::string key = core::num::integer(id);
        joints.push_back({id, n.x(), n.y(), component(mode, "ux@" + key),
                          component(mode, "uy@" + key)});
    }
    double peak = 0.0;
    for (const auto& jm : joints) peak = std::max({peak, std::abs(jm.ux), std::abs(jm.uy)});

    if (peak < 1e-9) {
        for (const auto& [label, value] : mode) {
            if (!label.starts_with("rz") || !(std::abs(value) > 0.3)) continue;
            std::string_view rest(label);
            const auto at = rest.find('@');
            std::string_view id_text;
            if (at != std::string_view::npos) {
                id_text = rest.substr(at + 1);
                const auto at2 = id_text.find('@');
                if (at2 != std::string_view::npos) id_text = id_text.substr(0, at2);
            }
            const std::string subject =
                all_digits(id_text) ? joint_subject(id_text, labels) : "a released joint";
            return subject +
                   " can rotate freely: every member there is released and nothing holds it. "
                   "Remove one release or add a moment-resisting connection.";
        }
        return "The structure contains a mechanism; check hinges and releases.";
    }

    // Best rigid-body fit (tx, ty, w) of the joint translations.
    const auto n = static_cast<core::linalg::Index>(joints.size());
    core::linalg::Matrix A = core::linalg::Matrix::Zero(2 * n, 3);
    core::linalg::Vector b(2 * n);
    for (core::linalg::Index k = 0; k < n; ++k) {
        const auto& jm = joints[static_cast<std::size_t>(k)];
        A(2 * k, 0) = 1.0;
        A(2 * k, 2) = -jm.y;
        b(2 * k) = jm.ux;
        A(2 * k + 1, 1) = 1.0;
        A(2 * k + 1, 2) = jm.x;
        b(2 * k + 1) = jm.uy;
    }
    const auto ls = core::linalg::lstsq(A, b);
    const double tx = ls.x(0);
    const double ty = ls.x(1);
    const double w = ls.x(2);
    const double fit = (A * ls.x - b).cwiseAbs().maxCoeff();

    if (fit < 1e-6 * peak) {
        const double S = _size(model);
        if (std::abs(w) * std::max(1.0, S) < 1e-6 * peak) {
            constexpr double pi = std::numbers::pi;
            double ang = std::atan2(ty, tx);
            if (ang < 0) ang += pi;
            if (ang == pi) ang = 0.0;
            std::string direction;
            if (std::min(ang, pi - ang) < 0.05) {
                direction = "horizontal";
            } else if (std::abs(ang - pi / 2) < 0.05) {
                direction = "vertical";
            } else {
                direction = "inclined";
            }
            return "The supports do not prevent the structure from sliding in the " + direction +
                   " direction.";
        }
        return "All support reactions pass through one point or are parallel, so the structure "
               "can rotate as a rigid body.";
    }

    std::vector<std::string> moving;
    for (const auto& jm : joints) {
        if (std::sqrt(jm.ux * jm.ux + jm.uy * jm.uy) > 0.3 * peak) {
            moving.push_back(labels.n(jm.id));
        }
    }
    std::sort(moving.begin(), moving.end());
    if (moving.empty()) {
        // Only possible with components that are not numbers.
        return "The structure contains a mechanism; check hinges and releases.";
    }
    const std::string& first = moving.front();
    const std::size_t n_rest = std::min<std::size_t>(3, moving.size() - 1);
    std::string others;
    if (n_rest > 0) {
        others = " (and joint";
        if (n_rest > 1) others += "s";
        others += " ";
        for (std::size_t k = 1; k <= n_rest; ++k) {
            if (k > 1) others += ", ";
            others += moving[k];
        }
        others += ")";
    }
    return "Joint " + first + others +
           " can move without resistance. The structure contains an internal mechanism; check "
           "the hinges, releases and bracing at " +
           first + ".";
}

double _size(const StructuralModel& model) {
    const auto ids = model.used_node_ids();
    if (ids.empty()) return 1.0;
    const Node& n0 = model.node(ids.front());
    double xlo = n0.x(), xhi = n0.x(), ylo = n0.y(), yhi = n0.y();
    for (const int id : ids) {
        const Node& n = model.node(id);
        xlo = std::min(xlo, n.x());
        xhi = std::max(xhi, n.x());
        ylo = std::min(ylo, n.y());
        yhi = std::max(yhi, n.y());
    }
    return std::max({xhi - xlo, yhi - ylo, 1.0});
}

// ---------------------------------------------------------------------------
// Characteristics

namespace {

void beam_characteristics(const StructuralModel& model, Characteristics& out) {
    auto& tags = out.tags;
    const std::vector<int> order = beam_axis(model);
    const std::vector<int> vsup = vertical_supports(model);
    const std::unordered_set<int> vset(vsup.begin(), vsup.end());
    std::vector<int> vs;
    for (const int id : order) {
        if (vset.contains(id)) vs.push_back(id);
    }
    // Support kind per joint; where two supports name one joint, the later
    // one counts.
    std::unordered_map<int, std::string> kinds;
    for (const auto& s : model.supports()) kinds[s.node()] = s.kind();
    auto kind_is_fixed = [&](int id) {
        const auto it = kinds.find(id);
        return it != kinds.end() && it->second == "fixed";
    };

    out.spans = std::max(1, static_cast<int>(vs.size()) - 1);
    if (!order.empty()) {
        const int first = order.front();
        const int last = order.back();
        auto in_vs = [&](int id) { return std::find(vs.begin(), vs.end(), id) != vs.end(); };

        if (vs.size() >= 3) tags.insert("continuous");
        if (kind_is_fixed(first) || kind_is_fixed(last)) tags.insert("fixed_ended");
        if (!vs.empty() && (!in_vs(first) || !in_vs(last))) tags.insert("overhang");
        if (model.supports().size() == 1) {
            const int at = model.supports().front().node();
            if (kind_is_fixed(at) && (at == first || at == last)) tags.insert("cantilever");
        }
        if (vs.size() == 2 && std::set<int>(vs.begin(), vs.end()) == std::set<int>{first, last}) {
            int n_fixed = 0;
            for (const int id : {first, last}) {
                if (kind_is_fixed(id)) ++n_fixed;
            }
            if (n_fixed == 2) tags.insert("fixed_fixed");
            if (n_fixed == 1) tags.insert("propped_cantilever");
        }
    }

    if (tags.contains("internal_hinge")) {
        out.config = "Beam with Internal Hinge(s)";
    } else if (tags.contains("cantilever")) {
        out.config = "Cantilever Beam";
    } else if (tags.contains("fixed_fixed")) {
        out.config = "Fixed-Fixed Beam";
    } else if (tags.contains("propped_cantilever")) {
        out.config = "Propped Cantilever";
    } else if (tags.contains("continuous")) {
        out.config = "Continuous Beam (" + core::num::integer(out.spans) + " spans)";
    } else if (tags.contains("overhang")) {
        out.config = "Overhanging Beam";
    } else {
        out.config = "Simply Supported Beam";
    }
}

void frame_characteristics(const StructuralModel& model, int h, std::optional<int> sway_count,
                           Characteristics& out) {
    auto& tags = out.tags;

    // Sway modes of the frame without its free cantilevers; any failure
    // means no mode.
    bool sway = sway_count.value_or(0) > 0;
    if (!sway_count) {
        try {
            const auto shared = std::make_shared<const StructuralModel>(model);
            const auto pruned = solver::kinematics::prune_cantilevers(shared).first;
            sway = solver::kinematics::sway_mode_count(*pruned) > 0;
        } catch (const std::exception&) {
            sway = false;
        }
    }
    if (sway) tags.insert("sway_possible");

    bool orth = true;
    std::set<double> beam_levels;
    for (const auto& m : model.members()) {
        const auto g = model.geometry(m);
        if (!is_horizontal(g) && !is_vertical(g)) orth = false;
        if (is_horizontal(g)) {
            const Node* ni = find_node(model, m.i());
            if (ni != nullptr && std::isfinite(ni->y())) beam_levels.insert(round6(ni->y()));
        }
    }
    if (orth) tags.insert("orthogonal");
    if (beam_levels.size() >= 2) tags.insert("multistory");

    std::set<double> base;
    for (const auto& s : model.supports()) {
        const Node* n = find_node(model, s.node());
        if (n != nullptr && std::isfinite(n->y())) base.insert(round6(n->y()));
    }

    if (orth && base.size() == 1 && !beam_levels.empty() && *beam_levels.begin() > *base.begin() &&
        references_sound(model)) {
        try {
            const auto layout = solver::methods::approximate::_frame_layout(model);
            const auto& stories = layout.stories;
            bool regular = !stories.empty();
            for (const auto& story : stories) {
                if (story.columns.size() < 2) regular = false;
            }
            if (regular) tags.insert("regular_building_frame");
        } catch (const core::ValueError&) {
            // Not a regular building frame; nothing to report.
        }
    }

    bool gravity = false;
    for (const auto& ld : model.nodal_loads()) {
        if (std::abs(ld.fy()) > 1e-12 || std::abs(ld.mz()) > 1e-12) gravity = true;
    }
    for (const auto& ld : model.member_loads()) {
        if (std::abs(ld.dy()) > 1e-12 || ld.kind() == "moment") gravity = true;
    }
    if (tags.contains("lateral_load") && !gravity) tags.insert("lateral_only");

    const bool hinged =
        tags.contains("internal_hinge") && h >= 1 && model.supports().size() == 2;
    // Three hinges: the crown hinge and two supports that hold no moment; a
    // fixed foot is no hinge.
    bool hinged_feet = true;
    for (const auto& s : model.supports()) {
        const auto comps = s.components();
        if (std::find(comps.begin(), comps.end(), "Mz") != comps.end()) hinged_feet = false;
    }
    if (hinged && h == 1 && hinged_feet) {
        out.config = "Three-Hinged Frame";
    } else if (hinged) {
        out.config = "Rigid Frame with Hinges";
    } else if (tags.contains("multistory")) {
        out.config = "Multistory Rigid Frame";
    } else if (tags.contains("sway_possible")) {
        out.config = "Unbraced Rigid Frame (sidesway possible)";
    } else {
        out.config = "Rigid Frame";
    }
    out.spans = static_cast<int>(model.members().size());
}

}  // namespace

Characteristics characteristics(const StructuralModel& model, std::string_view stype, int h,
                                const Labels& labels, std::optional<int> sway_count) {
    Characteristics out;
    auto& tags = out.tags;
    out.spans = static_cast<int>(model.members().size());
    const bool truss = stype == "truss";

    if (h > 0) tags.insert("internal_hinge");
    if (!truss) {
        for (const auto& m : model.members()) {
            if (is_inclined(model.geometry(m))) {
                tags.insert("inclined_members");
                break;
            }
        }
    }
    bool lateral = false;
    for (const auto& ld : model.nodal_loads()) {
        if (std::abs(ld.fx()) > 1e-12) lateral = true;
    }
    for (const auto& ld : model.member_loads()) {
        if (std::abs(ld.dx()) > 1e-12) lateral = true;
    }
    if (lateral) tags.insert("lateral_load");
    for (const auto& m : model.members()) {
        // A truss member, or an axial-only bar in a frame, needs E and A; a
        // beam or frame member E and I for the classical methods, and A as
        // well for the stiffness method.
        if (!m.has_EA()) tags.insert("missing_EA:" + labels.m(m.id()));
        if (!truss && !m.has_properties(false)) {
            tags.insert("missing_EI:" + labels.m(m.id()));
            if (m.axial_only()) tags.insert("missing_bar:" + labels.m(m.id()));
        }
    }

    if (stype == "beam") {
        beam_characteristics(model, out);
    } else if (stype == "frame") {
        frame_characteristics(model, h, sway_count, out);
    } else {
        out.config = "Plane Truss";
    }

    if (_symmetric(model)) tags.insert("symmetric");
    return out;
}

// ---------------------------------------------------------------------------
// Beam axis and vertical supports

bool sections_without_material(const StructuralModel& model) {
    if (model.members().empty()) return false;
    for (const auto& m : model.members()) {
        if (m.E().has_value() && *m.E() > 0.0) return false;
        if (m.axial_only()) continue;
        if (!m.I().has_value() || !(*m.I() > 0.0) || !std::isfinite(*m.I())) return false;
    }
    return true;
}

std::vector<int> beam_axis(const StructuralModel& model) {
    if (model.members().empty()) return {};
    const Member& first = model.members().front();
    const auto g = model.geometry(first);
    double x0 = 0.0;
    double y0 = 0.0;
    if (const Node* origin = find_node(model, first.i())) {
        x0 = origin->x();
        y0 = origin->y();
    }
    std::vector<std::pair<double, int>> keyed;
    for (const int id : model.used_node_ids()) {
        const Node& n = model.node(id);
        keyed.emplace_back((n.x() - x0) * g.c + (n.y() - y0) * g.s, id);
    }
    // Exact comparison; a projection that is not a number (a damaged
    // coordinate) sorts after every number, so the order stays well defined.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
        if (std::isnan(a.first)) return false;
        if (std::isnan(b.first)) return true;
        return a.first < b.first;
    });
    std::vector<int> out;
    out.reserve(keyed.size());
    for (const auto& k : keyed) out.push_back(k.second);
    return out;
}

std::vector<int> vertical_supports(const StructuralModel& model) {
    std::vector<int> out;
    for (const auto& s : model.supports()) {
        // Only a component the support really provides holds the beam up: a
        // released "Ry" or "Rn" leaves the joint free to move vertically.
        for (const std::string& c : s.components()) {
            if (c == "Ry" ||
                (c == "Rn" && std::abs(std::sin(core::radians(s.angle_deg()))) > 1e-6)) {
                out.push_back(s.node());
                break;
            }
        }
    }
    return out;
}

}  // namespace engine::analysis_checks
