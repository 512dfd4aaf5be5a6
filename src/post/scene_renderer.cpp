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
#include "draw/placement.hpp"
#include "post/legacy_labels.hpp"
#include "post/student_solution.hpp"
#include "solution/labels.hpp"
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

// The extent labels are kept inside (a joint near the edge would otherwise
// cut its value off): the canvas as laid out; before that, the size it
// asks for.
std::array<double, 2> label_limits(draw::CanvasOps& canvas) {
    try {
        const auto size = canvas.size();
        const auto limit = [&](int laid_out, const char* option) {
            if (laid_out > 1) return static_cast<double>(laid_out);
            const std::optional<double> v = core::num::parse_real(canvas.cget(option));
            return v && *v > 1.0 ? *v : static_cast<double>(laid_out);
        };
        return {limit(size[0], "-width"), limit(size[1], "-height")};
    } catch (const std::exception&) {
        return {1e9, 1e9};
    }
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

namespace pl = draw::placement;
using post::scene::labels::Pending;
using post::scene::labels::Placer;
using post::scene::labels::ring_about;

// The places of a joint's letter about the joint: up right of it, then the
// corners and sides at 13, 20, 28 and 34 px, then every 15 degrees at the
// distances between; the open side first where members crowd one side
// (`inward`, the sum of their unit directions, is long).
std::vector<pl::Pt> letter_places(pl::Pt joint, pl::Pt inward, double pull) {
    static const std::vector<double> ANGLES = [] {
        std::vector<double> out{135, 45, 225, 315, 180, 0, 90, 270, 160, 20, 200, 340};
        for (int deg = 0; deg < 360; deg += 15)
            if (std::find(out.begin(), out.end(), static_cast<double>(deg)) == out.end()) out.push_back(deg);
        return out;
    }();
    std::vector<std::pair<double, double>> places;  // (distance, angle)
    for (const double dist : {13.0, 20.0, 28.0, 34.0})
        for (std::size_t k = 0; k < 12; ++k) places.push_back({dist, ANGLES[k]});
    for (const double dist : {13.0, 17.0, 20.0, 24.0, 28.0, 31.0, 34.0})
        for (std::size_t k = 0; k < ANGLES.size(); ++k)
            if (k >= 12 || (dist != 13.0 && dist != 20.0 && dist != 28.0 && dist != 34.0))
                places.push_back({dist, ANGLES[k]});
    if (pull > 0.5) {
        const double open = std::atan2(inward.y, -inward.x) * 180.0 / 3.14159265358979323846;
        const auto cost = [&](const std::pair<double, double>& q) {
            return std::fabs(q.first - 13.0) + 0.5 * std::fabs(std::remainder(q.second - open, 360.0));
        };
        std::stable_sort(places.begin(), places.end(), [&](const auto& p, const auto& q) { return cost(p) < cost(q); });
    }
    std::vector<pl::Pt> out{{joint.x + 10.0, joint.y - 12.0}};
    for (const auto& [dist, deg] : places) {
        const double th = deg * 3.14159265358979323846 / 180.0;
        out.push_back({joint.x + dist * std::cos(th), joint.y - dist * std::sin(th)});
    }
    return out;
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
    for (const Member& m : read_members(model)) out[m.id] = solution::labels::pair_name(name_of(m.i), name_of(m.j));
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
    const std::array<double, 2> canvas_extent = canvas_size(canvas);
    const double width = canvas_extent[0], height = canvas_extent[1];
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
    const auto pt = [](std::pair<double, double> p) { return pl::Pt{p.first, p.second}; };

    // Every mark is drawn first; the labels then take their places among
    // them (rank: joint letters, reactions, loads, member names, lengths,
    // member actions).
    const auto limits = label_limits(canvas);
    Placer place(canvas, limits[0], limits[1]);
    enum Rank { LETTER, REACTION, LOAD, NAME, LENGTH, ACTION };
    std::vector<std::pair<pl::Pt, pl::Pt>> member_px;
    for (const Member& m : members) member_px.push_back({pt(joint_px(m.i)), pt(joint_px(m.j))});
    const auto seg_distance = [](pl::Pt c, pl::Pt a, pl::Pt b) {
        const double L2 = (b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y);
        const double u =
            L2 == 0.0 ? 0.0 : std::clamp(((c.x - a.x) * (b.x - a.x) + (c.y - a.y) * (b.y - a.y)) / L2, 0.0, 1.0);
        return std::hypot(c.x - a.x - u * (b.x - a.x), c.y - a.y - u * (b.y - a.y));
    };
    // The member lines by place, so that a label's test of the members
    // nearer than its own looks only at those about it.
    pl::Indexed<pl::Seg> member_index;
    for (const auto& seg : member_px) member_index.push_back(seg);
    // The places of a label of member `index` (centred on its point):
    // `first`, then points along the member's middle at 14 to 46 px across
    // it plus half the label's extent across, on the `side` of positive
    // canvas y first; only places nearer this member than any other, so
    // that the label reads as its own member's.
    const auto along_member = [&member_px, &member_index, seg_distance](std::size_t index, pl::Pt first, double side) {
        return [&member_px, &member_index, seg_distance, index, first, side](double w, double h) {
            std::vector<std::uint32_t> near;
            std::vector<pl::Pt> out{first};
            const auto [a, b] = member_px[index];
            const double L = std::hypot(b.x - a.x, b.y - a.y);
            if (L <= 1e-9) return out;
            pl::Pt n{-(b.y - a.y) / L, (b.x - a.x) / L};
            if (n.y * side < 0.0 || (n.y == 0.0 && n.x * side < 0.0)) n = {-n.x, -n.y};
            const double half = 0.5 * (std::fabs(n.x) * w + std::fabs(n.y) * h);
            for (const double t : {0.5, 0.44, 0.56, 0.38, 0.62, 0.3, 0.7}) {
                const pl::Pt p{a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)};
                for (const double o : {14.0, 20.0, 26.0, 32.0, 38.0, 46.0}) {
                    for (const double sign : {1.0, -1.0}) {
                        const double d = o - 7.0 + half;
                        const pl::Pt c{p.x + sign * d * n.x, p.y + sign * d * n.y};
                        const double own = seg_distance(c, a, b);
                        bool nearest = true;
                        member_index.near({c.x - own, c.y - own, c.x + own, c.y + own}, near);
                        for (const std::uint32_t k : near)
                            if (k != index && seg_distance(c, member_px[k].first, member_px[k].second) + 1.0 < own) {
                                nearest = false;
                                break;
                            }
                        if (nearest) out.push_back(c);
                    }
                }
            }
            return out;
        };
    };

    // The labels are placed on every way out, also when reading the record
    // fails part way (so this stands after all that the waiting labels
    // read).  Where labels were left out for room, a note at the foot of
    // the scene (else at the top right) says so.
    struct PlaceOnExit {
        Placer& place;
        double width, height;
        std::string point_load_value;  // the value every point load has, when they all have one
        ~PlaceOnExit() {
            try {
                place.place_all();
                std::vector<std::string> notes;
                if (const int n = place.dropped["member action"]; n > 0)
                    notes.push_back(core::num::integer(n) + (n == 1 ? " member action" : " member actions") +
                                    " left out for room.");
                if (const int n = place.dropped["dimension"]; n > 0)
                    notes.push_back(core::num::integer(n) + (n == 1 ? " member length" : " member lengths") +
                                    " left out for room.");
                if (place.dropped["load value"] > 0) notes.push_back("Every point load is " + point_load_value + ".");
                notes.insert(notes.end(), place.dropped_notes.begin(), place.dropped_notes.end());
                for (std::size_t k = 0; k < notes.size(); ++k) {
                    const double y = height - 12.0 - 14.0 * static_cast<double>(k), w0 = width;
                    place.later({"note", 0, notes[k], "#475569", font("Segoe UI", 8, false), "w", {16.0, y},
                                 {16.0, y}, [y, w0](double w, double) {
                                     std::vector<pl::Pt> out{{16.0, y}, {w0 - 16.0 - w, y}};
                                     for (int row = 0; row < 6; ++row) out.push_back({w0 - 16.0 - w, 18.0 + 14.0 * row});
                                     return out;
                                 }});
                }
                place.place_all();
            } catch (...) {
                utils::applog::debug("scene: labels not placed");
            }
        }
    } place_on_exit{place, width, height, {}};

    guarded("title", [&] {
        place.reserve(
            canvas.create(ItemKind::Text, {18.0, 18.0}, text_item(title, "#0f172a", font("Segoe UI", 11, true), "w")));
    });

    // -- members and names
    for (std::size_t index = 0; index < members.size(); ++index) {
        const Member& m = members[index];
        guarded("member", [&] {
            const auto [x0, y0] = joint_px(m.i);
            const auto [x1, y1] = joint_px(m.j);
            place.line({x0, y0, x1, y1}, line_item("#1e293b", 6.0), true);
            // A name with no free place is left out: the letters of its
            // joints name the member.
            place.later({"member name", NAME, out.members.at(m.id), "#334155", font("Segoe UI", 9, true), std::nullopt,
                         {x0, y0}, {x1, y1},
                         along_member(index, {(x0 + x1) / 2.0, (y0 + y1) / 2.0 - 14.0}, -1.0), 0, true,
                         std::hypot(x1 - x0, y1 - y0)});
        });
    }

    // -- supports, drawn upright below their joints
    for (const auto& support : support_by_node) {
        const auto& node = support.first;
        const auto& kind = support.second;
        if (!find_joint(joints, node)) continue;
        guarded("support", [&] {
            const auto [x, y] = joint_px(node);
            if (kind.find("fixed") != std::string::npos) {
                place.line({x, y - 26, x, y + 26}, line_item("#334155", 5.0));
                for (int o = -20; o < 25; o += 8) {
                    place.line({x, y + o, x - 10, y + o + 6}, line_item("#64748b"));
                }
            } else if (kind.find("roller") != std::string::npos) {
                ItemOptions tri;
                tri.outline = "#334155";
                tri.fill = "";
                place.polygon({x, y, x - 15, y + 20, x + 15, y + 20}, tri);
                ItemOptions wheel;
                wheel.outline = "#334155";
                place.oval({x - 13, y + 21, x - 5, y + 29}, wheel);
                place.oval({x + 5, y + 21, x + 13, y + 29}, wheel);
                place.line({x - 24, y + 32, x + 24, y + 32}, line_item("#64748b"));
            } else {
                ItemOptions tri;
                tri.outline = "#334155";
                tri.fill = "";
                place.polygon({x, y, x - 16, y + 23, x + 16, y + 23}, tri);
                place.line({x - 25, y + 28, x + 25, y + 28}, line_item("#64748b"));
            }
        });
    }

    // -- member dimensions of a free-body scene
    // A dimension line that would cross a member or an earlier dimension
    // line, or whose middle half would run within 10 px of one (a chord of
    // a truss, dimensioned inside the truss), is left out: it would be
    // read as part of the structure or as another member's.
    std::vector<std::pair<pl::Pt, pl::Pt>> dimension_lines;
    const auto crosses = [](pl::Pt a, pl::Pt b, pl::Pt c, pl::Pt d) {
        const double den = (b.x - a.x) * (d.y - c.y) - (b.y - a.y) * (d.x - c.x);
        const double t = den == 0.0 ? -1.0 : ((c.x - a.x) * (d.y - c.y) - (c.y - a.y) * (d.x - c.x)) / den;
        const double u = den == 0.0 ? -1.0 : ((c.x - a.x) * (b.y - a.y) - (c.y - a.y) * (b.x - a.x)) / den;
        if (t > 0.02 && t < 0.98 && u > 0.02 && u < 0.98) return true;
        for (int k = 0; k <= 8; ++k) {
            const double s = 0.25 + 0.5 * k / 8.0;
            const pl::Pt q{a.x + s * (b.x - a.x), a.y + s * (b.y - a.y)};
            const double L2 = (d.x - c.x) * (d.x - c.x) + (d.y - c.y) * (d.y - c.y);
            const double v =
                L2 == 0.0 ? 0.0 : std::clamp(((q.x - c.x) * (d.x - c.x) + (q.y - c.y) * (d.y - c.y)) / L2, 0.0, 1.0);
            if (std::hypot(q.x - c.x - v * (d.x - c.x), q.y - c.y - v * (d.y - c.y)) < 10.0) return true;
        }
        return false;
    };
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
                const pl::Pt da{ax, ay}, db{bx, by};
                for (const auto& [c, d] : member_px)
                    if (crosses(da, db, c, d)) return;
                for (const auto& [c, d] : dimension_lines)
                    if (crosses(da, db, c, d)) return;
                dimension_lines.push_back({da, db});
                place.line({ax, ay, bx, by}, line_item("#64748b", 1.0, "both"));
                place.line({x0 + nx * 45, y0 + ny * 45, x0 + nx * 72, y0 + ny * 72}, line_item("#94a3b8"));
                place.line({x1 + nx * 45, y1 + ny * 45, x1 + nx * 72, y1 + ny * 72}, line_item("#94a3b8"));
                const auto* p0 = find_joint(joints, m.i);
                const auto* p1 = find_joint(joints, m.j);
                const double length_m = std::hypot(p1->first - p0->first, p1->second - p0->second);
                // Beyond its dimension line's middle, else a little further
                // out, between the line and the member, or along the line;
                // down to 7 points where no place is free, and else left
                // out (the scene says how many were).
                const double mx = (ax + bx) / 2.0, my = (ay + by) / 2.0;
                place.later({"dimension", LENGTH, "L = " + core::num::general(length_m, 3) + " m", "#334155",
                             font("Segoe UI", 9, true), std::nullopt, {ax, ay}, {bx, by},
                             [=](double w, double h) {
                                 const double half = 0.5 * (std::fabs(nx) * w + std::fabs(ny) * h);
                                 const double d = std::max(12.0, half + 5.0);
                                 std::vector<pl::Pt> out;
                                 for (const double t : {0.5, 0.4, 0.6, 0.3, 0.7, 0.2, 0.8})
                                     for (const double o : {d, -(half + 8.0), d + 7.0, d + 14.0}) {
                                         out.push_back({ax + t * (bx - ax) + o * nx, ay + t * (by - ay) + o * ny});
                                     }
                                 out.insert(out.begin(), {mx + nx * 12, my + ny * 12});
                                 return out;
                             },
                             7, true});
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
        // Point loads come after every other load of the member and share
        // one lane, but for those within 12 px of an earlier one, which
        // stand further out: dense loads along a member keep short arrows,
        // their values finding their places by the label placement.
        const auto* p0 = find_joint(joints, m.i);
        const auto* p1 = find_joint(joints, m.j);
        const double length_m = std::hypot(p1->first - p0->first, p1->second - p0->second);
        std::vector<std::optional<double>> points_px;
        std::size_t lane = 0;
        for (const std::size_t k : member_loads) {
            if (keys[k].first != lane_priority("point")) {
                lane_offset[k] = static_cast<double>(lane++) * 28.0;
                continue;
            }
            std::optional<double> at;
            try {
                if (length_m > 1e-9)
                    at = std::clamp(real_unless_null(loads[k], "x", length_m / 2.0), 0.0, length_m) * scale;
            } catch (const core::Error&) {
                at.reset();
            }
            std::size_t stacked = 0;
            for (const auto& q : points_px) stacked += !at || !q || std::abs(*q - *at) < 12.0;
            points_px.push_back(at);
            lane_offset[k] = static_cast<double>(lane + stacked) * 28.0;
        }
    }
    const auto arrow_text = [](const Value& load) {
        return core::num::fixed_display(std::abs(real_or(load, "P_kN", 0.0)), 2) + " kN";
    };
    // Where every point load has one value, a value with no free place is
    // left out: the note at the foot of the scene gives it.
    {
        std::optional<std::string> value;
        bool uniform = true;
        int count = 0;
        for (const Value& load : loads) {
            try {
                if (lower(pr::to_text(pr::value(load, "type", ""))) != "point") continue;
                const std::string v = arrow_text(load);
                if (value && *value != v) uniform = false;
                value = v;
                ++count;
            } catch (const core::Error&) {
                uniform = false;
            }
        }
        if (uniform && count >= 2) place_on_exit.point_load_value = *value;
    }
    const bool drop_point_values = !place_on_exit.point_load_value.empty();
    // A point load's value: beyond its arrow's tail, else about it or
    // beside the tail.
    const auto load_label = [&](std::string text, pl::Pt tail, pl::Pt first, double dxv, double dyv) {
        return Pending{"load value", LOAD, std::move(text), "#991b1b", font("Segoe UI", 9, true), std::nullopt, tail,
                       tail, [=](double w, double) {
                           return ring_about(first, 12.0, 2,
                                             {{tail.x - 10 * dxv, tail.y - 10 * dyv - 4},
                                              {tail.x + w / 2 + 6, tail.y}, {tail.x - w / 2 - 6, tail.y}});
                       },
                       0, drop_point_values};
    };
    for (std::size_t k = 0; k < loads.size(); ++k) {
        const Value& load = loads[k];
        const std::string kind = lower(pr::to_text(pr::value(load, "type", "")));
        const std::string scope = lower(pr::to_text(pr::value(load, "scope", "")));
        const auto direction = force_direction(load);
        const auto unit = unit_to_canvas(direction.first, direction.second);
        const double dxv = unit.first, dyv = unit.second;
        if (scope == "node" && kind == "point") {
            const Value nid = pr::value(load, "node_id");
            if (nid.is_null()) continue;
            const std::int64_t node = pr::to_int(nid);
            if (!find_joint(joints, node)) continue;
            guarded("joint load", [&] {
                const auto [x, y] = joint_px(node);
                const double sx = x - 42 * dxv, sy = y - 42 * dyv;
                place.line({sx, sy, x, y}, line_item("#dc2626", 2.0, "last"));
                place.later(load_label(arrow_text(load), {sx, sy}, {sx, sy - 10}, dxv, dyv));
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
                const pl::Pt tail{x - (42 + off) * dxv, y - (42 + off) * dyv};
                place.line({tail.x, tail.y, x, y}, line_item("#dc2626", 2.0, "last"));
                place.later(load_label(arrow_text(load), tail,
                                       {x - (46 + off) * dxv, y - (46 + off) * dyv - 10}, dxv, dyv));
                return;
            }
            const auto [ax, ay] = at(start);
            const auto [bx, by] = at(end);
            const double h = 36 + off;
            place.line({ax - h * dxv, ay - h * dyv, bx - h * dxv, by - h * dyv}, line_item("#dc2626", 2.0));
            for (int s = 0; s <= 6; ++s) {
                const double t = s / 6.0;
                const double px = ax + (bx - ax) * t, py = ay + (by - ay) * t;
                place.line({px - h * dxv, py - h * dyv, px, py}, line_item("#dc2626", std::nullopt, "last"));
            }
            double w = real_or(load, "w_kNpm", 0.0);
            if (w == 0.0) w = real_or(load, "wmax_kNpm", 0.0);
            if (w == 0.0) w = real_unless_null(load, "w1_kNpm", 0.0);
            const double mx = (ax + bx) / 2.0, my = (ay + by) / 2.0;
            // Beyond its band's middle, else further out or along the band;
            // after the point loads' values, which have less room; down to 7
            // points where no place is free.
            const pl::Pt first{mx - (42 + off) * dxv, my - (42 + off) * dyv - 10};
            const pl::Pt ba{ax - h * dxv, ay - h * dyv}, bb{bx - h * dxv, by - h * dyv};
            place.later({"distributed load value", LOAD, "w = " + core::num::fixed_display(std::abs(w), 2) + " kN/m", "#991b1b",
                         font("Segoe UI", 9, true), std::nullopt, ba, bb, [=](double, double) {
                             std::vector<pl::Pt> extra{{first.x - 14 * dxv, first.y - 14 * dyv},
                                                       {first.x - 28 * dxv, first.y - 28 * dyv}};
                             for (const double t : {0.3, 0.7, 0.15, 0.85}) {
                                 const pl::Pt q{ba.x + t * (bb.x - ba.x), ba.y + t * (bb.y - ba.y)};
                                 extra.push_back({q.x + first.x - (ba.x + bb.x) / 2, q.y + first.y - (ba.y + bb.y) / 2});
                             }
                             return ring_about(first, 12.0, 2, extra);
                         },
                         7, true, 1.0},
                        "The distributed load on " + out.members.at(member_id) + " is w = " +
                            core::num::fixed_display(std::abs(w), 2) + " kN/m.");
        });
    }

    // -- joint markers
    for (const auto& joint_entry : joints) {
        const auto& id = joint_entry.first;
        const auto& p = joint_entry.second;
        guarded("joint marker", [&] {
            const auto [x, y] = pxy(p.first, p.second);
            ItemOptions dot;
            dot.fill = "#0f172a";
            dot.outline = "";
            place.oval({x - 3, y - 3, x + 3, y + 3}, dot);
            // Where three or more members leave the joint on one side (a
            // chord joint of a truss), its letter goes to the open side first.
            pl::Pt inward{0.0, 0.0};
            int meeting = 0;
            for (const Member& m : members) {
                if (m.i != id && m.j != id) continue;
                ++meeting;
                const auto [ox, oy] = joint_px(m.i == id ? m.j : m.i);
                const double L = std::hypot(ox - x, oy - y);
                if (L > 0.0) inward = {inward.x + (ox - x) / L, inward.y + (oy - y) / L};
            }
            const double pull = meeting >= 3 ? std::hypot(inward.x, inward.y) : 0.0;
            const pl::Pt joint{x, y};
            place.later({"joint letter", LETTER, out.points.at(id), "#0f172a", font("Segoe UI", 10, true), std::nullopt,
                         joint, joint, [joint, inward, pull](double, double) {
                             return letter_places(joint, inward, pull);
                         }});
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
    for (const auto& member_action : member_actions) {
        const auto& id = member_action.first;
        const auto& action = member_action.second;
        const auto mit = std::find_if(members.begin(), members.end(), [&](const Member& m) { return m.id == id; });
        if (mit == members.end()) continue;
        guarded("member action", [&] {
            const auto [x0, y0] = joint_px(mit->i);
            const auto [x1, y1] = joint_px(mit->j);
            // The shortest members choose first: they have the least room.
            // Where no place is free down to 6 points the action is left
            // out, and the scene says how many were.
            place.later({"member action", ACTION, out.members.at(id) + ": " + action, "#7c3aed",
                         font("Segoe UI", 8, true), std::nullopt, {x0, y0}, {x1, y1},
                         along_member(static_cast<std::size_t>(mit - members.begin()),
                                      {(x0 + x1) / 2.0, (y0 + y1) / 2.0 + 16}, 1.0),
                         6, true, std::hypot(x1 - x0, y1 - y0)});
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
            const auto at_joint = joint_px(node);
            const double x = at_joint.first, y = at_joint.second;
            const std::string& letter = out.points.at(node);
            const draw::Font label_font = font("Times New Roman", 9, true);
            if (code == "ux" || code == "r_x" || code == "rx") {
                const double side = value >= 0 ? 1.0 : -1.0;
                const double arrow_y = y + 44.0, end_x = x + 78 * side;
                const double tail_x = x + 18 * side;
                if (!zero) place.line({tail_x, arrow_y, end_x, arrow_y}, line_item("#15803d", 2.0, "last"));
                // Under its shaft from the tail outward, else over it, a
                // row further down, or beyond the head.
                place.later({"reaction", REACTION,
                             letter + "x = " + core::num::fixed_display(std::abs(value), 2) + " " + unit, "#166534",
                             label_font, side > 0 ? "w" : "e", {tail_x, arrow_y}, {end_x, arrow_y},
                             [=](double, double) {
                                 const double head_x = end_x + 7 * side;
                                 return std::vector<pl::Pt>{
                                     {tail_x, arrow_y + 13.0},      {tail_x, arrow_y - 13.0},
                                     {tail_x + 10 * side, arrow_y + 13.0}, {tail_x + 10 * side, arrow_y - 13.0},
                                     {tail_x, arrow_y + 26.0},      {head_x, arrow_y},
                                     {head_x, arrow_y + 13.0},      {tail_x, arrow_y + 39.0},
                                     {tail_x - 12 * side, arrow_y + 13.0}, {head_x, arrow_y - 13.0},
                                     {tail_x, arrow_y + 52.0}};
                             }});
            } else if (code == "ry" || code == "r_n" || code == "r_y" || code == "uy") {
                const auto unit_y = unit_to_canvas(0.0, value >= 0 ? 1.0 : -1.0);
                const double dx2 = unit_y.first, dy2 = unit_y.second;
                if (!zero) place.line({x, y, x + 45 * dx2, y + 45 * dy2}, line_item("#15803d", 2.0, "last"));
                std::string symbol = letter + "_y";
                symbol.erase(std::remove(symbol.begin(), symbol.end(), '_'), symbol.end());
                // Beside its shaft on the right, else on the left, else
                // beyond its head, then beside the head and further out.
                const pl::Pt head{x + 45 * dx2, y + 45 * dy2};
                place.later({"reaction", REACTION,
                             symbol + " = " + core::num::fixed_display(std::abs(value), 2) + " " + unit, "#166534",
                             label_font, std::nullopt, {x, y}, head, [=](double w, double) {
                                 const double mid = y + 26 * dy2;
                                 std::vector<pl::Pt> out{{x + 8 + w / 2, mid}, {x - 8 - w / 2, mid},
                                                         {x, y + 56 * dy2}};
                                 for (const double row : {0.0, 14.0, 28.0}) {
                                     out.push_back({x + 8 + w / 2, head.y + row * dy2});
                                     out.push_back({x - 8 - w / 2, head.y + row * dy2});
                                     out.push_back({x, y + (70 + row) * dy2});
                                 }
                                 // By its tail at the joint, on the far side
                                 // of the support, where the structure
                                 // leaves no room by the shaft.
                                 for (const double row : {44.0, 58.0, 72.0}) {
                                     out.push_back({x, y - row * dy2});
                                     out.push_back({x + 30 + w / 2, y - (row - 14.0) * dy2});
                                     out.push_back({x - 30 - w / 2, y - (row - 14.0) * dy2});
                                 }
                                 return out;
                             }});
            } else if (!zero) {
                ItemOptions arc;
                arc.start = 30.0;
                arc.extent = value >= 0 ? 270.0 : -270.0;
                arc.style = "arc";
                arc.outline = "#15803d";
                arc.width = 2.0;
                arc.arrow = "last";
                place.arc({x - 25, y - 25, x + 25, y + 25}, arc);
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
    const std::array<double, 2> canvas_extent = canvas_size(canvas);
    const double width = canvas_extent[0], height = canvas_extent[1];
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
