#include "draw/hit_test.hpp"

#include <cctype>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <map>
#include <numbers>

#include "core/numtext.hpp"

namespace draw {

double pt_seg_dist2(double px, double py, double ax, double ay, double bx, double by) {
    const double dx = bx - ax, dy = by - ay;
    const double L2 = dx * dx + dy * dy;
    if (L2 <= 1e-6) return (px - ax) * (px - ax) + (py - ay) * (py - ay);
    double t = ((px - ax) * dx + (py - ay) * dy) / L2;
    t = std::clamp(t, 0.0, 1.0);
    const double qx = ax + t * dx, qy = ay + t * dy;
    return (px - qx) * (px - qx) + (py - qy) * (py - qy);
}

std::optional<NodeRow> find_node_near_canvas(const DrawingStore& dg, const ViewState& view, double sx, double sy) {
    // The radius is 8 px (8 / zoom metres); the distance is measured in
    // pixels so that a pointer exactly 8 px away is not lost to round-off.
    const double tol = 8.0 * view.zoom / std::max(1e-4, view.zoom);
    std::optional<NodeRow> best;
    double best_d = std::numeric_limits<double>::infinity();
    for (const auto& n : dg.nodes) {
        const double d = std::hypot(n.x * view.zoom - view.origin[0] - sx, n.y * view.zoom - view.origin[1] - sy);
        if (d <= tol && d < best_d) {
            best = n;
            best_d = d;
        }
    }
    return best;
}

std::optional<MemberHit> find_member_near_canvas(const DrawingStore& dg, const ViewState& view, double sx, double sy,
                                                 double tol_px) {
    std::optional<MemberHit> best;
    double best_d = std::numeric_limits<double>::infinity();
    for (const auto& m : dg.members) {
        const auto a = to_canvas(view, m.x0, m.y0);
        const auto b = to_canvas(view, m.x1, m.y1);
        const double ax = double(a[0]), ay = double(a[1]), bx = double(b[0]), by = double(b[1]);
        const double d = std::sqrt(pt_seg_dist2(sx, sy, ax, ay, bx, by));
        if (d <= tol_px && d < best_d) {
            best = MemberHit{m.id, ax, ay, bx, by};
            best_d = d;
        }
    }
    return best;
}

std::optional<Id> find_support_near_canvas(const DrawingStore& dg, const ViewState& view, double sx, double sy,
                                           double tol_px) {
    std::map<Id, const NodeRow*> joints;
    for (const auto& n : dg.nodes) joints[n.id] = &n;  // a later duplicate id wins
    std::optional<Id> best;
    double best_d = std::numeric_limits<double>::infinity();
    for (const auto& s : dg.supports) {
        auto it = joints.find(s.node);
        if (it == joints.end()) continue;
        const auto c = to_canvas(view, it->second->x, it->second->y);
        const double cx = double(c[0]), cy = double(c[1]);
        const double d = std::min(std::hypot(sx - cx, sy - cy), std::hypot(sx - cx, sy - (cy + 10.0)));
        if (d <= tol_px && d <= best_d) {
            best = s.node;
            best_d = d;
        }
    }
    return best;
}

std::optional<Id> parse_load_tag(std::string_view tag) {
    constexpr std::string_view prefix = "load_";
    if (!tag.starts_with(prefix)) return std::nullopt;
    const std::string_view digits = tag.substr(prefix.size());
    if (digits.empty()) return std::nullopt;
    Id value = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (ec != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
    return value;
}

std::optional<Id> load_id_at_canvas(CanvasOps& canvas, double sx, double sy) {
    try {
        auto ids = canvas.find_overlapping(sx - 4, sy - 4, sx + 4, sy + 4);
        for (auto it = ids.rbegin(); it != ids.rend(); ++it) {
            const std::vector<std::string> tags = canvas.gettags(*it);
            for (auto tag = tags.rbegin(); tag != tags.rend(); ++tag) {
                if (!tag->starts_with("load_")) continue;
                // The last load tag decides (an arrow two loads draw alike is
                // one item, tagged by the later load last, as the later item
                // lay on top); a malformed one answers none.
                return parse_load_tag(*tag);
            }
        }
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

std::optional<std::string> auto_select_mode_at_canvas(const DrawingStore& dg, const ViewState& view,
                                                      CanvasOps& canvas, double sx, double sy,
                                                      const std::optional<std::string>& current) {
    const bool joint = find_node_near_canvas(dg, view, sx, sy).has_value();
    const bool member = find_member_near_canvas(dg, view, sx, sy).has_value();
    // A load drawn over a joint or member goes first, unless the mode chosen
    // before is that joint's or member's own.
    const bool kept = current && ((*current == "node" && joint) || (*current == "member" && member));
    if (!kept && load_id_at_canvas(canvas, sx, sy)) return "load";
    if (joint) return "node";
    if (member) return "member";
    return std::nullopt;
}

namespace {

// The end of the member at `distance` from its start, within 1e-7·max(1, L),
// and that tolerance; none away from both ends.
struct MemberEnd {
    double x, y, tol;
};
std::optional<MemberEnd> member_end_at(const MemberRow& row, double distance) {
    const double L = std::hypot(row.x1 - row.x0, row.y1 - row.y0);
    const double tol = 1e-7 * std::max(1.0, L);
    if (std::abs(distance) <= tol) return MemberEnd{row.x0, row.y0, tol};
    if (std::abs(distance - L) <= tol) return MemberEnd{row.x1, row.y1, tol};
    return std::nullopt;
}

}  // namespace

std::optional<Id> member_endpoint_node_id(const DrawingStore& dg, const MemberRow& row, double distance) {
    const auto end = member_end_at(row, distance);
    if (!end) return std::nullopt;
    for (const auto& n : dg.nodes) {
        if (std::hypot(n.x - end->x, n.y - end->y) <= end->tol) return n.id;
    }
    return std::nullopt;
}

EndpointJoints::EndpointJoints(const DrawingStore& dg) {
    by_x_.reserve(dg.nodes.size());
    for (std::size_t k = 0; k < dg.nodes.size(); ++k) by_x_.push_back({dg.nodes[k].x, dg.nodes[k].y, k, dg.nodes[k].id});
    std::sort(by_x_.begin(), by_x_.end(),
              [](const Joint& a, const Joint& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
}

std::optional<Id> EndpointJoints::at(const MemberRow& row, double distance) const {
    const auto end = member_end_at(row, distance);
    if (!end) return std::nullopt;
    const double px = end->x, py = end->y, tol = end->tol;
    // Each run of joints at one x (a column of a tower holds many) is
    // entered at its first y within reach.
    const auto before = [](const Joint& j, std::pair<double, double> p) {
        return j.x < p.first || (j.x == p.first && j.y < p.second);
    };
    const Joint* best = nullptr;
    const double below = -std::numeric_limits<double>::infinity();
    const double above = std::numeric_limits<double>::infinity();
    auto k = std::lower_bound(by_x_.begin(), by_x_.end(), std::pair{px - tol, below}, before);
    while (k != by_x_.end() && k->x <= px + tol) {
        const double x = k->x;
        for (k = std::lower_bound(k, by_x_.end(), std::pair{x, py - tol}, before);
             k != by_x_.end() && k->x == x && k->y <= py + tol; ++k) {
            if (std::hypot(k->x - px, k->y - py) <= tol && (!best || k->order < best->order)) best = &*k;
        }
        k = std::lower_bound(k, by_x_.end(), std::pair{x, above}, before);  // the next x
    }
    if (!best) return std::nullopt;
    return best->id;
}

Rect Rect::from_corners(double x0, double y0, double x1, double y1) {
    return Rect{std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)};
}

bool Rect::inside(double px, double py) const { return xmin <= px && px <= xmax && ymin <= py && py <= ymax; }

bool Rect::crosses(double ax, double ay, double bx, double by) const {
    if (inside(ax, ay) || inside(bx, by)) return true;
    // Liang–Barsky clipping of a + t·(b − a), t in [0, 1].
    const double dx = bx - ax, dy = by - ay;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {ax - xmin, xmax - ax, ay - ymin, ymax - ay};
    double low = 0.0, high = 1.0;
    for (int k = 0; k < 4; ++k) {
        if (std::abs(p[k]) < 1e-12) {
            if (q[k] < 0) return false;
            continue;
        }
        const double r = q[k] / p[k];
        if (p[k] < 0) {
            low = std::max(low, r);
        } else {
            high = std::min(high, r);
        }
        if (low > high) return false;
    }
    return true;
}

BandSelection band_select(const DrawingStore& dg, const ViewState& view, int x0, int y0, int x1, int y1,
                          const std::vector<logic::LoadPtr>& loads) {
    BandSelection out;
    out.crossing = x1 < x0;
    const Rect r = Rect::from_corners(x0, y0, x1, y1);
    for (const auto& n : dg.nodes) {
        const auto c = to_canvas(view, n.x, n.y);
        if (r.inside(double(c[0]), double(c[1]))) out.nodes.insert(n.id);
    }
    for (const auto& m : dg.members) {
        const auto a = to_canvas(view, m.x0, m.y0);
        const auto b = to_canvas(view, m.x1, m.y1);
        const double ax = double(a[0]), ay = double(a[1]), bx = double(b[0]), by = double(b[1]);
        const bool take = out.crossing ? r.crosses(ax, ay, bx, by) : (r.inside(ax, ay) && r.inside(bx, by));
        if (take) out.members.insert(m.id);
    }
    for (const auto& s : dg.supports) {
        if (out.nodes.count(s.node)) out.supports.insert(s.node);
    }
    for (const auto& l : loads) {
        if (!l) continue;
        if ((l->member_id && out.members.count(*l->member_id)) || (l->node_id && out.nodes.count(*l->node_id))) {
            out.loads.insert(l->id);
        }
    }
    return out;
}

std::optional<MemberRow> member_record_by_id(const DrawingStore& dg, Id member_id) {
    for (const auto& m : dg.members) {
        if (m.id == member_id) return m;
    }
    return std::nullopt;
}

bool node_has_support(const DrawingStore& dg, Id node_id) {
    return std::any_of(dg.supports.begin(), dg.supports.end(), [&](const SupportRow& s) { return s.node == node_id; });
}

SelectionSummary summarize_selection(const DrawingStore& dg) {
    return {dg.sel_nodes.size(), dg.sel_members.size(), dg.sel_supports.size()};
}

void clear_selection_sets(DrawingStore& dg) {
    dg.sel_nodes.clear();
    dg.sel_members.clear();
    dg.sel_supports.clear();
    dg.sel_loads.clear();
}

void select_all_sets(DrawingStore& dg) {
    dg.sel_nodes.clear();
    dg.sel_members.clear();
    for (const auto& n : dg.nodes) dg.sel_nodes.insert(n.id);
    for (const auto& m : dg.members) dg.sel_members.insert(m.id);
}

double member_load_angle_deg(const MemberRow& row, const std::optional<std::string>& axis_dir) {
    const double vx = row.x1 - row.x0, vy = row.y1 - row.y0;
    double L = std::hypot(vx, vy);
    if (L == 0.0) L = 1.0;
    double nx = -vy / L, ny = vx / L;
    if (ny < 0) {
        nx = -nx;
        ny = -ny;
    }
    // The side the load acts from: against the direction word (drawing
    // axes, y down), the normal turns round.
    std::string axis = axis_dir.value_or("");
    for (char& c : axis) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const double ax = axis == "left" ? -1.0 : axis == "right" ? 1.0 : 0.0;
    const double ay = axis == "up" ? -1.0 : axis == "down" ? 1.0 : 0.0;
    if (nx * ax + ny * ay < 0.0) {
        nx = -nx;
        ny = -ny;
    }
    // -ny keeps the sign of zero: a vertical member drawn downwards gives
    // -180, drawn upwards 0.
    return std::atan2(-ny, nx) * 180.0 / std::numbers::pi;
}

std::optional<double> direction_word_angle_deg(const std::optional<std::string>& word) {
    std::string w = word.value_or("");
    for (char& c : w) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (w == "down") return -90.0;
    if (w == "up") return 90.0;
    if (w == "left") return 180.0;
    if (w == "right") return 0.0;
    return std::nullopt;
}

namespace {

// The difference of two angles in degrees, folded into [0, 180].
double angle_apart(double a, double b) {
    const double d = std::fmod(std::abs(a - b), 360.0);
    return d > 180.0 ? 360.0 - d : d;
}

bool is_distributed_type(const std::optional<std::string>& type) {
    const std::string t = type.value_or("");
    return t == "udl" || t == "triangle" || t == "trapezoid" || t == "parabola";
}

}  // namespace

bool load_turned_across_member(const MemberRow& row, const logic::Load& load,
                               const std::optional<std::string>& defined) {
    if (!is_distributed_type(load.type) || !load.angle_global_deg) return false;
    const double vx = row.x1 - row.x0, vy = row.y1 - row.y0;
    if (std::hypot(vx, vy) == 0.0) return false;
    // The member's screen angle (the drawing's y runs down).
    const double along = std::atan2(-vy, vx) * 180.0 / std::numbers::pi;
    constexpr double TOL = 1e-6;  // degrees
    if (std::abs(angle_apart(*load.angle_global_deg, along) - 90.0) > TOL) return false;
    const double wanted = direction_word_angle_deg(defined).value_or(-90.0);
    return angle_apart(*load.angle_global_deg, wanted) > TOL;
}

std::optional<std::string> defined_direction(const logic::Load& load, const std::vector<logic::LoadPtr>& library) {
    if (load.definition_id) {
        for (const auto& l : library) {
            if (l && l->id == *load.definition_id && !l->definition_id) return l->axis_dir;
        }
    }
    return load.axis_dir;
}

std::string angle_text(double deg) {
    double v = std::nearbyint(deg * 10.0) / 10.0;
    if (v == 0.0) v = 0.0;
    std::string digits = core::num::fixed(std::abs(v), 1);
    return (v < 0 ? "\u2212" : "") + digits + "\u00b0";
}

}  // namespace draw
