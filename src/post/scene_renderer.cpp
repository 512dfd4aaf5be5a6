#include "post/scene_renderer.hpp"

#include <algorithm>
#include <cmath>
#include <exception>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "core/text.hpp"
#include "core/errors.hpp"
#include "core/numtext.hpp"
#include "core/plain_record.hpp"
#include "post/student_solution.hpp"
#include "solver/result.hpp"
#include "utils/angles.hpp"
#include "utils/applog.hpp"

namespace post::scene {

namespace pr = core::plain_record;
using core::Value;
using draw::ItemKind;
using draw::ItemOptions;

namespace {

using Joint = std::pair<std::int64_t, std::pair<double, double>>;
struct Member {
    std::int64_t id, i, j;
};

using core::text::lower;

using core::text::upper;

std::string trim(const std::string& v) {
    const auto b = v.find_first_not_of(" \t\n\r\f\v");
    if (b == std::string::npos) return "";
    const auto e = v.find_last_not_of(" \t\n\r\f\v");
    return v.substr(b, e - b + 1);
}

// Runs one group of canvas items; an error drops the rest of the group.
void guarded(const char* group, const std::function<void()>& body) {
    try {
        body();
    } catch (const std::exception& e) {
        utils::applog::debug(std::string("scene: ") + group + " not drawn: " + e.what());
    }
}

// A reaction label whose text would reach past the canvas edge is moved
// back inside it (a joint near the edge would otherwise cut its value off).
void keep_inside(draw::CanvasOps& canvas, long long item) {
    const auto box = canvas.bbox(std::to_string(item));
    if (!box) return;
    // The canvas as laid out; before that, the size it asks for.
    const auto size = canvas.size();
    const auto limit = [&](int laid_out, const char* option) {
        if (laid_out > 1) return static_cast<double>(laid_out);
        const std::optional<double> v = core::num::parse_real(canvas.cget(option));
        return v && *v > 1.0 ? *v : static_cast<double>(laid_out);
    };
    const double width = limit(size[0], "-width"), height = limit(size[1], "-height");
    const auto shift = [](double lo, double hi, double extent) {
        if (hi - lo > extent) return 0.0;
        if (lo < 0.0) return -lo;
        if (hi > extent) return extent - hi;
        return 0.0;
    };
    const double dx = shift((*box)[0], (*box)[2], width), dy = shift((*box)[1], (*box)[3], height);
    if (dx != 0.0 || dy != 0.0) canvas.move(std::to_string(item), dx, dy);
}

// The joint table in model order (a later row for an id replaces the point).
std::vector<Joint> read_joints(const Value& model) {
    std::vector<Joint> out;
    const Value* nodes = pr::field(model, "nodes");
    if (!nodes || nodes->is_null()) return out;
    for (const auto& [key, pos] : nodes->as_map()) {
        const std::int64_t id = pr::to_int(Value(key));
        const std::pair<double, double> p{pr::to_real(pos.at(0)), pr::to_real(pos.at(1))};
        auto it = std::find_if(out.begin(), out.end(), [&](const Joint& j) { return j.first == id; });
        if (it != out.end()) {
            it->second = p;
        } else {
            out.emplace_back(id, p);
        }
    }
    return out;
}

const Value& triple(const Value& row, std::size_t i) {
    if (!row.is_list() || row.size() != 3) throw core::ValueError("expected a triple (id, i, j)");
    return row.at(i);
}

std::vector<Member> read_members(const Value& model) {
    std::vector<Member> out;
    const Value* members = pr::field(model, "members");
    if (!members || members->is_null()) return out;
    for (const Value& row : members->as_list()) {
        out.push_back({pr::to_int(triple(row, 0)), pr::to_int(triple(row, 1)), pr::to_int(triple(row, 2))});
    }
    return out;
}

const std::pair<double, double>* find_joint(const std::vector<Joint>& joints, std::int64_t id) {
    for (const Joint& j : joints) {
        if (j.first == id) return &j.second;
    }
    return nullptr;
}

Value joints_record(const std::vector<Joint>& joints) {
    Value::Map nodes;
    for (const auto& [id, p] : joints) nodes.insert_or_assign(pr::id_key(id), Value::List{p.first, p.second});
    return Value::Map{{"nodes", std::move(nodes)}};
}

using draw::line_item;
using draw::text_item;

draw::Font font(const char* family, int size, bool bold) { return draw::Font{family, size, bold}; }

// A field read as a real where null or missing or zero give `fallback`.
double real_or(const Value& rec, const char* key, double fallback) {
    const Value v = pr::value(rec, key);
    return core::truthy(v) ? pr::to_real(v) : fallback;
}

// A field read as a real where only null or missing give `fallback`.
double real_unless_null(const Value& rec, const char* key, double fallback) {
    const Value v = pr::value(rec, key);
    return v.is_null() ? fallback : pr::to_real(v);
}

int lane_priority(const std::string& kind) {
    if (kind == "udl") return 0;
    if (kind == "trapezoid") return 1;
    if (kind == "parabola") return 2;
    if (kind == "triangle") return 3;
    if (kind == "point") return 5;
    return 4;
}

}  // namespace

PointLabels point_labels(const Value& model) {
    std::vector<std::int64_t> ids;
    const Value* nodes = pr::field(model, "nodes");
    if (nodes && !nodes->is_null()) {
        for (const auto& [key, pos] : nodes->as_map()) ids.push_back(pr::to_int(Value(key)));
    }
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    PointLabels out;
    for (std::size_t n = 0; n < ids.size(); ++n) out[ids[n]] = post::student_solution::point_name(static_cast<std::int64_t>(n));
    return out;
}

MemberLabels member_labels(const Value& model, const PointLabels* labels) {
    PointLabels own;
    if (!labels || labels->empty()) {
        own = point_labels(model);
        labels = &own;
    }
    const auto name_of = [&](std::int64_t id) {
        const auto it = labels->find(id);
        return it == labels->end() ? std::string("?") : it->second;
    };
    MemberLabels out;
    for (const Member& m : read_members(model)) out[m.id] = name_of(m.i) + name_of(m.j);
    return out;
}

std::array<double, 2> canvas_size(draw::CanvasOps& canvas) {
    try {
        const auto s = canvas.size();
        return {std::max(640.0, static_cast<double>(s[0])), std::max(300.0, static_cast<double>(s[1]))};
    } catch (const std::exception&) {
        return {760.0, 360.0};
    }
}

std::pair<double, double> force_direction(const Value& load) {
    const Value angle = pr::value(load, "angle_global_deg");
    if (!angle.is_null()) return utils::angles::screen_angle_components(pr::to_real(angle));
    const std::string axis = lower(pr::to_text(pr::value(load, "axis_dir", "down")));
    if (axis == "right") return {1.0, 0.0};
    if (axis == "left") return {-1.0, 0.0};
    if (axis == "up") return {0.0, 1.0};
    return {0.0, -1.0};
}

Value::List reaction_rows(const Value* result) {
    if (!result || !core::truthy(*result)) return {};
    Value::List rows = pr::list_or_empty(*result, "reactions");
    const Value diagrams = pr::value(*result, "beam_diagrams");
    if (rows.empty() && core::truthy(diagrams)) {
        for (const Value& entry : pr::list_or_empty(diagrams, "reactions")) {
            rows.push_back(Value::Map{
                {"node", entry.get("node")}, {"component", "R_y"}, {"value", entry.get("vertical_kN")}, {"unit", "kN"}});
        }
    }
    return rows;
}

std::pair<double, std::string> display_action(double value, const std::string& unit, bool is_si_stiffness_result) {
    if (!is_si_stiffness_result) return {value, unit};
    if (unit == "force" || unit == "N") return {value / 1000.0, "kN"};
    if (unit == "N m" || unit == "moment") return {value / 1000.0, "kN m"};
    return {value, unit};
}

SceneLabels render_structure_scene(draw::CanvasOps& canvas, const Value& model, const Value* result,
                                   const std::string& title, bool reactions) {
    guarded("clear", [&] { canvas.remove("all"); });

    // -- joints, members, supports, names, size
    const std::vector<Joint> joints = read_joints(model);
    std::vector<Member> members;
    for (const Member& m : read_members(model)) {
        if (find_joint(joints, m.i) && find_joint(joints, m.j)) members.push_back(m);
    }
    std::vector<std::pair<std::int64_t, std::string>> support_by_node;
    for (const Value& row : pr::list_or_empty(model, "supports")) {
        const std::int64_t node = pr::to_int(triple(row, 0));
        const std::string kind = lower(pr::to_text(triple(row, 1)));
        auto it = std::find_if(support_by_node.begin(), support_by_node.end(),
                               [&](const auto& s) { return s.first == node; });
        if (it != support_by_node.end()) {
            it->second = kind;
        } else {
            support_by_node.emplace_back(node, kind);
        }
    }
    SceneLabels out;
    out.points = point_labels(joints_record(joints));
    {
        Value::List rows;
        for (const Member& m : members) rows.push_back(Value::List{m.id, m.i, m.j});
        const Value rec = Value::Map{{"members", std::move(rows)}};
        out.members = member_labels(rec, &out.points);
    }
    const auto [width, height] = canvas_size(canvas);
    if (joints.empty()) {
        guarded("empty message", [&] {
            canvas.create(ItemKind::Text, {width / 2.0, height / 2.0},
                          text_item("No structural geometry is available.", "#475569"));
        });
        return out;
    }

    // -- fit
    double min_x = joints[0].second.first, max_x = min_x, min_y = joints[0].second.second, max_y = min_y;
    for (const auto& [id, p] : joints) {
        min_x = std::min(min_x, p.first);
        max_x = std::max(max_x, p.first);
        min_y = std::min(min_y, p.second);
        max_y = std::max(max_y, p.second);
    }
    const double dx = std::max(max_x - min_x, 1.0), dy = std::max(max_y - min_y, 1.0);
    const double scale = std::max(8.0, std::min((width - 2 * 84.0) / dx, (height - 2 * 96.0) / dy));
    const double cx = (min_x + max_x) / 2.0, cy = (min_y + max_y) / 2.0;
    const auto pxy = [&](double x, double y) {
        return std::pair<double, double>{width / 2.0 + (x - cx) * scale, height / 2.0 - (y - cy) * scale};
    };
    const auto joint_px = [&](std::int64_t id) {
        const auto* p = find_joint(joints, id);
        return pxy(p->first, p->second);
    };
    const auto unit_to_canvas = [](double a, double b) { return std::pair<double, double>{a, -b}; };

    guarded("title", [&] {
        canvas.create(ItemKind::Text, {18.0, 18.0}, text_item(title, "#0f172a", font("Segoe UI", 11, true), "w"));
    });

    // -- members and names
    for (const Member& m : members) {
        guarded("member", [&] {
            const auto [x0, y0] = joint_px(m.i);
            const auto [x1, y1] = joint_px(m.j);
            canvas.create(ItemKind::Line, {x0, y0, x1, y1}, line_item("#1e293b", 6.0));
            canvas.create(ItemKind::Text, {(x0 + x1) / 2.0, (y0 + y1) / 2.0 - 14.0},
                          text_item(out.members.at(m.id), "#334155", font("Segoe UI", 9, true)));
        });
    }

    // -- supports, drawn upright below their joints
    for (const auto& [node, kind] : support_by_node) {
        if (!find_joint(joints, node)) continue;
        guarded("support", [&] {
            const auto [x, y] = joint_px(node);
            if (kind.find("fixed") != std::string::npos) {
                canvas.create(ItemKind::Line, {x, y - 26, x, y + 26}, line_item("#334155", 5.0));
                for (int o = -20; o < 25; o += 8) {
                    canvas.create(ItemKind::Line, {x, y + o, x - 10, y + o + 6}, line_item("#64748b"));
                }
            } else if (kind.find("roller") != std::string::npos) {
                ItemOptions tri;
                tri.outline = "#334155";
                tri.fill = "";
                canvas.create(ItemKind::Polygon, {x, y, x - 15, y + 20, x + 15, y + 20}, tri);
                ItemOptions wheel;
                wheel.outline = "#334155";
                canvas.create(ItemKind::Oval, {x - 13, y + 21, x - 5, y + 29}, wheel);
                canvas.create(ItemKind::Oval, {x + 5, y + 21, x + 13, y + 29}, wheel);
                canvas.create(ItemKind::Line, {x - 24, y + 32, x + 24, y + 32}, line_item("#64748b"));
            } else {
                ItemOptions tri;
                tri.outline = "#334155";
                tri.fill = "";
                canvas.create(ItemKind::Polygon, {x, y, x - 16, y + 23, x + 16, y + 23}, tri);
                canvas.create(ItemKind::Line, {x - 25, y + 28, x + 25, y + 28}, line_item("#64748b"));
            }
        });
    }

    // -- member dimensions of a free-body scene
    if (reactions) {
        for (const Member& m : members) {
            guarded("dimension", [&] {
                const auto [x0, y0] = joint_px(m.i);
                const auto [x1, y1] = joint_px(m.j);
                const double canvas_length = std::hypot(x1 - x0, y1 - y0);
                if (canvas_length <= 1e-9) return;
                const double tx = (x1 - x0) / canvas_length, ty = (y1 - y0) / canvas_length;
                double nx = -ty, ny = tx;
                if (ny < 0.0) {
                    nx = -nx;
                    ny = -ny;
                }
                const double ax = x0 + nx * 62.0, ay = y0 + ny * 62.0, bx = x1 + nx * 62.0, by = y1 + ny * 62.0;
                canvas.create(ItemKind::Line, {ax, ay, bx, by}, line_item("#64748b", 1.0, "both"));
                canvas.create(ItemKind::Line, {x0 + nx * 45, y0 + ny * 45, x0 + nx * 72, y0 + ny * 72},
                              line_item("#94a3b8"));
                canvas.create(ItemKind::Line, {x1 + nx * 45, y1 + ny * 45, x1 + nx * 72, y1 + ny * 72},
                              line_item("#94a3b8"));
                const auto* p0 = find_joint(joints, m.i);
                const auto* p1 = find_joint(joints, m.j);
                const double length_m = std::hypot(p1->first - p0->first, p1->second - p0->second);
                canvas.create(ItemKind::Text, {(ax + bx) / 2.0 + nx * 12, (ay + by) / 2.0 + ny * 12},
                              text_item("L = " + core::num::general(length_m, 3) + " m", "#334155",
                                   font("Segoe UI", 9, true)));
            });
        }
    }

    // -- loads in lanes
    const Value::List& loads = pr::list_or_empty(model, "loads");
    std::vector<double> lane_offset(loads.size(), 0.0);
    for (const Member& m : members) {
        std::vector<std::size_t> member_loads;
        std::vector<std::pair<int, std::int64_t>> keys(loads.size());
        for (std::size_t k = 0; k < loads.size(); ++k) {
            const Value& load = loads[k];
            if (lower(pr::to_text(pr::value(load, "scope", ""))) != "member") continue;
            const Value mid = pr::value(load, "member_id");
            const std::int64_t member_ref = core::truthy(mid) ? pr::to_int(mid) : -1;
            if (member_ref != m.id) continue;
            const Value idv = pr::value(load, "id", 0);
            keys[k] = {lane_priority(lower(pr::to_text(pr::value(load, "type", "")))),
                       core::truthy(idv) ? pr::to_int(idv) : 0};
            member_loads.push_back(k);
        }
        std::stable_sort(member_loads.begin(), member_loads.end(),
                         [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
        for (std::size_t lane = 0; lane < member_loads.size(); ++lane) {
            lane_offset[member_loads[lane]] = static_cast<double>(lane) * 28.0;
        }
    }
    const auto arrow_text = [](const Value& load) {
        return core::num::fixed_display(std::abs(real_or(load, "P_kN", 0.0)), 2) + " kN";
    };
    for (std::size_t k = 0; k < loads.size(); ++k) {
        const Value& load = loads[k];
        const std::string kind = lower(pr::to_text(pr::value(load, "type", "")));
        const std::string scope = lower(pr::to_text(pr::value(load, "scope", "")));
        const auto direction = force_direction(load);
        const auto [dxv, dyv] = unit_to_canvas(direction.first, direction.second);
        if (scope == "node" && kind == "point") {
            const Value nid = pr::value(load, "node_id");
            if (nid.is_null()) continue;
            const std::int64_t node = pr::to_int(nid);
            if (!find_joint(joints, node)) continue;
            guarded("joint load", [&] {
                const auto [x, y] = joint_px(node);
                const double sx = x - 42 * dxv, sy = y - 42 * dyv;
                canvas.create(ItemKind::Line, {sx, sy, x, y}, line_item("#dc2626", 2.0, "last"));
                canvas.create(ItemKind::Text, {sx, sy - 10},
                              text_item(arrow_text(load), "#991b1b", font("Segoe UI", 9, true)));
            });
            continue;
        }
        if (scope != "member") continue;
        if (kind != "udl" && kind != "trapezoid" && kind != "point" && kind != "parabola" && kind != "triangle") continue;
        const Value mid = pr::value(load, "member_id");
        if (mid.is_null()) continue;
        const std::int64_t member_id = pr::to_int(mid);
        const auto mit = std::find_if(members.begin(), members.end(), [&](const Member& m) { return m.id == member_id; });
        if (mit == members.end()) continue;
        const auto* p0 = find_joint(joints, mit->i);
        const auto* p1 = find_joint(joints, mit->j);
        const double length_m = std::hypot(p1->first - p0->first, p1->second - p0->second);
        if (length_m <= 1e-9) continue;
        double start = std::clamp(real_or(load, "start", 0.0), 0.0, length_m);
        double end = std::max(std::min(real_unless_null(load, "end", length_m), length_m), start);
        if (kind == "point") {
            start = end = std::clamp(real_unless_null(load, "x", length_m / 2.0), 0.0, length_m);
        }
        const auto at = [&](double s) {
            return pxy(p0->first + (p1->first - p0->first) * s / length_m,
                       p0->second + (p1->second - p0->second) * s / length_m);
        };
        const double off = lane_offset[k];
        guarded("member load", [&] {
            if (kind == "point") {
                const auto [x, y] = at(start);
                canvas.create(ItemKind::Line, {x - (42 + off) * dxv, y - (42 + off) * dyv, x, y},
                              line_item("#dc2626", 2.0, "last"));
                canvas.create(ItemKind::Text, {x - (46 + off) * dxv, y - (46 + off) * dyv - 10},
                              text_item(arrow_text(load), "#991b1b", font("Segoe UI", 9, true)));
                return;
            }
            const auto [ax, ay] = at(start);
            const auto [bx, by] = at(end);
            const double h = 36 + off;
            canvas.create(ItemKind::Line, {ax - h * dxv, ay - h * dyv, bx - h * dxv, by - h * dyv},
                          line_item("#dc2626", 2.0));
            for (int s = 0; s <= 6; ++s) {
                const double t = s / 6.0;
                const double px = ax + (bx - ax) * t, py = ay + (by - ay) * t;
                canvas.create(ItemKind::Line, {px - h * dxv, py - h * dyv, px, py},
                              line_item("#dc2626", std::nullopt, "last"));
            }
            double w = real_or(load, "w_kNpm", 0.0);
            if (w == 0.0) w = real_or(load, "wmax_kNpm", 0.0);
            if (w == 0.0) w = real_unless_null(load, "w1_kNpm", 0.0);
            const double mx = (ax + bx) / 2.0, my = (ay + by) / 2.0;
            canvas.create(ItemKind::Text, {mx - (42 + off) * dxv, my - (42 + off) * dyv - 10},
                          text_item("w = " + core::num::fixed_display(std::abs(w), 2) + " kN/m", "#991b1b",
                               font("Segoe UI", 9, true)));
        });
    }

    // -- joint markers
    for (const auto& [id, p] : joints) {
        guarded("joint marker", [&] {
            const auto [x, y] = pxy(p.first, p.second);
            ItemOptions dot;
            dot.fill = "#0f172a";
            dot.outline = "";
            canvas.create(ItemKind::Oval, {x - 3, y - 3, x + 3, y + 3}, dot);
            canvas.create(ItemKind::Text, {x + 10, y - 12},
                          text_item(out.points.at(id), "#0f172a", font("Segoe UI", 10, true)));
        });
    }

    // -- member actions of a solved record
    const bool result_is_si =
        result && pr::to_text(pr::value(*result, "analysis_method", "")).rfind("direct_stiffness", 0) == 0;
    std::vector<std::pair<std::int64_t, std::string>> member_actions;
    const auto store_action = [&](std::int64_t id, const std::string& action) {
        auto it = std::find_if(member_actions.begin(), member_actions.end(), [&](const auto& a) { return a.first == id; });
        if (it != member_actions.end()) {
            it->second = action;
        } else {
            member_actions.emplace_back(id, action);
        }
    };
    const auto axial_text = [&](double value, const std::string& state) {
        const double shown = display_action(value, "N", result_is_si).first;
        return trim("N = " + core::num::fixed_display(std::abs(shown), 2) + " kN " + state);
    };
    if (result) {
        for (const Value& item : pr::list_or_empty(*result, "member_forces")) {
            try {
                const std::int64_t id = pr::to_int(item.get("member"));
                const double value = pr::to_real(item.get("value"));
                const std::string state = upper(trim(pr::to_text(pr::value(item, "state", ""))));
                store_action(id, axial_text(value, state));
            } catch (const core::Error&) {
                continue;
            }
        }
        for (const Value& item : pr::list_or_empty(*result, "member_results")) {
            try {
                const std::int64_t id = pr::to_int(item.get("id"));
                if (item.contains("axial")) {
                    const std::string state = upper(pr::to_text(pr::value(item, "classification", "")));
                    store_action(id, axial_text(pr::to_real(item.get("axial")), state));
                    continue;
                }
                Value forces = pr::value(item, "local_end_forces");
                if (!core::truthy(forces)) forces = pr::value(item, "end_forces");
                if (!core::truthy(forces)) forces = Value::Map{};
                std::optional<std::pair<double, double>> ends;
                if (forces.is_map() && forces.contains("M_i") && forces.contains("M_j")) {
                    ends = {pr::to_real(forces.get("M_i")), pr::to_real(forces.get("M_j"))};
                } else if (forces.is_list() && forces.size() >= 6) {
                    ends = {pr::to_real(forces.at(2)), pr::to_real(forces.at(5))};
                }
                if (!ends) continue;
                const double mi = display_action(ends->first, "N m", result_is_si).first;
                const double mj = display_action(ends->second, "N m", result_is_si).first;
                store_action(id, "M_i = " + core::num::fixed_display(mi, 2) + ", M_j = " + core::num::fixed_display(mj, 2) + " kN m");
            } catch (const core::Error&) {
                continue;
            }
        }
    }
    for (const auto& [id, action] : member_actions) {
        const auto mit = std::find_if(members.begin(), members.end(), [&](const Member& m) { return m.id == id; });
        if (mit == members.end()) continue;
        guarded("member action", [&] {
            const auto [x0, y0] = joint_px(mit->i);
            const auto [x1, y1] = joint_px(mit->j);
            canvas.create(ItemKind::Text, {(x0 + x1) / 2.0, (y0 + y1) / 2.0 + 16},
                          text_item(out.members.at(id) + ": " + action, "#7c3aed", font("Segoe UI", 8, true)));
        });
    }

    // -- reactions of a free-body scene
    if (!reactions) return out;
    const Value::List rows = reaction_rows(result);
    const auto is_force = [](const std::string& code) {
        return code == "ux" || code == "r_x" || code == "rx" || code == "ry" || code == "r_n" || code == "r_y" ||
               code == "uy";
    };
    // The scales a reaction is judged against, as the analysis judges its
    // own, at its own joint: a force against the joint's other force
    // reactions and the end forces of the members meeting it, a couple
    // against those members' end moments and the joint's force scale times
    // the longest of them (at least 1 kN and 1 kN·m).
    struct Local {
        double force = 1.0, end_moment = 0.0, length = 0.0;
    };
    std::map<std::int64_t, Local> local;
    for (const Value& row : rows) {
        try {
            if (!row.is_map()) continue;
            Local& l = local[pr::to_int(pr::value(row, "node", -1))];
            if (!is_force(lower(pr::to_text(pr::value(row, "component", ""))))) continue;
            l.force = std::max(l.force, std::abs(display_action(pr::to_real(pr::value(row, "value", 0.0)), "N",
                                                                result_is_si).first));
        } catch (const core::Error&) {
            continue;  // the row is refused below
        }
    }
    const auto at_ends = [&](std::int64_t id, double force, double moment) {
        const auto mit = std::find_if(members.begin(), members.end(), [&](const Member& m) { return m.id == id; });
        if (mit == members.end()) return;
        const auto* p0 = find_joint(joints, mit->i);
        const auto* p1 = find_joint(joints, mit->j);
        const double length = std::hypot(p1->first - p0->first, p1->second - p0->second);
        for (const std::int64_t node : {mit->i, mit->j}) {
            const auto it = local.find(node);
            if (it == local.end()) continue;
            it->second.force = std::max(it->second.force, force);
            it->second.end_moment = std::max(it->second.end_moment, moment);
            it->second.length = std::max(it->second.length, length);
        }
    };
    const auto shown_abs = [&](const Value& v, const char* unit) {
        return std::abs(display_action(pr::to_real(v), unit, result_is_si).first);
    };
    const Value none;
    for (const Value& item : pr::list_or_empty(result ? *result : none, "member_forces")) {
        try {
            at_ends(pr::to_int(item.get("member")), shown_abs(item.get("value"), "N"), 0.0);
        } catch (const core::Error&) {
            continue;
        }
    }
    for (const Value& item : pr::list_or_empty(result ? *result : none, "member_results")) {
        try {
            const std::int64_t id = pr::to_int(item.get("id"));
            if (item.contains("axial")) {
                at_ends(id, shown_abs(item.get("axial"), "N"), 0.0);
                continue;
            }
            Value forces = pr::value(item, "local_end_forces");
            if (!core::truthy(forces)) forces = pr::value(item, "end_forces");
            double force = 0.0, moment = 0.0;
            if (forces.is_map()) {
                for (const char* key : {"N_i", "V_i", "N_j", "V_j"})
                    if (forces.contains(key)) force = std::max(force, shown_abs(forces.get(key), "N"));
                for (const char* key : {"M_i", "M_j"})
                    if (forces.contains(key)) moment = std::max(moment, shown_abs(forces.get(key), "N m"));
            } else if (forces.is_list() && forces.size() >= 6) {
                for (const std::size_t k : {0u, 1u, 3u, 4u}) force = std::max(force, shown_abs(forces.at(k), "N"));
                for (const std::size_t k : {2u, 5u}) moment = std::max(moment, shown_abs(forces.at(k), "N m"));
            }
            at_ends(id, force, moment);
        } catch (const core::Error&) {
            continue;
        }
    }
    for (const Value& row : rows) {
        if (!row.is_map()) throw core::TypeError("reaction row must be a record");
        const std::int64_t node = pr::to_int(pr::value(row, "node", -1));
        if (!find_joint(joints, node)) continue;
        const std::string component = pr::to_text(pr::value(row, "component", ""));
        const auto [shown, displayed_unit] = display_action(pr::to_real(pr::value(row, "value", 0.0)), "N", result_is_si);
        const std::string unit = result_is_si ? displayed_unit : pr::to_text(pr::value(row, "unit", "kN"));
        const std::string code = lower(component);
        // Rounding is an exact zero, and a zero has no sense: no arrow.
        const Local& l = local[node];
        const double moment_scale = std::max({1.0, l.end_moment, l.force * l.length});
        const double value = solver::result::zero_if_rounding(shown, is_force(code) ? l.force : moment_scale);
        const bool zero = value == 0.0;
        guarded("reaction", [&] {
            const auto [x, y] = joint_px(node);
            const std::string& letter = out.points.at(node);
            const draw::Font label_font = font("Times New Roman", 9, true);
            if (code == "ux" || code == "r_x" || code == "rx") {
                const double side = value >= 0 ? 1.0 : -1.0;
                const double arrow_y = y + 44.0, end_x = x + 78 * side;
                if (!zero) {
                    canvas.create(ItemKind::Line, {x + 18 * side, arrow_y, end_x, arrow_y},
                                  line_item("#15803d", 2.0, "last"));
                }
                keep_inside(canvas,
                            canvas.create(ItemKind::Text, {end_x + 7 * side, arrow_y + 13.0},
                                          text_item(letter + "x = " + core::num::fixed_display(std::abs(value), 2) + " " + unit,
                                               "#166534", label_font, side > 0 ? "w" : "e")));
            } else if (code == "ry" || code == "r_n" || code == "r_y" || code == "uy") {
                const auto [dx2, dy2] = unit_to_canvas(0.0, value >= 0 ? 1.0 : -1.0);
                if (!zero) {
                    canvas.create(ItemKind::Line, {x, y, x + 45 * dx2, y + 45 * dy2},
                                  line_item("#15803d", 2.0, "last"));
                }
                std::string symbol = letter + "_y";
                symbol.erase(std::remove(symbol.begin(), symbol.end(), '_'), symbol.end());
                keep_inside(canvas, canvas.create(ItemKind::Text, {x + 56 * dx2, y + 56 * dy2},
                                                  text_item(symbol + " = " + core::num::fixed_display(std::abs(value), 2) + " " +
                                                           unit, "#166534", label_font)));
            } else if (!zero) {
                ItemOptions arc;
                arc.start = 30.0;
                arc.extent = value >= 0 ? 270.0 : -270.0;
                arc.style = "arc";
                arc.outline = "#15803d";
                arc.width = 2.0;
                arc.arrow = "last";
                canvas.create(ItemKind::Arc, {x - 25, y - 25, x + 25, y + 25}, arc);
            }
        });
    }
    return out;
}

DeformedScale render_deformed_shape(draw::CanvasOps& canvas, const Value& model, const Value& result,
                                    const std::string& title) {
    guarded("clear", [&] { canvas.remove("all"); });
    const std::vector<Joint> joints = read_joints(model);
    std::vector<std::pair<std::int64_t, std::pair<double, double>>> disp;
    for (const Value& row : pr::list_or_empty(result, "nodal_displacements")) {
        const Value* node = pr::field(row, "node");
        if (!node) continue;
        const std::int64_t id = pr::to_int(*node);
        const std::pair<double, double> d{pr::to_real(pr::value(row, "ux", 0.0)), pr::to_real(pr::value(row, "uy", 0.0))};
        auto it = std::find_if(disp.begin(), disp.end(), [&](const auto& e) { return e.first == id; });
        if (it != disp.end()) {
            it->second = d;
        } else {
            disp.emplace_back(id, d);
        }
    }
    std::vector<Member> members;
    for (const Member& m : read_members(model)) {
        if (find_joint(joints, m.i) && find_joint(joints, m.j)) members.push_back(m);
    }
    const auto [width, height] = canvas_size(canvas);
    if (joints.empty() || disp.empty()) {
        guarded("message", [&] {
            canvas.create(ItemKind::Text, {width / 2.0, height / 2.0},
                          text_item("Deformed shape requires solved joint displacements.", "#475569"));
        });
        return {};
    }
    const auto disp_of = [&](std::int64_t id) {
        for (const auto& [n, d] : disp) {
            if (n == id) return d;
        }
        return std::pair<double, double>{0.0, 0.0};
    };
    double min_x = joints[0].second.first, max_x = min_x, min_y = joints[0].second.second, max_y = min_y;
    double max_disp = 0.0;
    for (const auto& [id, p] : joints) {
        min_x = std::min(min_x, p.first);
        max_x = std::max(max_x, p.first);
        min_y = std::min(min_y, p.second);
        max_y = std::max(max_y, p.second);
        const auto d = disp_of(id);
        max_disp = std::max(max_disp, std::hypot(d.first, d.second));
    }
    const double dx = max_x - min_x, dy = max_y - min_y;
    const double size = std::max(std::sqrt(dx * dx + dy * dy), 1.0);
    const double scale_factor = 0.12 * size / std::max(max_disp, 1e-12);
    const double model_scale =
        std::max(8.0, std::min((width - 140.0) / std::max(dx, 1.0), (height - 140.0) / std::max(dy, 1.0)));
    const double cx = (min_x + max_x) / 2.0, cy = (min_y + max_y) / 2.0;
    const auto map = [&](double x, double y) {
        return std::pair<double, double>{width / 2.0 + (x - cx) * model_scale, height / 2.0 - (y - cy) * model_scale};
    };
    guarded("title", [&] {
        canvas.create(ItemKind::Text, {16.0, 16.0}, text_item(title, "#0f172a", font("Times New Roman", 11, true), "w"));
    });
    for (const Member& m : members) {
        const auto* p0 = find_joint(joints, m.i);
        const auto* p1 = find_joint(joints, m.j);
        guarded("undeformed member", [&] {
            const auto [x0, y0] = map(p0->first, p0->second);
            const auto [x1, y1] = map(p1->first, p1->second);
            ItemOptions o = line_item("#94a3b8", 2.0);
            o.dash = {4, 3};
            canvas.create(ItemKind::Line, {x0, y0, x1, y1}, o);
        });
        guarded("deformed member", [&] {
            const auto d0 = disp_of(m.i);
            const auto d1 = disp_of(m.j);
            const auto [x0, y0] = map(p0->first + d0.first * scale_factor, p0->second + d0.second * scale_factor);
            const auto [x1, y1] = map(p1->first + d1.first * scale_factor, p1->second + d1.second * scale_factor);
            canvas.create(ItemKind::Line, {x0, y0, x1, y1}, line_item("#059669", 3.0));
        });
    }
    guarded("caption", [&] {
        canvas.create(ItemKind::Text, {16.0, height - 15.0},
                      text_item("Green = deformed; dashed = original; display scale = " +
                               core::num::general(scale_factor, 3) + "\u00d7; max joint translation = " +
                               core::num::general(max_disp * 1000.0, 3) + " mm",
                           "#475569", font("Times New Roman", 9, false), "w"));
    });
    return {scale_factor, max_disp};
}

}  // namespace post::scene
