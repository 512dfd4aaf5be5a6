#include "draw/template_insert.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <set>
#include <utility>

#include "core/errors.hpp"
#include "core/numtext.hpp"
#include "core/text.hpp"

namespace draw {

using truss::Point;

namespace {

std::string lower_trimmed(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return core::text::lower(s.substr(b, e - b));
}

bool has_support(const DrawingStore& dg, Id node) {
    return std::any_of(dg.supports.begin(), dg.supports.end(), [node](const SupportRow& s) { return s.node == node; });
}

void push(const TemplateHost& host, std::string label, std::function<void()> undo) {
    if (!host.push_undo) return;
    try {
        host.push_undo(std::move(label), std::move(undo));
    } catch (const std::exception&) {
        // An insertion that cannot be recorded still stands.
    }
}

double tol_for_zoom(double zoom) { return 6.0 / std::max(0.0001, zoom > 0 || zoom < 0 ? zoom : 1.0); }

}  // namespace

// ---------------------------------------------------------------------------
// Host

TemplateHost TemplateHost::plain(std::shared_ptr<DrawingStore> dg,
                                 std::function<void(std::string, std::function<void()>)> push_undo) {
    TemplateHost host;
    host.dg = dg;
    host.push_undo = push_undo;
    std::weak_ptr<DrawingStore> weak = dg;
    host.create_member = [weak, push_undo](double x0, double y0, double x1, double y1) {
        auto s = weak.lock();
        if (!s || member_overlaps_existing(*s, x0, y0, x1, y1)) return;
        const Id id = s->append_member_direct(x0, y0, x1, y1);
        if (push_undo) {
            push_undo("Member " + core::num::integer(id), [weak, id] {
                if (auto t = weak.lock()) std::erase_if(t->members, [id](const MemberRow& m) { return m.id == id; });
            });
        }
    };
    host.add_support = [weak, push_undo](Id node, const std::string& type, double angle) {
        auto s = weak.lock();
        if (!s || has_support(*s, node)) return false;
        s->supports.push_back({node, type, angle});
        if (push_undo) {
            push_undo("Support " + type + " @ node " + core::num::integer(node), [weak, node] {
                if (auto t = weak.lock()) std::erase_if(t->supports, [node](const SupportRow& r) { return r.node == node; });
            });
        }
        return true;
    };
    return host;
}

// ---------------------------------------------------------------------------
// Guard and snapshot

bool clear_of_existing(const TemplateHost& host, const std::vector<Point>& points,
                       const std::vector<std::array<double, 4>>& segments, std::string_view what) {
    const DrawingStore& dg = host.store();
    for (const Point& p : points) {
        if (node_at_world(dg, p.x, p.y, 1e-6)) {
            host.say("Cannot insert: the " + std::string(what) + " would land on an existing node");
            return false;
        }
    }
    for (const auto& s : segments) {
        if (member_overlaps_existing(dg, s[0], s[1], s[2], s[3])) {
            host.say("Cannot insert: the " + std::string(what) + " would overlap an existing member");
            return false;
        }
    }
    return true;
}

DrawingSnapshot DrawingSnapshot::take(const DrawingStore& dg) {
    return {dg.nodes,        dg.members,         dg.supports,       dg.next_node_id, dg.next_member_id,
            dg.member_roles, dg.member_releases, dg.truss_analysis, dg.cable};
}

void DrawingSnapshot::restore(DrawingStore& dg) const {
    dg.nodes = nodes;
    dg.members = members;
    dg.supports = supports;
    dg.member_roles = member_roles;
    dg.member_releases = member_releases;
    dg.truss_analysis = truss_analysis;
    dg.cable = cable;
}

void push_snapshot_undo(const TemplateHost& host, const std::string& label, DrawingSnapshot before,
                        std::function<void()> extra) {
    std::weak_ptr<DrawingStore> weak = host.dg;
    auto render = host.render;
    push(host, label, [weak, before = std::move(before), extra = std::move(extra), render] {
        if (extra) extra();
        if (auto s = weak.lock()) before.restore(*s);  // the id counters stay: ids are never handed out twice
        if (render) render();
    });
}

// ---------------------------------------------------------------------------
// Segment tests

std::optional<Id> member_id_for_segment(const DrawingStore& dg, double x0, double y0, double x1, double y1) {
    const auto near = [](double a, double b) { return std::abs(a - b) <= 1e-9; };
    for (const MemberRow& m : dg.members) {
        if (near(m.x0, x0) && near(m.y0, y0) && near(m.x1, x1) && near(m.y1, y1)) return m.id;
        if (near(m.x0, x1) && near(m.y0, y1) && near(m.x1, x0) && near(m.y1, y0)) return m.id;
    }
    return std::nullopt;
}

bool segment_is_covered_by_existing_members(const DrawingStore& dg, double x0, double y0, double x1, double y1) {
    const double dx = x1 - x0, dy = y1 - y0;
    const double L2 = dx * dx + dy * dy;
    if (L2 <= 1e-12) return false;
    std::vector<std::pair<double, double>> spans;
    for (const MemberRow& m : dg.members) {
        const double c0 = dx * (m.y0 - y0) - dy * (m.x0 - x0);
        const double c1 = dx * (m.y1 - y0) - dy * (m.x1 - x0);
        if (std::abs(c0) > 1e-8 || std::abs(c1) > 1e-8) continue;
        const double t0 = ((m.x0 - x0) * dx + (m.y0 - y0) * dy) / L2;
        const double t1 = ((m.x1 - x0) * dx + (m.y1 - y0) * dy) / L2;
        const double lo = std::max(0.0, std::min(t0, t1)), hi = std::min(1.0, std::max(t0, t1));
        if (hi - lo > 1e-8) spans.emplace_back(lo, hi);
    }
    std::sort(spans.begin(), spans.end());
    double covered = 0.0;
    for (const auto& [lo, hi] : spans) {
        if (lo > covered + 1e-8) return false;
        covered = std::max(covered, hi);
        if (covered >= 1.0 - 1e-8) return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// Trusses

namespace {

using Key = std::pair<double, double>;
Key joint_key(const Point& p) { return {core::num::round_to(p.x, 9), core::num::round_to(p.y, 9)}; }

bool is_chord(const std::string& role) { return role == "bottom" || role == "top"; }

// The template's entries with equal ones (either direction) made one, at the
// first one's place: the role of the last chord entry among them, else "web".
std::vector<truss::Entry> merged_entries(const std::vector<truss::Entry>& members) {
    std::vector<truss::Entry> out;
    for (const truss::Entry& e : members) {
        auto same = std::find_if(out.begin(), out.end(), [&](const truss::Entry& o) {
            return (o.x0 == e.x0 && o.y0 == e.y0 && o.x1 == e.x1 && o.y1 == e.y1) ||
                   (o.x0 == e.x1 && o.y0 == e.y1 && o.x1 == e.x0 && o.y1 == e.y0);
        });
        if (same == out.end()) {
            out.push_back(e);
        } else if (is_chord(e.role) || !is_chord(same->role)) {
            same->role = e.role;
        }
    }
    return out;
}

}  // namespace

bool insert_predefined_truss_at(const TemplateHost& host, std::string_view kind, double cx_w, double cy_w, int panels,
                                double span, double height, double grid) {
    const truss::Template t = truss::build_template(kind, cx_w, cy_w, panels, span, height, grid);
    DrawingStore& dg = host.store();

    // 1. Capacity: a member collapsed by the snapping.
    for (const truss::Entry& e : t.members) {
        if (same_point(e.x0, e.y0, e.x1, e.y1)) {
            host.say("Cannot insert: " + core::num::integer(t.n) + " panels are too many for a " +
                     core::num::general(t.span) + " m span and " + core::num::general(t.height) + " m height on the " +
                     core::num::general(t.step) + " m grid. Use fewer panels or a larger size.");
            return false;
        }
    }
    // 2-4. Joints: only a bottom-chord joint may land on an existing one.
    const double exact_tol = std::min(tol_for_zoom(host.zoom), 1e-6);
    std::set<Key> bottom_keys;
    for (const Point& p : t.bottom) bottom_keys.insert(joint_key(p));
    std::map<Key, NodeRow> existing_at;
    for (const Point& p : t.nodes) {
        const auto found = node_at_world(dg, p.x, p.y, exact_tol);
        if (!found) continue;
        if (!bottom_keys.count(joint_key(p))) {
            host.say("Cannot insert: roof node conflicts with an existing node");
            return false;
        }
        existing_at[joint_key(p)] = *found;
    }
    // 5. Members: a bottom-chord member may lie along existing members that
    // cover it completely (a roof on a frame's beam).
    const std::vector<truss::Entry> entries = merged_entries(t.members);
    for (const truss::Entry& e : entries) {
        if (!member_overlaps_existing(dg, e.x0, e.y0, e.x1, e.y1)) continue;
        if (e.role == "bottom" && segment_is_covered_by_existing_members(dg, e.x0, e.y0, e.x1, e.y1)) continue;
        host.say("Cannot insert: truss member conflicts with an existing member");
        return false;
    }

    const DrawingSnapshot before = DrawingSnapshot::take(dg);
    std::vector<std::function<void()>> mends;  // hand-overs of split members, in order
    const auto undo_mends = [mends_ptr = &mends] {
        for (auto it = mends_ptr->rbegin(); it != mends_ptr->rend(); ++it) (*it)();
    };

    // 6. Joints; a new bottom-chord joint cuts the members through it.
    std::map<Key, Id> nid_map;
    for (const Point& p : t.nodes) {
        const Key key = joint_key(p);
        if (auto it = existing_at.find(key); it != existing_at.end()) {
            nid_map[{p.x, p.y}] = it->second.id;
            continue;
        }
        nid_map[{p.x, p.y}] = dg.add_node_direct(p.x, p.y);
        if (bottom_keys.count(key)) {
            const SplitResult split = split_members_at_point(dg, p.x, p.y, exact_tol);
            if (!split.empty() && host.mend_split) mends.push_back(host.mend_split(split, p.x, p.y));
        }
    }
    // 7. Members and roles.
    std::set<Id> truss_ids;
    for (const truss::Entry& e : entries) {
        std::optional<Id> id = member_id_for_segment(dg, e.x0, e.y0, e.x1, e.y1);
        if (!id && !member_overlaps_existing(dg, e.x0, e.y0, e.x1, e.y1)) id = dg.append_member_direct(e.x0, e.y0, e.x1, e.y1);
        if (!id) {
            if (e.role == "web") continue;
            undo_mends();
            before.restore(dg);
            dg.next_node_id = before.next_node_id;
            dg.next_member_id = before.next_member_id;
            host.say("Truss insertion stopped: a chord could not be connected");
            host.redraw();
            return false;
        }
        dg.member_roles[*id] = e.role;
        truss_ids.insert(*id);
    }
    // 8. Bearings.
    const Id left = nid_map.at({t.bottom.front().x, t.bottom.front().y});
    const Id right = nid_map.at({t.bottom.back().x, t.bottom.back().y});
    const bool on_frame =
        existing_at.count(joint_key(t.bottom.front())) && existing_at.count(joint_key(t.bottom.back()));
    std::string message;
    if (on_frame) {
        core::Value::List ids;
        for (Id id : truss_ids) ids.emplace_back(id);
        core::Value::Map scope;
        scope.insert_or_assign("member_ids", core::Value(std::move(ids)));
        scope.insert_or_assign("bearing_node_ids", core::Value(core::Value::List{core::Value(left), core::Value(right)}));
        scope.insert_or_assign("kind", core::Value(std::string(kind)));
        dg.truss_analysis = core::Value(std::move(scope));
        message = "Roof truss attached to frame top; analysis is set to Truss";
    } else {
        for (const auto& [nid, type] : {std::pair{left, std::string("Hinge")}, std::pair{right, std::string("Roller")}}) {
            if (has_support(dg, nid)) {
                message = "Cannot add support: node already has a support";
            } else {
                dg.supports.push_back({nid, type, 90.0});
                message = type + " support added";
            }
        }
    }
    push_snapshot_undo(host, "Insert Truss: " + std::string(kind), before, [mends] {
        for (auto it = mends.rbegin(); it != mends.rend(); ++it) (*it)();
    });
    host.say(message);
    host.redraw();
    return true;
}

// ---------------------------------------------------------------------------
// Beams

namespace {

struct BeamTemplate {
    std::vector<double> joints;                           // x of the joints, creation order
    std::vector<std::pair<double, double>> members;       // start x, end x
    std::vector<std::pair<double, std::string>> supports;  // x, type
    bool matched = true;
};

BeamTemplate beam_template(std::string_view kind, double cx, double S, double O) {
    const std::string k = lower_trimmed(kind);
    const auto in = [&k](std::initializer_list<std::string_view> texts) {
        return std::find(texts.begin(), texts.end(), k) != texts.end();
    };
    const double a = cx - S / 2, b = cx + S / 2;
    BeamTemplate t;
    if (in({"simply supported", "simply supported beam"})) {
        t = {{a, b}, {{a, b}}, {{a, "Hinge"}, {b, "Roller"}}};
    } else if (in({"cantilever", "cantilever beam"})) {
        t = {{a, b}, {{a, b}}, {{a, "Fixed"}}};
    } else if (in({"fixed beam", "fixed end", "fixed"})) {
        t = {{a, b}, {{a, b}}, {{a, "Fixed"}, {b, "Fixed"}}};
    } else if (in({"continuous", "continuous (3 spans)"})) {
        const double x[] = {cx - 1.5 * S, cx - 0.5 * S, cx + 0.5 * S, cx + 1.5 * S};
        // Four rollers would let the beam slide: the first support is a hinge.
        t = {{x[0], x[1], x[2], x[3]},
             {{x[0], x[1]}, {x[1], x[2]}, {x[2], x[3]}},
             {{x[0], "Hinge"}, {x[1], "Roller"}, {x[2], "Roller"}, {x[3], "Roller"}}};
    } else if (in({"overhang one side", "overhang right"})) {
        t = {{a, b, b + O}, {{a, b}, {b, b + O}}, {{a, "Hinge"}, {b, "Roller"}}};
    } else if (in({"overhang left"})) {
        t = {{b, a, a - O}, {{b, a}, {a, a - O}}, {{b, "Hinge"}, {a, "Roller"}}};
    } else if (in({"overhang both", "overhang both sides", "extends beyond supports"})) {
        t = {{a - O, a, b, b + O}, {{a - O, a}, {a, b}, {b, b + O}}, {{a, "Hinge"}, {b, "Roller"}}};
    } else if (in({"propped", "propped cantilever", "combination"})) {
        t = {{a, b}, {{a, b}}, {{a, "Fixed"}, {b, "Roller"}}};
    } else {
        t = {{a, b}, {{a, b}}, {}, false};
    }
    return t;
}

// Writes the joints, then the members and supports through the host's
// commands (one undo entry each).
void write_beam(const TemplateHost& host, const BeamTemplate& t, double cy, const BeamInputs& in) {
    DrawingStore& dg = host.store();
    std::map<double, Id> nid_map;
    for (double x : t.joints) nid_map[x] = dg.add_node_direct(x, cy);
    for (const auto& [x0, x1] : t.members) {
        if (host.create_member) host.create_member(x0, cy, x1, cy);
    }
    for (std::size_t i = 0; i < t.supports.size(); ++i) {
        double angle = 90.0;
        if (i == 0 && in.angle_a) angle = *in.angle_a;
        if (i + 1 == t.supports.size() && i > 0 && in.angle_b) angle = *in.angle_b;
        if (host.add_support) host.add_support(nid_map.at(t.supports[i].first), t.supports[i].second, angle);
    }
}

}  // namespace

BeamFields beam_fields(std::string_view kind) {
    const BeamTemplate one = beam_template(kind, 0.0, 4.0, 1.0);
    const BeamTemplate two = beam_template(kind, 0.0, 4.0, 2.0);
    return {one.joints != two.joints, static_cast<int>(one.supports.size())};
}

bool insert_predefined_beam_at(const TemplateHost& host, std::string_view kind, double cx_w, double cy_w,
                               const BeamInputs& inputs) {
    const double S = inputs.span > 0 ? inputs.span : 4.0;
    const double O = inputs.over >= 0 ? inputs.over : 1.0;
    const BeamTemplate t = beam_template(kind, cx_w, S, O);
    const DrawingStore& dg = host.store();
    const double tol_w = tol_for_zoom(host.zoom);
    for (double x : t.joints) {
        if (node_at_world(dg, x, cy_w, tol_w)) {
            host.say("Cannot insert: node would overlap existing node");
            return false;
        }
    }
    for (const auto& [x0, x1] : t.members) {
        if (member_overlaps_existing(dg, x0, cy_w, x1, cy_w)) {
            host.say("Cannot insert: member would overlap existing member");
            return false;
        }
    }
    write_beam(host, t, cy_w, inputs);
    host.redraw();
    return true;
}

void insert_predefined_beam(const TemplateHost& host, std::string_view kind, double cx_w, double cy_w) {
    const DrawingSnapshot before = DrawingSnapshot::take(host.store());
    BeamTemplate t = beam_template(kind, cx_w, 4.0, 1.0);
    if (!t.matched) t.supports = {{t.joints[0], "Hinge"}, {t.joints[1], "Roller"}};
    write_beam(host, t, cy_w, {});
    push_snapshot_undo(host, "Insert Beam: " + std::string(kind), before);
    host.redraw();
}

// ---------------------------------------------------------------------------
// Frames

FrameLayout frame_layout(std::string_view kind_in, const core::OrderedMap<std::string, double>& params) {
    std::string kind_l = lower_trimmed(kind_in.empty() ? std::string_view("Portal Frame") : kind_in);
    if (!params.contains("bay") || !params.contains("height")) {
        throw core::KeyError(!params.contains("bay") ? "bay" : "height");
    }
    const double b = params.at("bay"), h = params.at("height");
    FrameLayout out;
    const auto member = [&out](Point a, Point c) {
        std::array<int, 2> ends{};
        int k = 0;
        for (const Point& p : {a, c}) {
            auto it = std::find(out.nodes.begin(), out.nodes.end(), p);
            if (it == out.nodes.end()) {
                out.nodes.push_back(p);
                it = out.nodes.end() - 1;
            }
            ends[k++] = static_cast<int>(it - out.nodes.begin());
        }
        out.members.push_back(ends);
    };
    const auto index = [&out](Point p) {
        return static_cast<int>(std::find(out.nodes.begin(), out.nodes.end(), p) - out.nodes.begin());
    };
    if (kind_l.find("gable") != std::string::npos) {
        const double r = params.contains("rise") ? params.at("rise") : h / 2;
        member({-b / 2, 0}, {-b / 2, h});
        member({b / 2, 0}, {b / 2, h});
        member({-b / 2, h}, {0, h + r});
        member({0, h + r}, {b / 2, h});
        out.bases = {index({-b / 2, 0}), index({b / 2, 0})};
        return out;
    }
    if (kind_l.find("braced") != std::string::npos) {
        member({-b / 2, 0}, {-b / 2, h});
        member({b / 2, 0}, {b / 2, h});
        member({-b / 2, h}, {b / 2, h});
        member({-b / 2, 0}, {b / 2, h});
        member({b / 2, 0}, {-b / 2, h});
        out.bases = {index({-b / 2, 0}), index({b / 2, 0})};
        return out;
    }
    const bool multi_bay = kind_l.find("multi-bay") != std::string::npos;
    const bool multi_storey = kind_l.find("multi-storey") != std::string::npos;
    const int n = params.contains("bays") ? static_cast<int>(params.at("bays")) : (multi_bay || multi_storey ? 2 : 1);
    const int s = params.contains("storeys") ? static_cast<int>(params.at("storeys"))
                                             : (multi_storey ? 3 : (kind_l.find("2-storey") != std::string::npos ? 2 : 1));
    const auto x = [&](int i) { return (i - n / 2.0) * b; };
    const auto y = [&](int j) { return j * h; };
    for (int i = 0; i <= n; ++i) {
        for (int j = 0; j < s; ++j) member({x(i), y(j)}, {x(i), y(j + 1)});
    }
    for (int j = 1; j <= s; ++j) {
        for (int i = 0; i < n; ++i) member({x(i), y(j)}, {x(i + 1), y(j)});
    }
    for (int i = 0; i <= n; ++i) out.bases.push_back(index({x(i), 0.0}));
    return out;
}

bool insert_predefined_frame_at(const TemplateHost& host, std::string_view kind, double cx_w, double base_w,
                                const core::OrderedMap<std::string, double>& params) {
    const FrameLayout layout = frame_layout(kind, params);
    const auto world = [&](const Point& p) { return Point{cx_w + p.x, base_w - p.y}; };
    std::vector<Point> points;
    for (const Point& p : layout.nodes) points.push_back(world(p));
    std::vector<std::array<double, 4>> segments;
    for (const auto& m : layout.members) {
        segments.push_back({points[m[0]].x, points[m[0]].y, points[m[1]].x, points[m[1]].y});
    }
    if (!clear_of_existing(host, points, segments, "frame")) return false;
    DrawingStore& dg = host.store();
    push_snapshot_undo(host, "Insert Frame: " + std::string(kind), DrawingSnapshot::take(dg));
    std::vector<Id> ids;
    for (const Point& p : points) ids.push_back(dg.add_node_direct(p.x, p.y));
    for (const auto& s : segments) dg.append_member_direct(s[0], s[1], s[2], s[3]);
    for (int b : layout.bases) dg.supports.push_back({ids[static_cast<std::size_t>(b)], "Fixed", 90.0});
    host.redraw();
    host.say("Inserted " + std::string(kind));
    return true;
}

// ---------------------------------------------------------------------------
// Cables

bool insert_predefined_cable_at(const TemplateHost& host, std::string_view kind, double left_w, double top_w,
                                const CableInputs& in, const ShapeFn& shape_points) {
    const int n = std::max(2, in.points);
    std::vector<double> xs;
    for (int i = 0; i < n; ++i) xs.push_back(in.span * i / (n - 1));
    const std::vector<double> h = shape_points(kind, in.span, in.rise, in.sag, in.sag_x, xs);
    std::vector<Point> points;
    for (int i = 0; i < n; ++i) points.push_back({left_w + xs[i], top_w - h[static_cast<std::size_t>(i)]});
    points.back() = {left_w + in.span, top_w - in.rise};
    for (const Point& p : points) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) throw core::ValueError("The cable shape could not be computed.");
    }
    std::vector<std::array<double, 4>> segments;
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
        segments.push_back({points[i].x, points[i].y, points[i + 1].x, points[i + 1].y});
    }
    if (!clear_of_existing(host, points, segments, "cable")) return false;
    DrawingStore& dg = host.store();
    push_snapshot_undo(host, "Insert " + core::text::title_case(kind) + " Cable", DrawingSnapshot::take(dg));
    core::Value::List ids;
    std::vector<Id> raw;
    for (const Point& p : points) {
        raw.push_back(dg.add_node_direct(p.x, p.y));
        ids.emplace_back(raw.back());
    }
    for (const auto& s : segments) dg.append_member_direct(s[0], s[1], s[2], s[3]);
    dg.supports.push_back({raw.front(), "Hinge", 90.0});
    dg.supports.push_back({raw.back(), "Hinge", 90.0});
    core::Value::Map cable;
    cable.insert_or_assign("kind", core::Value(std::string(kind)));
    cable.insert_or_assign("nodes", core::Value(std::move(ids)));
    cable.insert_or_assign("sag", core::Value(in.sag));
    cable.insert_or_assign("sag_x", core::Value(in.sag_x));
    cable.insert_or_assign("w", core::Value(in.w));
    dg.cable = core::Value(std::move(cable));
    host.redraw();
    host.say("Inserted " + std::string(kind) + " cable");
    return true;
}

}  // namespace draw
