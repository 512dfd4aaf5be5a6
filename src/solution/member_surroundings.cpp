#include "solution/member_surroundings.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/errors.hpp"
#include "core/value.hpp"
#include "solution/scene_keys.hpp"

namespace solution::scenes {

namespace K = scene_keys;
using core::Value;
using List = Value::List;
using Map = Value::Map;

namespace {

struct Box {
    double x0, y0, x1, y1;
};

Box grown(Box b, double by) { return {b.x0 - by, b.y0 - by, b.x1 + by, b.y1 + by}; }

double distance_to_segment(double px, double py, double ax, double ay, double bx, double by) {
    const double ex = bx - ax, ey = by - ay;
    const double len2 = ex * ex + ey * ey;
    double t = len2 > 0.0 ? ((px - ax) * ex + (py - ay) * ey) / len2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(px - (ax + t * ex), py - (ay + t * ey));
}

// The part of the segment a-b inside the box (Liang and Barsky), or nothing
// where it passes outside.
bool clipped(Box w, double& ax, double& ay, double& bx, double& by) {
    const double dx = bx - ax, dy = by - ay;
    double t0 = 0.0, t1 = 1.0;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {ax - w.x0, w.x1 - ax, ay - w.y0, w.y1 - ay};
    for (int k = 0; k < 4; ++k) {
        if (p[k] == 0.0) {
            if (q[k] < 0.0) return false;
            continue;
        }
        const double r = q[k] / p[k];
        if (p[k] < 0.0) {
            t0 = std::max(t0, r);
        } else {
            t1 = std::min(t1, r);
        }
        if (t0 > t1) return false;
    }
    const double x0 = ax + t0 * dx, y0 = ay + t0 * dy;
    bx = ax + t1 * dx, by = ay + t1 * dy;
    ax = x0, ay = y0;
    return true;
}

// Items filed by the square cells their boxes touch, so that those near a
// box are found among the cells it covers.
class CellGrid {
public:
    CellGrid() = default;
    CellGrid(Box extent, double cell) : x0_(extent.x0), y0_(extent.y0) {
        const double span = std::max(extent.x1 - extent.x0, extent.y1 - extent.y0);
        // At most about 256 cells a side.
        cell_ = std::max({cell, span / 256.0, 1e-9});
        nx_ = static_cast<int>((extent.x1 - extent.x0) / cell_) + 1;
        ny_ = static_cast<int>((extent.y1 - extent.y0) / cell_) + 1;
        cells_.resize(static_cast<std::size_t>(nx_) * static_cast<std::size_t>(ny_));
    }
    void add(std::size_t item, Box b) {
        for (const std::size_t c : cells(b)) cells_[c].push_back(item);
    }
    // The items filed in the cells the box touches, each once, in order.
    std::vector<std::size_t> near(Box b) const {
        std::vector<std::size_t> out;
        for (const std::size_t c : cells(b)) out.insert(out.end(), cells_[c].begin(), cells_[c].end());
        std::sort(out.begin(), out.end());
        out.erase(std::unique(out.begin(), out.end()), out.end());
        return out;
    }

private:
    int column(double x) const { return std::clamp(static_cast<int>(std::floor((x - x0_) / cell_)), 0, nx_ - 1); }
    int row(double y) const { return std::clamp(static_cast<int>(std::floor((y - y0_) / cell_)), 0, ny_ - 1); }
    std::vector<std::size_t> cells(Box b) const {
        std::vector<std::size_t> out;
        if (cells_.empty()) return out;
        const int cx0 = column(b.x0), cx1 = column(b.x1), cy1 = row(b.y1);
        for (int cy = row(b.y0); cy <= cy1; ++cy)
            for (int cx = cx0; cx <= cx1; ++cx)
                out.push_back(static_cast<std::size_t>(cy) * static_cast<std::size_t>(nx_) + static_cast<std::size_t>(cx));
        return out;
    }

    double x0_ = 0.0, y0_ = 0.0, cell_ = 1.0;
    int nx_ = 0, ny_ = 0;
    std::vector<std::vector<std::size_t>> cells_;
};

const List& list_of(const schema::FigureScene& scene, const char* key) {
    static const List empty;
    const Value* v = scene.find(key);
    return v != nullptr && v->is_list() ? v->as_list() : empty;
}

std::string text_at(const Value& record, const char* key) {
    const Value* v = record.is_map() ? record.find(key) : nullptr;
    return v != nullptr && v->is_text() ? v->as_text() : std::string();
}

}  // namespace

struct MemberSurroundings::Data {
    schema::FigureScene whole;
    struct Joint {
        double x, y;
    };
    struct Bar {
        std::size_t a, b;
        double length;
    };
    std::vector<Joint> joints;
    std::vector<Bar> bars;
    std::unordered_map<std::string, std::size_t> joint_of, bar_of;
    std::vector<std::vector<std::size_t>> bars_at;
    // The entries of each list, by the joint or member they belong to.
    std::vector<std::vector<std::size_t>> supports_at, joint_loads_at, reactions_at, loads_on;
    CellGrid joint_grid, bar_grid;
};

MemberSurroundings::MemberSurroundings(const schema::FigureScene& whole) {
    auto d = std::make_shared<Data>();
    d->whole = whole;
    const List& nodes = list_of(whole, K::NODES);
    const List& members = list_of(whole, K::MEMBERS);
    Box extent{1e300, 1e300, -1e300, -1e300};
    for (std::size_t k = 0; k < nodes.size(); ++k) {
        const double x = nodes[k].get(K::X).as_number(), y = nodes[k].get(K::Y).as_number();
        d->joints.push_back({x, y});
        d->joint_of.try_emplace(text_at(nodes[k], K::KEY), k);
        extent = {std::min(extent.x0, x), std::min(extent.y0, y), std::max(extent.x1, x), std::max(extent.y1, y)};
    }
    d->bars_at.resize(nodes.size());
    std::vector<double> lengths;
    for (std::size_t k = 0; k < members.size(); ++k) {
        const auto a = d->joint_of.find(text_at(members[k], K::I)), b = d->joint_of.find(text_at(members[k], K::J));
        if (a == d->joint_of.end() || b == d->joint_of.end())
            throw core::KeyError("member " + text_at(members[k], K::KEY) + " has an end the scene lacks");
        const Data::Joint p = d->joints[a->second], q = d->joints[b->second];
        const double length = std::hypot(q.x - p.x, q.y - p.y);
        d->bars.push_back({a->second, b->second, length});
        d->bar_of.try_emplace(text_at(members[k], K::KEY), k);
        d->bars_at[a->second].push_back(k);
        if (b->second != a->second) d->bars_at[b->second].push_back(k);
        lengths.push_back(length);
    }
    if (nodes.empty()) extent = {0.0, 0.0, 1.0, 1.0};
    double cell = 1.0;
    if (!lengths.empty()) {
        std::nth_element(lengths.begin(), lengths.begin() + static_cast<std::ptrdiff_t>(lengths.size() / 2),
                         lengths.end());
        cell = lengths[lengths.size() / 2];
    }
    d->joint_grid = CellGrid(extent, cell);
    for (std::size_t k = 0; k < d->joints.size(); ++k)
        d->joint_grid.add(k, {d->joints[k].x, d->joints[k].y, d->joints[k].x, d->joints[k].y});
    d->bar_grid = CellGrid(extent, cell);
    for (std::size_t k = 0; k < d->bars.size(); ++k) {
        const Data::Joint p = d->joints[d->bars[k].a], q = d->joints[d->bars[k].b];
        d->bar_grid.add(k, {std::min(p.x, q.x), std::min(p.y, q.y), std::max(p.x, q.x), std::max(p.y, q.y)});
    }
    const auto by_joint = [&](const char* key, std::vector<std::vector<std::size_t>>& out, bool joint_loads) {
        out.resize(nodes.size());
        const List& items = list_of(whole, key);
        for (std::size_t k = 0; k < items.size(); ++k) {
            if (joint_loads && !items[k].is_map()) continue;
            const Value* node = items[k].is_map() ? items[k].find(K::NODE) : nullptr;
            if (node == nullptr || !node->is_text()) continue;
            if (const auto it = d->joint_of.find(node->as_text()); it != d->joint_of.end()) out[it->second].push_back(k);
        }
    };
    by_joint(K::SUPPORTS, d->supports_at, false);
    by_joint(K::REACTIONS, d->reactions_at, false);
    by_joint(K::LOADS, d->joint_loads_at, true);
    d->loads_on.resize(members.size());
    const List& loads = list_of(whole, K::LOADS);
    for (std::size_t k = 0; k < loads.size(); ++k) {
        const Value* member = loads[k].is_map() ? loads[k].find(K::MEMBER) : nullptr;
        if (member == nullptr || !member->is_text()) continue;
        if (const auto it = d->bar_of.find(member->as_text()); it != d->bar_of.end()) d->loads_on[it->second].push_back(k);
    }
    data_ = std::move(d);
}

schema::FigureScene MemberSurroundings::around(const std::string& member) const {
    const Data& d = *data_;
    const auto found = d.bar_of.find(member);
    if (found == d.bar_of.end()) throw core::KeyError("'" + member + "'");
    const Data::Bar& own = d.bars[found->second];
    const Data::Joint a = d.joints[own.a], b = d.joints[own.b];
    // The reach: the member's length or the longest member at its ends.
    double reach = own.length;
    for (const std::size_t end : {own.a, own.b})
        for (const std::size_t m : d.bars_at[end]) reach = std::max(reach, d.bars[m].length);
    if (!(reach > 0.0)) reach = 1.0;
    const double hair = 1e-9 * reach;

    // The joints within reach, nearest first.
    const Box span{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
    std::vector<std::pair<double, std::size_t>> within;
    for (const std::size_t j : d.joint_grid.near(grown(span, reach))) {
        const double dist = distance_to_segment(d.joints[j].x, d.joints[j].y, a.x, a.y, b.x, b.y);
        if (dist <= reach + hair) within.emplace_back(dist, j);
    }
    std::sort(within.begin(), within.end());
    std::vector<std::size_t> shown;
    if (within.size() > MOST_JOINTS) {
        within.resize(MOST_JOINTS);
    } else if (!within.empty()) {
        // Every joint in their box, so that the part shown is whole: a
        // frame's panels come in full rather than as a cross.
        Box box{1e300, 1e300, -1e300, -1e300};
        for (const auto& [dist, j] : within)
            box = {std::min(box.x0, d.joints[j].x), std::min(box.y0, d.joints[j].y), std::max(box.x1, d.joints[j].x),
                   std::max(box.y1, d.joints[j].y)};
        box = grown(box, hair);
        for (const std::size_t j : d.joint_grid.near(box)) {
            const Data::Joint q = d.joints[j];
            if (q.x >= box.x0 && q.x <= box.x1 && q.y >= box.y0 && q.y <= box.y1) shown.push_back(j);
        }
        if (shown.size() > MOST_JOINTS) shown.clear();
    }
    if (shown.empty())
        for (const auto& [dist, j] : within) shown.push_back(j);
    for (const std::size_t end : {own.a, own.b})
        if (std::find(shown.begin(), shown.end(), end) == shown.end()) shown.push_back(end);
    std::sort(shown.begin(), shown.end());
    const auto is_shown = [&shown](std::size_t j) { return std::binary_search(shown.begin(), shown.end(), j); };

    // The members with both ends shown.
    std::vector<std::size_t> bars;
    for (const std::size_t j : shown)
        for (const std::size_t m : d.bars_at[j])
            if (is_shown(d.bars[m].a) && is_shown(d.bars[m].b)) bars.push_back(m);
    std::sort(bars.begin(), bars.end());
    bars.erase(std::unique(bars.begin(), bars.end()), bars.end());

    // The window: the joints' box grown by a quarter of the reach; the rest
    // of the structure in it, cut at its edge.
    Box window{1e300, 1e300, -1e300, -1e300};
    for (const std::size_t j : shown)
        window = {std::min(window.x0, d.joints[j].x), std::min(window.y0, d.joints[j].y),
                  std::max(window.x1, d.joints[j].x), std::max(window.y1, d.joints[j].y)};
    window = grown(window, 0.4 * reach);
    List around;
    for (const std::size_t m : d.bar_grid.near(window)) {
        if (std::binary_search(bars.begin(), bars.end(), m)) continue;
        double ax = d.joints[d.bars[m].a].x, ay = d.joints[d.bars[m].a].y;
        double bx = d.joints[d.bars[m].b].x, by = d.joints[d.bars[m].b].y;
        if (!clipped(window, ax, ay, bx, by) || std::hypot(bx - ax, by - ay) <= hair) continue;
        around.push_back(Value(List{Value(List{Value(ax), Value(ay)}), Value(List{Value(bx), Value(by)})}));
    }

    const auto pick = [&](const char* key, const auto& indices) {
        const List& all = list_of(d.whole, key);
        List out;
        for (const std::size_t k : indices) out.push_back(all[k]);
        return Value(std::move(out));
    };
    std::vector<std::size_t> supports, reactions, loads;
    for (const std::size_t j : shown) {
        supports.insert(supports.end(), d.supports_at[j].begin(), d.supports_at[j].end());
        reactions.insert(reactions.end(), d.reactions_at[j].begin(), d.reactions_at[j].end());
        loads.insert(loads.end(), d.joint_loads_at[j].begin(), d.joint_loads_at[j].end());
    }
    for (const std::size_t m : bars) loads.insert(loads.end(), d.loads_on[m].begin(), d.loads_on[m].end());
    for (auto* list : {&supports, &reactions, &loads}) std::sort(list->begin(), list->end());

    schema::FigureScene scene = d.whole;
    scene.set(K::NODES, pick(K::NODES, shown));
    scene.set(K::MEMBERS, pick(K::MEMBERS, bars));
    scene.set(K::SUPPORTS, pick(K::SUPPORTS, supports));
    scene.set(K::LOADS, pick(K::LOADS, loads));
    scene.set(K::REACTIONS, pick(K::REACTIONS, reactions));
    scene.set(K::SURROUNDINGS, Value(std::move(around)));
    return scene;
}

}  // namespace solution::scenes
