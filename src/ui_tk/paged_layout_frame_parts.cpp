// A large frame's document figures drawn in parts on following figures:
// groups of bays and storeys, each part drawn with the loads, reactions,
// values and letters of its own members, so that a figure too crowded to
// hold every label at the page's size leaves none out.
#include "ui_tk/paged_layout_parts.hpp"

#include "ui_tk/figure_diagrams_parts.hpp"
#include "ui_tk/paged_layout_page.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/errors.hpp"
#include "core/numtext.hpp"
#include "solution/scene_keys.hpp"

namespace ui_tk::paged_layout {

namespace {

namespace k = solution::scene_keys;
using core::Value;
namespace diagram_parts = figure_render::diagram_parts;
using figure_render::FacingLimit;

std::string text_of(const Value& v) { return v.is_text() ? v.as_text() : v.str(); }

// The drawn width (the page's widest figure less the side margins a view
// keeps) and the height a part's frame may take: at the width a page's
// figure is drawn (its frame about two thirds of PART_W across), two parts
// with their captions share a page, where taller groups of storeys left
// each part alone on a page half blank.
constexpr double PART_W = FIGURE_MAX_W - 210.0;
constexpr double PART_H = 250.0;
// The least a bay and a storey are drawn across, in page px, for the
// labels of a structure's figure (a beam's load, a joint's load and
// letter, a reaction) to find room by their marks; a diagram's figure
// writes up to three values along each member and needs more.  (Parts
// drawn with room to spare are also the quicker to draw: each label's
// search for its place meets few others, where a part that is crowded at
// its first size is tried again larger.)
constexpr double BAY_PX = 130.0, STOREY_PX = 75.0;
constexpr double DIAGRAM_BAY_PX = 190.0, DIAGRAM_STOREY_PX = 120.0;
// The deflected shape writes the joints' letters alone: so much a letter
// of its joints' longest names.
constexpr double DEFORMED_BAY_PX = 25.0, DEFORMED_STOREY_PX = 15.0;

// The groups `n` items are parted in: the first item of each, and one past
// the last of all.
std::vector<int> groups(int items, int parts) {
    std::vector<int> at;
    for (int q = 0; q <= parts; ++q)
        at.push_back(static_cast<int>(std::lround(static_cast<double>(q) * items / parts)));
    return at;
}

std::string span_text(const char* one, const char* many, int from, int to) {
    if (to - from == 1) return std::string(one) + " " + core::num::integer(to);
    return std::string(many) + " " + core::num::integer(from + 1) + "\u2013" + core::num::integer(to);
}

}  // namespace

FrameGrid frame_grid(const solution::schema::Figure& figure) {
    FrameGrid grid;
    const solution::schema::FigureScene& scene = figure.scene;
    // (Figures of one member, a cut, a joint, lever arms, the deflected
    // shape or a part of the structure are drawn whole.)
    for (const char* key : {k::JOINT, k::TRUSS_CUT, k::CUTS, k::ARMS, k::SURROUNDINGS, k::DRAWN_PART,
                            k::AXIAL, k::HIGHLIGHTS})
        if (const Value* v = scene.find(key); v != nullptr && !v->is_null() &&
                                              !(v->is_list() && v->as_list().empty()) &&
                                              !(v->is_map() && v->as_map().empty()) && !(v->is_bool() && !v->as_bool()))
            return grid;
    if (!figure.highlights.empty()) return grid;
    const Value* nodes = scene.find(k::NODES);
    const Value* members = scene.find(k::MEMBERS);
    if (nodes == nullptr || members == nullptr || !nodes->is_list() || !members->is_list()) return grid;
    std::map<std::string, std::pair<double, double>> at;
    double x0 = 1e300, x1 = -1e300, y0 = 1e300, y1 = -1e300;
    std::size_t letters = 1;
    for (const Value& n : nodes->as_list()) {
        const double x = n.get(k::X).as_number(), y = n.get(k::Y).as_number();
        const std::string key = text_of(n.get(k::KEY));
        letters = std::max(letters, key.size());
        at[key] = {x, y};
        x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
    }
    if (!(x1 > x0) || !(y1 > y0)) return grid;
    const double eps = 1e-9 * std::max(x1 - x0, y1 - y0);
    // A frame of columns and beams only (no brace, rafter or truss bar).
    for (const Value& m : members->as_list()) {
        const auto i = at.find(text_of(m.get(k::I))), j = at.find(text_of(m.get(k::J)));
        if (i == at.end() || j == at.end()) return grid;
        const double dx = std::fabs(j->second.first - i->second.first), dy = std::fabs(j->second.second - i->second.second);
        if (dx > eps && dy > eps) return grid;
    }
    std::vector<double> xs, ys;
    for (const auto& [key, p] : at) xs.push_back(p.first), ys.push_back(p.second);
    const auto distinct = [&](std::vector<double>& v) {
        std::sort(v.begin(), v.end());
        v.erase(std::unique(v.begin(), v.end(), [&](double a, double b) { return b - a <= eps; }), v.end());
    };
    distinct(xs), distinct(ys);
    const int bays = static_cast<int>(xs.size()) - 1, storeys = static_cast<int>(ys.size()) - 1;
    if (bays < 1 || storeys < 1) return grid;
    double bay = 1e300, storey = 1e300;
    for (int q = 0; q < bays; ++q) bay = std::min(bay, xs[q + 1] - xs[q]);
    for (int q = 0; q < storeys; ++q) storey = std::min(storey, ys[q + 1] - ys[q]);
    // The scale (px a metre) that gives the narrowest bay and the lowest
    // storey their room, and how many groups of bays and of storeys a part
    // drawn at it takes.
    const auto given = [&](const char* key) {
        const Value* v = scene.find(key);
        return v != nullptr && !v->is_null() && !(v->is_bool() && !v->as_bool());
    };
    const bool diagram = given(k::DIAGRAM), deformed = given(k::DEFORMED);
    const double L = static_cast<double>(std::min<std::size_t>(letters, 6));
    const double scale = deformed  ? L * std::max(DEFORMED_BAY_PX / bay, DEFORMED_STOREY_PX / storey)
                         : diagram ? std::max(DIAGRAM_BAY_PX / bay, DIAGRAM_STOREY_PX / storey)
                                   : std::max(BAY_PX / bay, STOREY_PX / storey);
    // (Parts are drawn with room to spare: a whole that, grown to the
    // page's widest and tallest figure, comes within a fifth of that room
    // holds its labels, and is drawn whole as before.  The deflected
    // shape's letters have no such room to spare: its joints stand where
    // they deflect, each letter by its own.)
    const double whole = std::min(PART_W / (x1 - x0), (FIGURE_TALLEST - 170.0) / (y1 - y0));
    if (whole >= (deformed ? 1.0 : 0.8) * scale) return grid;
    const int across = std::clamp(static_cast<int>(std::ceil((x1 - x0) * scale / PART_W - 1e-9)), 1, bays);
    const int down = std::clamp(static_cast<int>(std::ceil((y1 - y0) * scale / PART_H - 1e-9)), 1, storeys);
    if (across * down <= 1) return grid;
    grid.across = across, grid.down = down;
    for (const int q : groups(bays, across)) grid.x_cuts.push_back(xs[q]);
    for (const int q : groups(storeys, down)) grid.y_cuts.push_back(ys[q]);
    grid.eps = eps;
    const std::vector<int> bx = groups(bays, across), sy = groups(storeys, down);
    for (int gy = 0; gy < down; ++gy)
        for (int gx = 0; gx < across; ++gx)
            grid.names.push_back(span_text("bay", "bays", bx[gx], bx[gx + 1]) + ", " +
                                 span_text("storey", "storeys", sy[gy], sy[gy + 1]));
    return grid;
}

int FrameGrid::part_at(double x, double y) const {
    // (A group takes the column line or floor at its far side: a part of
    // bays 1–5 draws the columns on line 5 and the beams of floor 5 with
    // storeys 1–5.)
    int gx = 0, gy = 0;
    while (gx + 1 < across && x > x_cuts[gx + 1] + eps) ++gx;
    while (gy + 1 < down && y > y_cuts[gy + 1] + eps) ++gy;
    return gy * across + gx;
}

std::vector<solution::schema::FigureScene> frame_part_scenes(const solution::schema::FigureScene& scene,
                                                            const FrameGrid& grid) {
    // (Each entry of the whole is looked at once and goes to the parts
    // that draw it: the parts cost as much as the whole, however many.)
    const int parts = grid.parts();
    const auto P = static_cast<std::size_t>(std::max(parts, 0));
    std::unordered_map<std::string, std::pair<double, double>> at;
    for (const Value& n : scene.get(k::NODES).as_list())
        at[text_of(n.get(k::KEY))] = {n.get(k::X).as_number(), n.get(k::Y).as_number()};
    // Each member in the part its middle lies in; each joint in the part
    // it lies in where a member of that part meets it, else in every part
    // that draws it.
    std::vector<Value::List> members(P);
    std::unordered_map<std::string, std::vector<int>> member_parts;  // a member's key: the parts drawing it
    std::unordered_map<std::string, std::vector<int>> joint_parts;   // a joint: the parts whose members meet it
    std::vector<int> member_part;                                    // by member, in order
    const auto add_joint = [&](const std::string& node, int q) {
        std::vector<int>& in = joint_parts[node];
        if (std::find(in.begin(), in.end(), q) == in.end()) in.push_back(q);
    };
    for (const Value& m : scene.get(k::MEMBERS).as_list()) {
        const std::string i = text_of(m.get(k::I)), j = text_of(m.get(k::J));
        const auto a = at.at(i), b = at.at(j);
        const int q = grid.part_at((a.first + b.first) / 2.0, (a.second + b.second) / 2.0);
        member_part.push_back(q);
        add_joint(i, q), add_joint(j, q);
        std::vector<int>& in = member_parts[text_of(m.get(k::KEY))];
        if (std::find(in.begin(), in.end(), q) == in.end()) in.push_back(q);
        members[static_cast<std::size_t>(q)].push_back(m);
    }
    const auto joint_in = [&](const std::string& node) -> const std::vector<int>& {
        static const std::vector<int> none;
        const auto found = joint_parts.find(node);
        return found == joint_parts.end() ? none : found->second;
    };
    const auto member_in = [&](const std::string& key) -> const std::vector<int>& {
        static const std::vector<int> none;
        const auto found = member_parts.find(key);
        return found == member_parts.end() ? none : found->second;
    };
    // The parts that own a joint's supports, reactions, loads and notes:
    // that it lies in, where a member of it meets the joint, else each that
    // draws the joint.
    const auto owners = [&](const std::string& node) {
        std::vector<int> out;
        const std::vector<int>& in = joint_in(node);
        const auto p = at.find(node);
        if (in.empty() || p == at.end()) return out;
        const int home = grid.part_at(p->second.first, p->second.second);
        const bool home_meets = std::find(in.begin(), in.end(), home) != in.end();
        for (const int q : in)
            if (q == home || !home_meets) out.push_back(q);
        return out;
    };
    // The whole figure's largest distributed load and largest ordinate:
    // every part draws its loads and its diagram to the whole's scale.
    double load_peak = 0.0, ordinate_peak = 0.0;
    if (const Value* loads = scene.find(k::LOADS); loads != nullptr && loads->is_list())
        for (const Value& r : loads->as_list())
            for (const char* w : {k::W1, k::W2})
                if (const Value* v = r.find(w); v != nullptr && v->is_number() && r.find(k::MEMBER) != nullptr)
                    load_peak = std::max(load_peak, std::fabs(v->as_number()));
    if (const Value* d = scene.find(k::DIAGRAM); d != nullptr && d->is_map())
        if (const Value* list = d->find(k::MEMBERS); list != nullptr && list->is_list())
            for (const Value& m : list->as_list())
                if (const Value* points = m.find(k::POINTS); points != nullptr && points->is_list())
                    for (const Value& q : points->as_list())
                        if (q.is_list() && q.as_list().size() >= 2 && q.as_list()[1].is_number())
                            ordinate_peak = std::max(ordinate_peak, std::fabs(q.as_list()[1].as_number()));
    // The members of other parts that meet a part's joints, each a short
    // light line from the joint along its way (as a cut's removed part is
    // drawn), so that a beam at the part's side stands on its column and a
    // column carries its beam: their loads, values and letters stay with
    // the part that owns them.  On the deflected shape, from the joint's
    // deflected place along its curve.  (The part's view does not take them
    // in: a part drawn smaller would be the more crowded.)
    const Value* deformed_record = scene.find(k::DEFORMED);
    const Value* curves = deformed_record != nullptr && deformed_record->is_map() ? deformed_record->find(k::CURVES)
                                                                                  : nullptr;
    std::vector<Value::List> stubs(P);
    {
        std::size_t index = 0;
        for (const Value& m : scene.get(k::MEMBERS).as_list()) {
            const int own = member_part[index++];
            const std::string key = text_of(m.get(k::KEY));
            const std::vector<int>& drawing = member_in(key);
            const std::string i = text_of(m.get(k::I)), j = text_of(m.get(k::J));
            for (const bool from_i : {true, false}) {
                for (const int q : joint_in(from_i ? i : j)) {
                    if (q == own || std::find(drawing.begin(), drawing.end(), q) != drawing.end()) continue;
                    double ax = 0.0, ay = 0.0, bx = 0.0, by = 0.0;
                    if (curves != nullptr && curves->is_map()) {
                        // (A curve runs from the member's first joint to its second.)
                        const Value* curve = curves->find(key);
                        if (curve == nullptr || !curve->is_list() || curve->as_list().size() < 2) continue;
                        const Value::List& pts = curve->as_list();
                        const Value& a = pts[from_i ? 0 : pts.size() - 1];
                        const Value& b = pts[from_i ? 1 : pts.size() - 2];
                        ax = a.at(0).as_number(), ay = a.at(1).as_number(), bx = b.at(0).as_number(),
                        by = b.at(1).as_number();
                    } else {
                        const auto p = at.at(from_i ? i : j), o = at.at(from_i ? j : i);
                        ax = p.first, ay = p.second, bx = o.first, by = o.second;
                    }
                    stubs[static_cast<std::size_t>(q)].push_back(
                        Value::List{Value::List{ax, ay}, Value::List{bx - ax, by - ay}});
                }
            }
        }
    }
    // Each part's extent: that of its joints.
    std::vector<std::array<double, 4>> extent(P, {1e300, -1e300, 1e300, -1e300});
    for (const auto& [node, in] : joint_parts) {
        const auto p = at.at(node);
        for (const int q : in) {
            auto& e = extent[static_cast<std::size_t>(q)];
            e[0] = std::min(e[0], p.first), e[1] = std::max(e[1], p.first);
            e[2] = std::min(e[2], p.second), e[3] = std::max(e[3], p.second);
        }
    }

    // Where the whole diagram's bands face each other across gaps, found
    // once for the whole: every part's ordinate scale is limited alike,
    // whichever holds the two members.  (No gap wider than half a part's
    // extent: a part is drawn some 550 px across, its two ordinates at
    // most 92 px together.)
    Value::List facing;
    if (const Value* d = scene.find(k::DIAGRAM); d != nullptr && d->is_map())
        if (const Value* list = d->find(k::MEMBERS); list != nullptr && list->is_list()) {
            std::vector<std::vector<std::pair<double, double>>> points;
            std::vector<diagram_parts::FacingMember> drawn;
            std::set<std::string> seen;
            points.reserve(list->as_list().size());
            for (const Value& m : list->as_list()) {
                const Value* i = m.find(k::I);
                const Value* j = m.find(k::J);
                const Value* member = m.find(k::MEMBER);
                if (i == nullptr || j == nullptr || (member != nullptr && !seen.insert(text_of(*member)).second)) continue;
                const auto a = at.find(text_of(*i)), b = at.find(text_of(*j));
                if (a == at.end() || b == at.end()) continue;
                std::vector<std::pair<double, double>>& along = points.emplace_back();
                if (const Value* pts = m.find(k::POINTS); pts != nullptr && pts->is_list())
                    for (const Value& q : pts->as_list())
                        if (q.is_list() && q.as_list().size() >= 2 && q.as_list()[0].is_number() && q.as_list()[1].is_number())
                            along.emplace_back(q.as_list()[0].as_number(), q.as_list()[1].as_number());
                drawn.push_back({a->first, b->first, {a->second.first, a->second.second},
                                 {b->second.first, b->second.second}, nullptr});
            }
            for (std::size_t n = 0; n < drawn.size(); ++n) drawn[n].points = &points[n];
            double size = 0.0;
            for (const auto& e : extent)
                if (e[1] >= e[0]) size = std::max({size, e[1] - e[0], e[3] - e[2]});
            for (const FacingLimit& f : diagram_parts::facing_limits(drawn, 0.5 * size))
                facing.push_back(Value::List{f.gap, f.reach});
        }

    std::vector<solution::schema::FigureScene> out(P);
    for (auto& part : out) part.reserve(scene.size() + 2);
    const auto set_each = [&](const std::string& key, std::vector<Value::List>& kept) {
        for (std::size_t q = 0; q < P; ++q) out[q].set(key, std::move(kept[q]));
    };
    for (const std::string& key : scene.keys()) {
        const Value& v = scene.get(key);
        if (key == k::NODES) {
            std::vector<Value::List> kept(P);
            for (const Value& n : v.as_list())
                for (const int q : joint_in(text_of(n.get(k::KEY)))) kept[static_cast<std::size_t>(q)].push_back(n);
            set_each(key, kept);
        } else if (key == k::MEMBERS) {
            set_each(key, members);
        } else if ((key == k::SUPPORTS || key == k::REACTIONS || key == k::JOINT_NOTES) && v.is_list()) {
            std::vector<Value::List> kept(P);
            for (const Value& r : v.as_list())
                if (const Value* node = r.find(k::NODE); node != nullptr)
                    for (const int q : owners(text_of(*node))) kept[static_cast<std::size_t>(q)].push_back(r);
            set_each(key, kept);
        } else if (key == k::LOADS && v.is_list()) {
            std::vector<Value::List> kept(P);
            for (const Value& r : v.as_list()) {
                const Value* node = r.find(k::NODE);
                const Value* member = r.find(k::MEMBER);
                if (node != nullptr && !node->is_null()) {
                    for (const int q : owners(text_of(*node))) kept[static_cast<std::size_t>(q)].push_back(r);
                } else if (member != nullptr && !member->is_null()) {
                    for (const int q : member_in(text_of(*member))) kept[static_cast<std::size_t>(q)].push_back(r);
                } else if (P > 0) {
                    kept[0].push_back(r);
                }
            }
            set_each(key, kept);
        } else if (key == k::DIMENSIONS && v.is_list()) {
            // The lengths within each part's own extent.
            std::vector<Value::List> kept(P);
            for (const Value& d : v.as_list()) {
                const Value* axis = d.find(k::AXIS);
                const Value* from = d.find(k::FROM);
                const Value* to = d.find(k::TO);
                if (axis == nullptr || from == nullptr || to == nullptr || !from->is_number() || !to->is_number())
                    continue;
                const double lo = std::min(from->as_number(), to->as_number()),
                             hi = std::max(from->as_number(), to->as_number());
                const std::string ax = text_of(*axis);
                for (std::size_t q = 0; q < P; ++q) {
                    const auto& e = extent[q];
                    if ((ax == "x" && lo >= e[0] - grid.eps && hi <= e[1] + grid.eps) ||
                        (ax == "y" && lo >= e[2] - grid.eps && hi <= e[3] + grid.eps))
                        kept[q].push_back(d);
                }
            }
            set_each(key, kept);
        } else if (key == k::DIAGRAM && v.is_map()) {
            // Each part's members' diagrams, its other entries the whole's.
            const Value::Map& record = v.as_map();
            const auto list = record.find(k::MEMBERS);
            const bool listed = list != record.end() && list->second.is_list();
            std::vector<Value::List> kept(P);
            if (listed)
                for (const Value& m : list->second.as_list()) {
                    const Value* member = m.find(k::MEMBER);
                    if (member == nullptr) {
                        for (auto& part : kept) part.push_back(m);
                    } else {
                        for (const int q : member_in(text_of(*member))) kept[static_cast<std::size_t>(q)].push_back(m);
                    }
                }
            for (std::size_t q = 0; q < P; ++q) {
                Value diagram = Value::Map{};
                for (const auto& [entry, value] : record) {
                    if (listed && entry == k::MEMBERS)
                        diagram.as_map().insert_or_assign(entry, Value(std::move(kept[q])));
                    else
                        diagram.as_map().insert_or_assign(entry, value);
                }
                if (ordinate_peak > 0.0) diagram.as_map().insert_or_assign(k::PEAK, ordinate_peak);
                diagram.as_map().insert_or_assign(k::FACING, facing);
                out[q].set(key, std::move(diagram));
            }
        } else if (key == k::DEFORMED && v.is_map()) {
            // The deflected shape of its members, and the joints named
            // where they are drawn; the view's extent that of its curves.
            // Each entry by member (curves, the undeformed lines) or by
            // joint (displaced and undisplaced joints) keeps the part's
            // own only: a part never copies the whole's shape.
            const Value::Map& record = v.as_map();
            const auto by_member = [&](const Value& whole) {
                std::vector<Value::Map> kept(P);
                for (const auto& [member, points] : whole.as_map())
                    for (const int q : member_in(member)) kept[static_cast<std::size_t>(q)].insert_or_assign(member, points);
                return kept;
            };
            const auto by_joint = [&](const Value& whole) {
                std::vector<Value::Map> kept(P);
                for (const auto& [node, p] : whole.as_map())
                    for (const int q : joint_in(node)) kept[static_cast<std::size_t>(q)].insert_or_assign(node, p);
                return kept;
            };
            std::map<std::string, std::vector<Value::Map>> kept;
            for (const auto& [entry, value] : record) {
                if (!value.is_map()) continue;
                if (entry == k::CURVES || entry == k::BASE)
                    kept.emplace(entry, by_member(value));
                else if (entry == k::JOINTS_AT || entry == k::JOINTS_BASE || entry == k::POINTS)
                    kept.emplace(entry, by_joint(value));
            }
            std::vector<Value::List> extents(P);
            if (const auto curves_kept = kept.find(k::CURVES); curves_kept != kept.end())
                for (std::size_t q = 0; q < P; ++q)
                    for (const auto& [member, points] : curves_kept->second[q])
                        if (points.is_list())
                            for (const Value& p : points.as_list()) extents[q].push_back(p);
            for (std::size_t q = 0; q < P; ++q) {
                Value deformed = Value::Map{};
                for (const auto& [entry, value] : record) {
                    if (const auto own = kept.find(entry); own != kept.end())
                        deformed.as_map().insert_or_assign(entry, Value(std::move(own->second[q])));
                    else if (entry == k::EXTENT)
                        deformed.as_map().insert_or_assign(entry, Value(std::move(extents[q])));
                    else
                        deformed.as_map().insert_or_assign(entry, value);
                }
                out[q].set(key, std::move(deformed));
            }
        } else {
            const auto shared = scene.entry(key);
            for (auto& part : out) part.share(key, shared);
        }
    }
    // Every part fitted as wide as the widest: one length scale.
    double widest = 0.0;
    for (const auto& e : extent)
        if (e[1] > e[0]) widest = std::max(widest, e[1] - e[0]);
    for (std::size_t q = 0; q < P; ++q) {
        if (load_peak > 0.0) out[q].set(k::LOAD_PEAK, load_peak);
        if (widest > 0.0) out[q].set(k::VIEW_WIDTH, widest);
        if (!stubs[q].empty()) out[q].set(k::STUBS, std::move(stubs[q]));
    }
    return out;
}

}  // namespace ui_tk::paged_layout
