#include "logic/model_check.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <set>

#include "core/cancel.hpp"
#include "core/text.hpp"
#include "core/errors.hpp"
#include "core/numtext.hpp"
#include "engine/engine.hpp"
#include "logic/section_props.hpp"
#include "logic/stores.hpp"
#include "model/from_canvas/from_canvas.hpp"

namespace logic {

namespace {

using core::Value;
using core::num::fixed;
using core::num::integer;
using core::num::integer_or_none;

using core::text::lower;

std::string_view trim(std::string_view s) {
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
    while (!s.empty() && space(s.front())) s.remove_prefix(1);
    while (!s.empty() && space(s.back())) s.remove_suffix(1);
    return s;
}

// --- readings of the normalisers ----------------------------------------------------

// A number, or text holding a decimal number.
std::optional<double> decimal(const Value& v) {
    if (v.is_bool()) return v.as_bool() ? 1.0 : 0.0;
    if (v.is_number()) return v.as_number();
    if (v.is_text()) return core::num::parse_real(v.as_text());
    return std::nullopt;
}

// An integer, a number truncated toward zero, or text holding a whole number.
std::optional<std::int64_t> whole(const Value& v) {
    if (v.is_bool()) return v.as_bool() ? 1 : 0;
    if (v.is_int()) return v.as_int();
    if (v.is_real()) {
        const double d = std::trunc(v.as_real());
        if (std::isfinite(d) && std::abs(d) < 9.2e18) return static_cast<std::int64_t>(d);
        return std::nullopt;
    }
    if (v.is_text()) return core::num::parse_integer(v.as_text());
    return std::nullopt;
}

std::string text_reading(const Value& v) { return v.is_text() ? v.as_text() : v.str(); }

// The first of `keys` whose value is given (present and true); the last
// key's value (null when missing) when none before it is.
Value first_given(const Value& record, std::initializer_list<const char*> keys) {
    const char* last = *(keys.end() - 1);
    for (const char* key : keys) {
        const Value* v = record.find(key);
        if (key == last) return v ? *v : Value();
        if (v && detail::truthy(*v)) return *v;
    }
    return Value();
}

// The same with a constant after the keys.
Value first_given_or(const Value& record, std::initializer_list<const char*> keys, Value constant) {
    for (const char* key : keys) {
        const Value* v = record.find(key);
        if (v && detail::truthy(*v)) return *v;
    }
    return constant;
}

std::optional<Value> element(const Value& entry, std::size_t i) {
    if (!entry.is_list() || entry.size() <= i) return std::nullopt;
    return entry.at(i);
}

[[noreturn]] void not_a_collection(const char* what, const Value& v) {
    throw core::TypeError(std::string(what) + " must be a map or a list, not " + v.type_name());
}

// --- the geometry of crossings ----------------------------------------------------------

using Pt = std::pair<double, double>;

double orient(const Pt& p, const Pt& q, const Pt& r) {
    return (q.first - p.first) * (r.second - p.second) - (q.second - p.second) * (r.first - p.first);
}

bool on_seg(const Pt& p, const Pt& q, const Pt& r) {
    return std::min(p.first, r.first) - 1e-9 <= q.first && q.first <= std::max(p.first, r.first) + 1e-9 &&
           std::min(p.second, r.second) - 1e-9 <= q.second && q.second <= std::max(p.second, r.second) + 1e-9;
}

bool seg_intersect(const Pt& a1, const Pt& a2, const Pt& b1, const Pt& b2) {
    const double o1 = orient(a1, a2, b1);
    const double o2 = orient(a1, a2, b2);
    const double o3 = orient(b1, b2, a1);
    const double o4 = orient(b1, b2, a2);
    if (o1 * o2 < 0 && o3 * o4 < 0) return true;
    return (std::abs(o1) < 1e-12 && on_seg(a1, b1, a2)) || (std::abs(o2) < 1e-12 && on_seg(a1, b2, a2)) ||
           (std::abs(o3) < 1e-12 && on_seg(b1, a1, b2)) || (std::abs(o4) < 1e-12 && on_seg(b1, a2, b2));
}

bool finite(const Pt& p) { return std::isfinite(p.first) && std::isfinite(p.second); }

// The pairs (a, b), a < b, of segments that may meet under seg_intersect's
// tolerances: those passing through a common cell of a grid laid over the
// segments.  A segment covers, column by column of the grid, the cells its
// stretch in that column (grown by the tolerance) reaches, so a pair found
// nowhere cannot meet; the work follows the number of segments and of the
// pairs that share a cell.  Segments with a coordinate that is not finite
// are left out.  Each list of partners is sorted.
std::vector<std::vector<std::size_t>> near_pairs(const std::vector<std::pair<Pt, Pt>>& segs) {
    std::vector<std::vector<std::size_t>> out(segs.size());
    double x0 = std::numeric_limits<double>::infinity(), y0 = x0, x1 = -x0, y1 = -x0, extent = 0.0;
    std::size_t count = 0;
    for (const auto& [a, b] : segs) {
        if (!finite(a) || !finite(b)) continue;
        x0 = std::min({x0, a.first, b.first}), x1 = std::max({x1, a.first, b.first});
        y0 = std::min({y0, a.second, b.second}), y1 = std::max({y1, a.second, b.second});
        extent += std::max(std::abs(b.first - a.first), std::abs(b.second - a.second));
        ++count;
    }
    if (count < 2) return out;
    const double scale = std::max({std::abs(x0), std::abs(x1), std::abs(y0), std::abs(y1), 1.0});
    const double margin = 2e-9 + 1e-13 * scale;
    x0 -= 2.0 * margin, y0 -= 2.0 * margin, x1 += 2.0 * margin, y1 += 2.0 * margin;
    const double W = x1 - x0, H = y1 - y0;
    // Cells about as large as a typical segment, and no more of them along
    // a side than 2^20, nor in all than a few per segment.
    double c = extent / double(count);
    c = std::max({c, W / 1048576.0, H / 1048576.0, std::sqrt(W * H / (4.0 * double(count))), 4.0 * margin});
    const auto columns = static_cast<std::int64_t>(std::floor(W / c)) + 1;
    const auto rows = static_cast<std::int64_t>(std::floor(H / c)) + 1;
    auto index = [&](double v, double lo, std::int64_t n) {
        const double q = std::floor((v - lo) / c);
        return std::clamp(static_cast<std::int64_t>(std::max(q, -1.0)), std::int64_t{0}, n - 1);
    };
    std::vector<std::pair<std::int64_t, std::size_t>> cells;  // (cell, segment)
    for (std::size_t k = 0; k < segs.size(); ++k) {
        if (k % 1024 == 0) core::cancel::check();
        const auto& [a, b] = segs[k];
        if (!finite(a) || !finite(b)) continue;
        const double ax = std::min(a.first, b.first), bx = std::max(a.first, b.first);
        const double ay = std::min(a.second, b.second), by = std::max(a.second, b.second);
        const double dx = b.first - a.first, dy = b.second - a.second;
        const std::int64_t c0 = index(ax - margin, x0, columns), c1 = index(bx + margin, x0, columns);
        for (std::int64_t col = c0; col <= c1; ++col) {
            double lo = ay, hi = by;
            if (std::abs(dx) >= c) {
                // The stretch over this column (and the margin either side).
                const double xa = std::max(ax, x0 + double(col) * c - margin);
                const double xb = std::min(bx, x0 + double(col + 1) * c + margin);
                // The rounding of these heights stays below `err`.
                const double slope = dy / dx;
                const double err = 8.0 * std::numeric_limits<double>::epsilon() * scale * (1.0 + std::abs(slope));
                const double ya = a.second + (xa - a.first) * slope;
                const double yb = a.second + (xb - a.first) * slope;
                lo = std::max(ay, std::min(ya, yb) - 0.25 * c - err);
                hi = std::min(by, std::max(ya, yb) + 0.25 * c + err);
            }
            const std::int64_t r0 = index(lo - margin, y0, rows), r1 = index(hi + margin, y0, rows);
            for (std::int64_t row = r0; row <= r1; ++row) cells.emplace_back(col * rows + row, k);
        }
    }
    std::sort(cells.begin(), cells.end());
    for (std::size_t g = 0; g < cells.size();) {
        core::cancel::check();
        std::size_t e = g;
        while (e < cells.size() && cells[e].first == cells[g].first) ++e;
        for (std::size_t p = g; p < e; ++p) {
            for (std::size_t q = p + 1; q < e; ++q) out[cells[p].second].push_back(cells[q].second);
        }
        g = e;
    }
    for (auto& partners : out) {
        std::sort(partners.begin(), partners.end());
        partners.erase(std::unique(partners.begin(), partners.end()), partners.end());
    }
    return out;
}

Value id_list(const std::vector<std::int64_t>& ids) {
    Value::List l;
    for (auto id : ids) l.emplace_back(id);
    return Value(std::move(l));
}

// --- one run of the check -------------------------------------------------------------

class Run {
public:
    Run(const PointMap& P, const MemberMap& M, const SupportList& S, const std::vector<LoadPtr>& loads,
        const CheckNames& names, const MaterialLookup& has_material)
        : P(P), M(M), S(S), loads(loads), names(names), has_material(has_material) {}

    Value check(const std::optional<std::vector<std::string>>& member_types, const MemberReleases& releases);

private:
    const PointMap& P;
    const MemberMap& M;
    const SupportList& S;
    const std::vector<LoadPtr>& loads;
    const CheckNames& names;
    const MaterialLookup& has_material;
    std::vector<std::string> issues;
    std::vector<std::string> warnings;

    // A joint, member or load that exists, as the texts name it.
    std::string joint(std::int64_t id) const { return names.joint ? names.joint(id) : integer(id); }
    std::string member(std::int64_t id) const { return names.member ? names.member(id) : integer(id); }
    std::string load_name(const Load& load) const { return names.load ? names.load(load) : integer(load.id); }
    // "[3, 5]", or "[C, E]" with the joints' names.
    std::string joint_list(const std::vector<std::int64_t>& ids) const {
        if (!names.joint) return id_list(ids).repr();
        std::string out;
        for (const std::int64_t id : ids) out += (out.empty() ? "" : ", ") + names.joint(id);
        return "[" + out + "]";
    }

    void geometry_checks();
    void load_checks();
    void position_check(const Load& load, const std::string& prefix, const std::string& missing_ending);
    std::optional<double> member_length(std::optional<std::int64_t> mid) const;
    std::string configuration(const std::string& type) const;
    Value geometry_record() const;
};

std::optional<double> Run::member_length(std::optional<std::int64_t> mid) const {
    if (!mid) return std::nullopt;
    auto m = M.find(*mid);
    if (m == M.end()) return std::nullopt;
    auto a = P.find(m->second.first);
    auto b = P.find(m->second.second);
    if (a == P.end() || b == P.end()) return std::nullopt;
    const double dx = b->second.first - a->second.first;
    const double dy = b->second.second - a->second.second;
    return std::sqrt(dx * dx + dy * dy);
}

void Run::geometry_checks() {
    if (P.empty()) issues.emplace_back(check_text::NO_NODES);
    if (M.empty()) issues.emplace_back(check_text::NO_MEMBERS);

    std::size_t step = 0;
    for (const auto& [m, ends] : M) {
        if (step++ % 1024 == 0) core::cancel::check();
        const auto [i, j] = ends;
        if (!P.contains(i) || !P.contains(j)) {
            issues.push_back("Member " + member(m) + " references invalid node index(es): " + integer(i) + "->" +
                             integer(j) + ". Ensure both nodes exist.");
        } else if (i == j) {
            issues.push_back("Member " + member(m) + " has identical start/end node (" + joint(i) +
                             "). Split or remove zero-length member.");
        } else {
            const Pt a = P.at(i), b = P.at(j);
            if (std::abs(a.first - b.first) < 1e-9 && std::abs(a.second - b.second) < 1e-9) {
                issues.push_back("Member " + member(m) + " has zero length at node " + joint(i) +
                                 ". Move or delete.");
            }
        }
    }

    // Coincident joints on a 1e-6 grid; half to even; −0 and +0 one key.
    std::map<std::pair<double, double>, std::int64_t> seen;
    for (const auto& [n, xy] : P) {
        if (step++ % 1024 == 0) core::cancel::check();
        if (!finite(xy)) continue;
        const std::pair<double, double> key{core::num::round_half_even(xy.first * 1000000.0) + 0.0,
                                            core::num::round_half_even(xy.second * 1000000.0) + 0.0};
        if (auto it = seen.find(key); it != seen.end()) {
            warnings.push_back("Node " + joint(n) + " coincident with node " + joint(it->second) + " at (" +
                               fixed(xy.first, 4) + ", " + fixed(xy.second, 4) + "). Consider merging.");
        } else {
            seen.emplace(key, n);
        }
    }

    if (!P.empty() && !M.empty()) {
        std::map<std::int64_t, std::vector<std::int64_t>> adj;
        for (const auto& [n, xy] : P) adj[n];
        std::set<std::int64_t> involved;
        for (const auto& [m, ends] : M) {
            const auto [i, j] = ends;
            if (P.contains(i) && P.contains(j)) {
                adj[i].push_back(j);
                adj[j].push_back(i);
            }
            involved.insert(i);
            involved.insert(j);
        }
        std::set<std::int64_t> visited;
        std::vector<std::int64_t> stack{*involved.begin()};
        while (!stack.empty()) {
            if (step++ % 1024 == 0) core::cancel::check();
            const std::int64_t n = stack.back();
            stack.pop_back();
            if (visited.contains(n)) continue;
            visited.insert(n);
            if (auto it = adj.find(n); it != adj.end()) {
                for (std::int64_t k : it->second) {
                    if (!visited.contains(k)) stack.push_back(k);
                }
            }
        }
        std::vector<std::int64_t> unconnected;
        for (std::int64_t n : involved) {
            if (!visited.contains(n)) unconnected.push_back(n);
        }
        if (!unconnected.empty()) {
            issues.push_back("Model has multiple disconnected parts. Nodes not connected: " +
                             joint_list(unconnected) + ". Connect components or analyze separately.");
        }
        std::vector<std::int64_t> isolated;
        for (const auto& [n, xy] : P) {
            if (!involved.contains(n)) isolated.push_back(n);
        }
        if (!isolated.empty()) {
            warnings.push_back(std::string(check_text::ISOLATED_NODES) + joint_list(isolated) +
                               ". Delete or connect as needed.");
        }
        // Members whose ends both exist, in member order, and the pairs of
        // them that may meet; each pair is then tested in member order.
        std::vector<std::pair<std::int64_t, std::pair<std::int64_t, std::int64_t>>> list;
        std::vector<std::pair<Pt, Pt>> segs;
        for (const auto& [m, ends] : M) {
            const auto a = P.find(ends.first), b = P.find(ends.second);
            if (a == P.end() || b == P.end()) continue;
            list.emplace_back(m, ends);
            segs.emplace_back(a->second, b->second);
        }
        const auto partners = near_pairs(segs);
        for (std::size_t a = 0; a < list.size(); ++a) {
            if (a % 1024 == 0) core::cancel::check();
            const auto& [m1, e1] = list[a];
            const auto& [a1, a2] = segs[a];
            for (const std::size_t b : partners[a]) {
                const auto& [m2, e2] = list[b];
                const std::int64_t ends[4] = {e1.first, e1.second, e2.first, e2.second};
                bool shared = false;
                for (int u = 0; u < 4; ++u) {
                    for (int v = u + 1; v < 4; ++v) shared = shared || ends[u] == ends[v];
                }
                if (shared) continue;
                const auto& [b1, b2] = segs[b];
                // Non-finite coordinates cross nothing.
                if (!finite(a1) || !finite(a2) || !finite(b1) || !finite(b2)) continue;
                if (seg_intersect(a1, a2, b1, b2)) {
                    warnings.push_back("Members " + member(m1) + " and " + member(m2) +
                                       " cross without a node at intersection. Add a node to connect or adjust "
                                       "geometry.");
                }
            }
        }
    }

    if (S.empty()) {
        issues.emplace_back(check_text::NO_SUPPORTS);
        return;
    }
    for (const auto& s : S) {
        if (!P.contains(s.node)) {
            issues.push_back("Support at node index " + integer(s.node) + " does not reference an existing node.");
        }
    }
    core::OrderedMap<std::int64_t, int> seen_sup;
    for (const auto& s : S) ++seen_sup[s.node];
    std::vector<std::int64_t> repeated;
    for (const auto& [n, count] : seen_sup) {
        if (count > 1) repeated.push_back(n);
    }
    if (!repeated.empty()) {
        warnings.push_back("Multiple supports at nodes " + joint_list(repeated) + ". Verify this is intentional.");
    }
}

void Run::position_check(const Load& load, const std::string& prefix, const std::string& missing_ending) {
    const double L = member_length(load.member_id).value_or(0.0);
    const bool exists = load.member_id && M.contains(*load.member_id);
    const std::string head =
        prefix + load_name(load) + " on member " + (exists ? member(*load.member_id) : integer_or_none(load.member_id));
    if (!load.x) {
        issues.push_back(head + missing_ending);
        return;
    }
    const double x = *load.x;
    if (x < -1e-6 || x > L + 1e-6) {
        issues.push_back(head + " has x=" + fixed(x, 3) + " outside member length " + fixed(L, 3) + " m.");
    }
}

void Run::load_checks() {
    if (loads.empty()) {
        issues.emplace_back(check_text::NO_LOADS);
        return;
    }
    std::size_t step = 0;
    for (const auto& ptr : loads) {
        if (step++ % 256 == 0) core::cancel::check();
        const Load& l = *ptr;
        const std::string id = load_name(l);
        const std::string kind = lower(l.type.value_or(""));
        const bool on_member = l.scope == "member";

        if (on_member) {
            if (!l.member_id || !M.contains(*l.member_id)) {
                issues.push_back("Load #" + id + " targets missing/invalid member id " + integer_or_none(l.member_id) + ".");
            }
        } else if (l.scope == "node") {
            if (!l.node_id || !P.contains(*l.node_id)) {
                issues.push_back("Load #" + id + " targets missing/invalid node id " + integer_or_none(l.node_id) + ".");
            }
        } else {
            issues.push_back("Load #" + id + " has invalid scope: " + l.scope.value_or("None") + ".");
        }

        if (kind == "point") {
            if (!l.P_kN) issues.push_back("Point load #" + id + " missing magnitude (kN). Specify P_kN.");
            if (on_member) position_check(l, "Point load #", " missing distance x along member (m).");
        } else if (kind == "moment") {
            if (!l.M_kNm) issues.push_back("Moment load #" + id + " missing magnitude (kN.m). Specify M_kNm.");
            if (on_member) position_check(l, "Moment load #", " needs a distance x from the member start.");
        } else if (kind == "udl") {
            if (!l.w_kNpm) issues.push_back("UDL load #" + id + " missing w (kN/m). Specify w_kNpm.");
        } else if (kind == "trapezoid") {
            if (!l.w1_kNpm || !l.w2_kNpm) {
                issues.push_back("Trapezoidal load #" + id + " missing w1/w2 (kN/m). Specify both.");
            }
        } else if (kind == "triangle") {
            if (!l.wmax_kNpm) issues.push_back("Triangular load #" + id + " missing wmax (kN/m). Specify wmax_kNpm.");
            if (l.direction != "LtoR" && l.direction != "RtoL") {
                issues.push_back("Triangular load #" + id + " missing direction (LtoR/RtoL).");
            }
        } else if (kind == "parabola") {
            if (!l.wmax_kNpm) issues.push_back("Parabolic load #" + id + " missing wmax (kN/m). Specify wmax_kNpm.");
        }

        const bool distributed = kind == "udl" || kind == "trapezoid" || kind == "triangle" || kind == "parabola";
        if (distributed || kind == "point") {
            const std::string axis = lower(l.axis_dir.value_or(""));
            const bool has_dir = (l.ref_mode == "local" && l.angle_local_deg) || l.angle_global_deg ||
                                 l.angle_deg || axis == "down" || axis == "up" || axis == "left" || axis == "right";
            if (!has_dir) {
                warnings.push_back("Load #" + id +
                                   " direction not set. Specify angle (global/local) or axis direction.");
            }
        }

        if (distributed) {
            if (!on_member || !l.member_id || !M.contains(*l.member_id)) {
                issues.push_back("Distributed load #" + id + " must be applied to a valid member.");
                continue;
            }
            const double L = member_length(l.member_id).value_or(0.0);
            const double s = l.start.value_or(0.0);
            const double e = l.end.value_or(L);
            if (s < -1e-6 || e < -1e-6 || s > L + 1e-6 || e > L + 1e-6) {
                issues.push_back("Load #" + id + " span [" + fixed(s, 3) + ", " + fixed(e, 3) +
                                 "] m exceeds member length " + fixed(L, 3) + " m.");
            }
            if (e < s - 1e-9) {
                issues.push_back("Load #" + id + " has end < start (start=" + fixed(s, 3) + ", end=" + fixed(e, 3) +
                                 "). Swap or correct values.");
            }
        }
    }
}

std::string Run::configuration(const std::string& type) const {
    const auto members = static_cast<std::int64_t>(M.size());
    if (type == "beam") {
        int fixed_count = 0;
        for (const auto& s : S) {
            if (model::structure::support_kind_of(s.kind) == model::structure::support_kind::FIXED) ++fixed_count;
        }
        if (fixed_count >= 2 && members == 1) return "Fixed-Fixed Single-Span Beam";
        if (fixed_count == 1 && members == 1) return "Cantilever or Propped Cantilever Beam";
        if (members > 1) return "Continuous Beam (" + integer(members) + " spans)";
        return "Single-Span Beam";
    }
    if (type == "frame") {
        for (const auto& l : loads) {
            const std::string axis = lower(l->axis_dir.value_or(""));
            if (axis == "right" || axis == "left") return "Potential-Sway Rigid Frame";
        }
        return "Rigid Frame";
    }
    if (type == "truss_frame") return "Combined Truss + Frame";
    if (type == "invalid") return "Invalid Beam + Truss Combination";
    return "Plane Truss";
}

Value Run::geometry_record() const {
    double span = 0.0, height = 0.0, base = 0.0;
    if (!P.empty()) {
        double xmin = std::numeric_limits<double>::infinity(), xmax = -xmin, ymin = xmin, ymax = -xmin;
        for (const auto& [n, xy] : P) {
            xmin = std::min(xmin, xy.first);
            xmax = std::max(xmax, xy.first);
            ymin = std::min(ymin, xy.second);
            ymax = std::max(ymax, xy.second);
        }
        span = xmax - xmin;
        height = ymax - ymin;
        std::vector<double> xs;
        for (const auto& s : S) {
            if (auto it = P.find(s.node); it != P.end()) xs.push_back(it->second.first);
        }
        base = xs.empty() ? span : *std::max_element(xs.begin(), xs.end()) - *std::min_element(xs.begin(), xs.end());
    }
    Value::Map g;
    g.insert_or_assign("span", Value(span));
    g.insert_or_assign("height", Value(height));
    g.insert_or_assign("base_width", Value(base));
    return Value(std::move(g));
}

Value Run::check(const std::optional<std::vector<std::string>>& member_types, const MemberReleases& releases) {
    core::cancel::stage(check_text::STAGE_GEOMETRY);
    geometry_checks();
    core::cancel::stage(check_text::STAGE_STRUCTURE);

    const MemberTypeRecord explicit_classification = classify_structure_member_types(member_types);
    const auto cls = engine_classification(P, M, S, loads, explicit_classification.type, releases);
    // The classifier's own steps may end early when cancelled and answer
    // as if the model were unstable: such an answer is never reported.
    core::cancel::check();
    std::string type;
    if (!explicit_classification.valid) {
        issues.push_back(explicit_classification.message);
        type = "invalid";
    } else if (explicit_classification.type) {
        type = *explicit_classification.type;
    } else {
        const std::string& t = cls->structure_type();
        type = (t == "beam" || t == "frame" || t == "truss") ? t : "frame";
        if (type == "beam") {
            std::map<std::int64_t, int> deg;
            for (const auto& [n, xy] : P) deg[n] = 0;
            for (const auto& [m, ends] : M) {
                if (auto it = deg.find(ends.first); it != deg.end()) ++it->second;
                if (auto it = deg.find(ends.second); it != deg.end()) ++it->second;
            }
            if (std::any_of(deg.begin(), deg.end(), [](const auto& d) { return d.second > 2; })) {
                issues.emplace_back(check_text::BEAM_BRANCHES);
            }
        }
    }
    if (!S.empty() && !P.empty() && !M.empty() && cls->stability() != "Stable") {
        if (!cls->stability_reasons().empty()) {
            for (const auto& r : cls->stability_reasons()) issues.push_back(r);
        } else if (issues.empty() && cls->issues().empty()) {
            // A classifier blocked by input problems (a load off its member,
            // say) judged no stability at all: the load checks below name
            // the problem, so no claim about the supports is made here.
            issues.emplace_back(check_text::NOT_HELD);
        }
    }
    if (type == "truss" &&
        std::any_of(loads.begin(), loads.end(), [](const LoadPtr& l) { return l->scope == "member"; })) {
        warnings.emplace_back(check_text::TRUSS_MEMBER_LOADS);
    }

    core::cancel::stage(check_text::STAGE_LOADS);
    load_checks();

    // Determinacy, geometry, counts and summaries.
    const auto& det = cls->determinacy();
    std::string condition;
    if (det.degree() == 0) condition = "Statically Determinate";
    else if (det.degree() > 0) condition = "Statically Indeterminate (Degree " + integer(det.degree()) + ")";
    else condition = "Too Few Supports or Members (" + integer(-static_cast<std::int64_t>(det.degree())) + " Short)";
    Value::Map determinacy;
    determinacy.insert_or_assign("m", Value(det.m()));
    determinacy.insert_or_assign("r", Value(det.r()));
    determinacy.insert_or_assign("j", Value(det.j()));
    determinacy.insert_or_assign("h", Value(det.h()));
    determinacy.insert_or_assign("degree", Value(det.degree()));
    determinacy.insert_or_assign("external_degree", Value(det.external()));
    determinacy.insert_or_assign("internal_degree", Value(det.internal()));
    determinacy.insert_or_assign("condition", Value(condition));
    determinacy.insert_or_assign("expr", Value(det.formula()));

    Value::Map type_counts, scope_counts;
    for (const auto& l : loads) {
        auto bump = [](Value::Map& counts, const std::optional<std::string>& key) {
            Value& c = counts[key.value_or("None")];
            c = Value(c.is_null() ? std::int64_t{1} : c.as_int() + 1);
        };
        bump(type_counts, l->type);
        bump(scope_counts, l->scope);
    }
    const std::string loads_summary = "Total " + integer(static_cast<std::int64_t>(loads.size())) + "; by type " +
                                      Value(std::move(type_counts)).repr() + "; by scope " +
                                      Value(std::move(scope_counts)).repr();
    Value::List kinds;
    for (const auto& s : S) kinds.emplace_back(s.kind);
    const std::string supports_summary =
        "Total " + integer(static_cast<std::int64_t>(S.size())) + "; types: " + Value(std::move(kinds)).repr();
    std::int64_t mat_assigned = 0;
    for (const auto& [m, ends] : M) {
        if (has_material ? has_material(m) : stores().member_material.contains(m)) ++mat_assigned;
    }
    const auto member_count = static_cast<std::int64_t>(M.size());
    const std::string materials_summary =
        "Members with material: " + integer(mat_assigned) + "/" + integer(member_count);

    // The verdict and the report.
    const bool passed = std::all_of(issues.begin(), issues.end(), [](const std::string& s) { return s.empty(); });
    std::string summary(check_text::GOOD);
    if (!passed) {
        summary.clear();
        for (const auto& s : issues) {
            if (s.empty()) continue;
            if (!summary.empty()) summary += "; ";
            summary += s;
        }
    }
    const bool has_model = !P.empty() && !M.empty();
    const std::string status = has_model ? cls->stability() : "Unstable";
    const std::string shown_type = has_model ? type : "unknown";

    Value::Map stability;
    stability.insert_or_assign("status", Value(status));
    stability.insert_or_assign("determinacy", Value(std::move(determinacy)));
    stability.insert_or_assign("geometry", geometry_record());
    stability.insert_or_assign("supports_summary", Value(supports_summary));
    stability.insert_or_assign("loads_summary", Value(loads_summary));
    stability.insert_or_assign("materials_summary", Value(materials_summary));
    stability.insert_or_assign("notes", Value(Value::List{}));

    Value::Map classification;
    classification.insert_or_assign("type", Value(shown_type));
    classification.insert_or_assign("configuration", Value(configuration(type)));
    classification.insert_or_assign("stability", Value(status));
    classification.insert_or_assign("static_condition", Value(condition));
    classification.insert_or_assign("degree", Value(det.degree()));
    classification.insert_or_assign("external_degree", Value(det.external()));
    classification.insert_or_assign("internal_degree", Value(det.internal()));
    classification.insert_or_assign("spans", Value(cls->spans() != 0 ? std::int64_t{cls->spans()} : member_count));

    Value::List issue_list(issues.begin(), issues.end());
    Value::List warning_list(warnings.begin(), warnings.end());
    Value::Map report;
    report.insert_or_assign("passed", Value(passed));
    report.insert_or_assign("structure_type", Value(shown_type));
    report.insert_or_assign("issues", Value(std::move(issue_list)));
    report.insert_or_assign("warnings", Value(std::move(warning_list)));
    report.insert_or_assign("summary", Value(summary));
    report.insert_or_assign("stability", Value(std::move(stability)));
    report.insert_or_assign("classification", Value(std::move(classification)));
    report.insert_or_assign("can_analyze", Value(cls->can_analyze() && passed));
    return Value(std::move(report));
}

}  // namespace

// --- normalisers ---------------------------------------------------------------------

PointMap to_points(const Value& p) {
    PointMap out;
    if (p.is_map()) {
        for (const auto& [key, entry] : p.as_map()) {
            std::optional<double> x, y;
            if (entry.is_map()) {
                const Value* xv = entry.find("x");
                const Value* yv = entry.find("y");
                if (xv) x = decimal(*xv);
                if (yv) y = decimal(*yv);
            } else {
                if (auto e = element(entry, 0)) x = decimal(*e);
                if (auto e = element(entry, 1)) y = decimal(*e);
            }
            const auto id = core::num::parse_integer(key);
            if (x && y && id) out.insert_or_assign(*id, std::make_pair(*x, *y));
        }
        return out;
    }
    if (!p.is_list()) not_a_collection("points", p);
    std::int64_t id = 0;
    for (const Value& entry : p.as_list()) {
        if (!entry.is_list() || entry.size() != 2) {
            throw core::ValueError("a point must be an (x, y) pair, not " + entry.repr());
        }
        const auto x = decimal(entry.at(0));
        const auto y = decimal(entry.at(1));
        if (!x || !y) throw core::ValueError("could not convert to float: " + entry.repr());
        out.insert_or_assign(id++, std::make_pair(*x, *y));
    }
    return out;
}

MemberMap to_members(const Value& m) {
    MemberMap out;
    if (m.is_map()) {
        for (const auto& [key, entry] : m.as_map()) {
            std::optional<std::int64_t> i, j;
            if (entry.is_map()) {
                i = whole(first_given(entry, {"start_point_id", "i", "start", "start_id"}));
                j = whole(first_given(entry, {"end_point_id", "j", "end", "end_id"}));
            } else {
                if (auto e = element(entry, 0)) i = whole(*e);
                if (auto e = element(entry, 1)) j = whole(*e);
            }
            const auto id = core::num::parse_integer(key);
            if (i && j && id) out.insert_or_assign(*id, std::make_pair(*i, *j));
        }
        return out;
    }
    if (!m.is_list()) not_a_collection("members", m);
    std::int64_t id = 0;
    for (const Value& entry : m.as_list()) {
        if (!entry.is_list() || entry.size() != 2) {
            throw core::ValueError("a member must be a (start, end) pair, not " + entry.repr());
        }
        const auto i = whole(entry.at(0));
        const auto j = whole(entry.at(1));
        if (!i || !j) throw core::ValueError("invalid literal for int(): " + entry.repr());
        out.insert_or_assign(id++, std::make_pair(*i, *j));
    }
    return out;
}

SupportList to_supports(const Value& s) {
    SupportList out;
    if (s.is_map()) {
        for (const auto& [key, entry] : s.as_map()) {
            std::optional<std::int64_t> node;
            std::string kind;
            std::optional<double> angle;
            if (entry.is_map()) {
                node = whole(first_given(entry, {"point_id", "node", "node_id"}));
                kind = text_reading(first_given_or(entry, {"type", "kind"}, Value("")));
                angle = decimal(first_given_or(entry, {"angle_deg", "angle"}, Value(0.0)));
            } else {
                const auto n = element(entry, 0);
                const auto k = element(entry, 1);
                if (!n || !k) continue;
                node = whole(*n);
                kind = text_reading(*k);
                angle = entry.size() > 2 ? decimal(entry.at(2)) : std::optional<double>(0.0);
            }
            if (node && angle) out.push_back({*node, kind, *angle});
        }
        return out;
    }
    if (!s.is_list()) not_a_collection("supports", s);
    for (const Value& entry : s.as_list()) {
        if (!entry.is_list() || entry.size() < 2) continue;
        const auto node = whole(entry.at(0));
        const auto angle = entry.size() > 2 ? decimal(entry.at(2)) : std::optional<double>(0.0);
        if (node && angle) out.push_back({*node, text_reading(entry.at(1)), *angle});
    }
    return out;
}

// --- member types and the classifier ---------------------------------------------------

MemberTypeRecord classify_structure_member_types(const std::optional<std::vector<std::string>>& member_types) {
    std::set<std::string> kinds;
    if (member_types) {
        for (const auto& tag : *member_types) {
            const std::string t = lower(trim(tag));
            if (t == "beam" || t == "frame" || t == "truss") kinds.insert(t);
        }
    }
    const bool beam = kinds.contains("beam"), frame = kinds.contains("frame"), truss = kinds.contains("truss");
    if (beam && truss) return {"invalid", "Beam + Truss (not allowed)", false, std::string(check_text::BEAM_TRUSS)};
    if (truss && frame) return {"truss_frame", "Combined Truss + Frame", true, ""};
    if (truss) return {"truss", "Truss", true, ""};
    if (frame) return {"frame", "Frame", true, ""};
    if (beam) return {"beam", "Beam", true, ""};
    return {};
}

engine::types::ClassificationPtr engine_classification(const PointMap& P, const MemberMap& M, const SupportList& S,
                                                       const std::vector<LoadPtr>& loads,
                                                       const std::optional<std::string>& explicit_type,
                                                       const MemberReleases& member_releases) {
    std::optional<std::string> declared;
    if (explicit_type == "beam" || explicit_type == "frame" || explicit_type == "truss") declared = explicit_type;
    else if (explicit_type == "truss_frame") declared = "frame";
    model::from_canvas::AnalysisDict analysis;
    analysis.nodes = P;
    for (const auto& [id, ends] : M) analysis.members.push_back({id, ends.first, ends.second});
    for (const auto& s : S) analysis.supports.push_back({s.node, s.kind, s.angle_deg});
    analysis.loads = loads;
    analysis.member_releases = member_releases;
    const auto model = model::from_canvas::from_analysis_dict(analysis, {}, {}, declared);
    return engine::classify(*model);
}

// --- entries ------------------------------------------------------------------------------

core::Value check_model(const PointMap& P, const MemberMap& M, const SupportList& S, const std::vector<LoadPtr>& loads,
                        const std::optional<std::vector<std::string>>& member_types,
                        const MemberReleases& member_releases, const CheckNames& names,
                        const MaterialLookup& has_material) {
    return Run(P, M, S, loads, names, has_material).check(member_types, member_releases);
}

core::Value check_model(const Value& points, const Value& members, const Value& supports,
                        const std::vector<LoadPtr>& loads,
                        const std::optional<std::vector<std::string>>& member_types,
                        const MemberReleases& member_releases) {
    const PointMap P = to_points(points);
    const MemberMap M = to_members(members);
    const SupportList S = to_supports(supports);
    return check_model(P, M, S, loads, member_types, member_releases);
}

void add_unjoined_member_issues(Value& report, const std::vector<std::int64_t>& member_ids,
                                const CheckNames& names) {
    if (member_ids.empty() || !report.is_map()) return;
    Value::List issues;
    for (const std::int64_t id : member_ids) {
        issues.emplace_back("Member " + (names.member ? names.member(id) : integer(id)) +
                            " has an end that lies on no joint, so it is not part of the model. Move the end "
                            "onto a joint or delete the member.");
    }
    if (const Value* earlier = report.find("issues"); earlier && earlier->is_list()) {
        for (const Value& issue : earlier->as_list()) issues.push_back(issue);
    }
    std::string summary;
    for (const Value& issue : issues) {
        if (!issue.is_text() || issue.as_text().empty()) continue;
        if (!summary.empty()) summary += "; ";
        summary += issue.as_text();
    }
    report["passed"] = Value(false);
    report["issues"] = Value(std::move(issues));
    report["summary"] = Value(summary);
    report["can_analyze"] = Value(false);
}

std::vector<std::string> validate_model(const Value& points, const Value& members, const Value& /*supports*/) {
    std::vector<std::string> out;
    auto empty = [](const Value& v) { return v.is_null() || ((v.is_list() || v.is_map()) && v.size() == 0); };
    if (empty(points)) out.emplace_back("No points defined.");
    if (empty(members)) out.emplace_back("No members defined.");
    return out;
}

}  // namespace logic
