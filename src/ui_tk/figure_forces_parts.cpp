// A long truss's member-force, structure, free-body, moment and deformed
// figures drawn in parts and rows: the left end a window's figure draws
// of a truss too long for it (part_end, drawn_part), the parts a page
// draws on following figures (parts_of, drawn_part of the scene's
// "drawn_part", part_note) and the rows a page draws a crowded truss's
// member forces or a part's labels in (rows_of, drawn_rows, rows_extent).
#include "core/numtext.hpp"
#include "ui_tk/figure_forces_groups.hpp"
#include "ui_tk/figure_render.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace ui_tk::figure_render::detail {

namespace {

// The x-extent a truss's left end is drawn to, where its whole at W px
// (times s) would draw its members shorter than 24 px in the middle: the
// left end whose panels are drawn 75 px wide, where every member drawn
// finds room for its value beside it (a web member's between the chords
// and the members about it).
std::optional<double> part_end(const Scene& scene, int W, double s) {
    if (!scene.axial || !scene.axial_labels || scene.joint || scene.diagram || scene.deformed ||
        scene.truss_cut || !scene.surroundings.empty() || scene.members.size() < 3)
        return std::nullopt;
    std::map<std::string, Pt> at;
    double x0 = 1e300, x1 = -1e300;
    for (const SceneNode& n : scene.nodes) {
        at[n.key] = {n.x, n.y};
        x0 = std::min(x0, n.x), x1 = std::max(x1, n.x);
    }
    // A truss: three members or more meet at a joint.
    std::map<std::string, int> ends;
    bool truss = false;
    std::vector<double> lengths, widths;
    for (const SceneMember& m : scene.members) {
        const auto i = at.find(m.i), j = at.find(m.j);
        if (i == at.end() || j == at.end()) return std::nullopt;
        lengths.push_back(std::hypot(j->second.x - i->second.x, j->second.y - i->second.y));
        if (const double dx = std::fabs(j->second.x - i->second.x); dx > 1e-9 * (x1 - x0)) widths.push_back(dx);
        if (++ends[m.i] >= 3 || ++ends[m.j] >= 3) truss = true;
    }
    if (!truss || !(x1 > x0) || widths.empty()) return std::nullopt;
    const auto median_of = [](std::vector<double>& v) {
        std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
        return v[v.size() / 2];
    };
    const double median = median_of(lengths), panel = median_of(widths);
    // The room across the figure's side margins (as the view keeps them).
    // Its members shorter than 24 px, or its panels narrower than 12 px (a
    // deep truss's, whose tall members are long): the left end drawn with
    // its panels 75 px wide (as a page's rows draw them), but never
    // smaller than twice the size the whole would be drawn at.
    const double room = W - 210.0 * s, least = 24.0 * s, narrowest = 12.0 * s, wide = 75.0 * s;
    if (!(median > 0.0) || !(room > 0.0) || !(panel > 0.0)) return std::nullopt;
    const double short_by = median * room / (x1 - x0) / least, narrow_by = panel * room / (x1 - x0) / narrowest;
    if (short_by >= 1.0 && narrow_by >= 1.0) return std::nullopt;
    const double twice = (x1 - x0) * (short_by < 1.0 ? short_by : narrow_by) / 2.0;
    return x0 + std::min(twice, room * panel / wide);
}

// How wide (px, times s) the rows or parts of a truss's figure draw its
// panels of `panel` (in the scene's units) for its labels to find room:
// 75 px, and for its member forces as wide as draws its shortest member
// 40 px long at least (a K-truss's half verticals, half as tall as the
// truss: one of 3.04 m panels, 2.64 m deep, drawn in rows of panels 76
// px wide, drew them 33 px long and left 30 of its forces out).
double panel_room(const Scene& scene, double panel, double s) {
    const double wide = 75.0 * s;
    if (!scene.axial || !scene.axial_labels || !(panel > 0.0)) return wide;
    std::map<std::string, Pt> at;
    double x0 = 1e300, x1 = -1e300;
    for (const SceneNode& n : scene.nodes) at[n.key] = {n.x, n.y}, x0 = std::min(x0, n.x), x1 = std::max(x1, n.x);
    const double eps = 1e-9 * std::max(1.0, x1 - x0);
    double shortest = 1e300;
    for (const SceneMember& m : scene.members) {
        const auto i = at.find(m.i), j = at.find(m.j);
        if (i == at.end() || j == at.end()) continue;
        if (const double L = std::hypot(j->second.x - i->second.x, j->second.y - i->second.y); L > eps)
            shortest = std::min(shortest, L);
    }
    // (Up to twice the 75 px: a member shorter still, a scissor truss's
    // vertical by its bearing, a twelfth of its height, that no panel of
    // a page's width draws 40 px long, has its value on a leader across a
    // chord; asking room for it drew the truss in thirty parts a panel or
    // less wide.)
    return shortest < 1e299 ? std::clamp(40.0 * s * panel / shortest, wide, 2.0 * wide) : wide;
}

// A section's figure drawn in parts: its kept portion and the members cut,
// with the joints at their far ends (the discarded part's, drawn faint
// beyond the section line); the rest of the truss is left to the outline
// of the whole above each part.
Scene kept_portion(Scene scene) {
    if (!scene.truss_cut || scene.truss_side.empty()) return scene;
    const std::set<std::string> kept(scene.truss_side.begin(), scene.truss_side.end());
    const std::set<std::string> cut(scene.truss_cut->begin(), scene.truss_cut->end());
    std::erase_if(scene.members, [&](const SceneMember& m) {
        return cut.count(m.key) == 0 && (kept.count(m.i) == 0 || kept.count(m.j) == 0);
    });
    std::set<std::string> joints;
    for (const SceneMember& m : scene.members) joints.insert(m.i), joints.insert(m.j);
    std::erase_if(scene.nodes, [&](const SceneNode& n) { return joints.count(n.key) == 0; });
    std::erase_if(scene.supports, [&](const SceneSupport& x) { return joints.count(x.node) == 0; });
    std::erase_if(scene.reactions, [&](const SceneReaction& x) { return joints.count(x.node) == 0; });
    std::erase_if(scene.loads, [&](const SceneLoad& x) { return x.node && joints.count(*x.node) == 0; });
    return scene;
}

// A reaction's or load's label named alone ("By", not "By = 193.44 kN"):
// where a joint is drawn in two parts or rows, the one that gives its
// value is the other, and a sum of the reactions over both counts it once.
void name_alone(std::optional<std::string>& label) {
    if (!label) return;
    if (const auto at = label->find(" = "); at != std::string::npos && at > 0) label = label->substr(0, at);
}

// The most parts of a figure whose rows are matched to the widest part's.
constexpr int ROWS_MATCHED = 16;

// Whether a part of `scene` may be drawn in rows (rows_of asks the rest).
bool rows_may_be_drawn(const Scene& scene) {
    return !scene.joint && !scene.diagram && !scene.deformed && !scene.truss_cut && scene.arms.empty() &&
           scene.surroundings.empty();
}

// The x-extent of the widest row a part drawn in rows at W px (times s)
// takes (rows_of); 0 where it is drawn in one row.
double rows_widest(const Scene& part, int W, double s);

// Whether the rows a figure of a truss's member forces is drawn in at W
// px (rows_of) draw its panels as wide as its values need (panel_room);
// none where it is not drawn in rows.
std::optional<bool> rows_hold_values(const Scene& scene, int W, double s);

}  // namespace

Scene drawn_part(Scene scene, int W, double s) {
    // (A section's: of its kept portion, outlined in the whole truss.)
    std::optional<Scene> whole;
    if (scene.part_of && scene.truss_cut) {
        whole = scene;
        scene = kept_portion(std::move(scene));
    }
    const std::optional<double> end = scene.part_of ? std::nullopt : part_end(scene, W, s);
    if (!end && !scene.part_of) return scene;
    double x0 = 1e300, x1 = -1e300;
    for (const SceneNode& n : scene.nodes) x0 = std::min(x0, n.x), x1 = std::max(x1, n.x);
    const double eps = 1e-9 * std::max(1.0, x1 - x0);
    const double within = end ? *end + 1e-9 * (x1 - x0) : x1 + eps;
    std::map<std::string, Pt> where;
    for (const SceneNode& n : scene.nodes) where[n.key] = {n.x, n.y};
    std::vector<SceneMember> members;
    std::set<std::string> others;  // a part's joints whose values another part gives
    if (scene.part_of) {
        // The k-th of n parts of a truss drawn in parts on following
        // figures: the members whose middles lie between the joint columns
        // nearest k / n and (k + 1) / n of the span (a member standing on
        // a column at the start of its part), so that each member is drawn
        // in one part.
        const int k = scene.part_of->first, n = scene.part_of->second;
        std::vector<double> xs;
        for (const SceneNode& node : scene.nodes) xs.push_back(node.x);
        std::sort(xs.begin(), xs.end());
        const auto cut = [&](int q) {
            if (q <= 0) return -1e300;
            if (q >= n) return 1e300;
            const double want = x0 + (x1 - x0) * q / n;
            const auto it = std::lower_bound(xs.begin(), xs.end(), want);
            double best = it == xs.end() ? xs.back() : *it;
            if (it != xs.begin() && want - *(it - 1) < best - want) best = *(it - 1);
            return best;
        };
        // (A vertical standing on the column a part ends at is the next
        // part's, and drawn in this one too: the chords there end on it,
        // not in the air.)
        const auto on_column = [&](const Pt& a, const Pt& b, double x) {
            return std::fabs(a.x - x) <= 2.0 * eps && std::fabs(b.x - x) <= 2.0 * eps;
        };
        // Each part's members (by their places in the scene's members) and
        // x-extent, that of their joints: every part is fitted as wide as
        // the widest, in rows as wide as the widest part's rows (the parts
        // share one length scale).
        std::vector<std::vector<std::size_t>> of_part(static_cast<std::size_t>(n));
        std::vector<double> lo(static_cast<std::size_t>(n), 1e300), hi(static_cast<std::size_t>(n), -1e300);
        std::vector<double> starts;
        for (int q = 0; q < n; ++q) starts.push_back(cut(q) - eps);
        std::set<std::size_t> borrowed;  // the next part's members this part draws too
        const auto add = [&](std::size_t q, std::size_t index, const Pt& a, const Pt& b) {
            of_part[q].push_back(index);
            lo[q] = std::min({lo[q], a.x, b.x}), hi[q] = std::max({hi[q], a.x, b.x});
        };
        for (std::size_t index = 0; index < scene.members.size(); ++index) {
            const SceneMember& m = scene.members[index];
            const auto i = where.find(m.i), j = where.find(m.j);
            if (i == where.end() || j == where.end()) return scene;
            const double mid = (i->second.x + j->second.x) / 2.0;
            const auto q = static_cast<std::size_t>(
                std::max<std::ptrdiff_t>(0, std::upper_bound(starts.begin(), starts.end(), mid) - starts.begin() - 1));
            add(q, index, i->second, j->second);
            // (The vertical drawn in the part before too, without its
            // value: the next part gives it, with those of the joints it
            // stands on.)
            if (q > 0 && on_column(i->second, j->second, cut(static_cast<int>(q)))) {
                add(q - 1, index, i->second, j->second);
                if (static_cast<int>(q) == k + 1) borrowed.insert(index);
            }
        }
        // A member crossing the column a part starts or ends at (a Warren
        // truss's chord, drawn in the part its middle lies in) reaches a
        // joint beyond it that the part's other members leave alone: the
        // members joining that joint to the column's joints are drawn in
        // this part too, without their values (their own part gives them),
        // so that the chord ends where they meet it, not in the air.
        {
            std::map<std::string, std::vector<std::size_t>> at_joint;
            for (std::size_t index = 0; index < scene.members.size(); ++index)
                at_joint[scene.members[index].i].push_back(index), at_joint[scene.members[index].j].push_back(index);
            for (int q = 0; q < n; ++q) {
                const double from = cut(q), to = cut(q + 1);
                const std::set<std::size_t> own(of_part[static_cast<std::size_t>(q)].begin(),
                                                of_part[static_cast<std::size_t>(q)].end());
                std::set<std::string> beyond;  // the part's joints outside its columns
                for (const std::size_t index : own)
                    for (const std::string* key : {&scene.members[index].i, &scene.members[index].j})
                        if (const double x = where.at(*key).x; x < from - 2.0 * eps || x > to + 2.0 * eps)
                            beyond.insert(*key);
                std::set<std::size_t> added;
                for (const std::string& key : beyond) {
                    const double column = where.at(key).x < from ? from : to;
                    for (const std::size_t index : at_joint[key]) {
                        const SceneMember& m = scene.members[index];
                        const Pt& other = where.at(m.i == key ? m.j : m.i);
                        if (own.count(index) == 0 && std::fabs(other.x - column) <= 2.0 * eps && added.insert(index).second) {
                            add(static_cast<std::size_t>(q), index, where.at(m.i), where.at(m.j));
                            if (q == k) borrowed.insert(index);
                        }
                    }
                }
            }
        }
        for (const std::size_t index : of_part[static_cast<std::size_t>(k)]) {
            members.push_back(scene.members[index]);
            if (borrowed.count(index) != 0) members.back().valued = false;
        }
        // (The joints on the columns this part starts and ends at, and
        // beyond them, are the next part's or the one before's too: they
        // give those joints' reactions and loads.)
        for (const SceneMember& m : members)
            for (const std::string* key : {&m.i, &m.j})
                if (const double x = where.at(*key).x;
                    (k > 0 && x < cut(k) - 2.0 * eps) || (k + 1 < n && x >= cut(k + 1) - 2.0 * eps))
                    others.insert(*key);
        if (members.empty()) return scene;
        for (int q = 0; q < n; ++q)
            if (hi[static_cast<std::size_t>(q)] > lo[static_cast<std::size_t>(q)])
                scene.view_width = std::max(scene.view_width, hi[static_cast<std::size_t>(q)] - lo[static_cast<std::size_t>(q)]);
        // (The rows of each part, where a part is drawn in rows: of a few
        // parts only, each part's rows costing what its members do.)
        if (n <= ROWS_MATCHED && rows_may_be_drawn(scene)) {
            for (std::size_t q = 0; q < of_part.size(); ++q) {
                Scene light;
                light.part_of = std::pair{static_cast<int>(q), n};
                light.axial = scene.axial;
                light.axial_labels = scene.axial_labels;
                std::set<std::string> ends;
                for (const std::size_t index : of_part[q]) {
                    light.members.push_back(scene.members[index]);
                    ends.insert(scene.members[index].i), ends.insert(scene.members[index].j);
                }
                for (const SceneNode& node : scene.nodes)
                    if (ends.count(node.key) != 0) light.nodes.push_back(node);
                scene.rows_width = std::max(scene.rows_width, rows_widest(light, W, s));
            }
        }
    } else {
        std::set<std::string> kept;
        for (const SceneNode& n : scene.nodes)
            if (n.x <= within) kept.insert(n.key);
        for (const SceneMember& m : scene.members)
            if (kept.count(m.i) != 0 && kept.count(m.j) != 0) members.push_back(m);
        // (A part of too few members to read is no help: the whole, then.)
        if (members.size() < 3) return scene;
    }
    // The joints of the members drawn.
    std::set<std::string> joints;
    for (const SceneMember& m : members) joints.insert(m.i), joints.insert(m.j);
    Scene part = scene;
    part.nodes.clear();
    for (const SceneNode& n : scene.nodes)
        if (joints.count(n.key) != 0) part.nodes.push_back(n);
    std::set<std::string> drawn;
    for (const SceneMember& m : members) drawn.insert(m.key);
    part.members = std::move(members);
    std::erase_if(part.supports, [&](const SceneSupport& x) { return joints.count(x.node) == 0; });
    std::erase_if(part.reactions, [&](const SceneReaction& x) { return joints.count(x.node) == 0; });
    std::erase_if(part.loads, [&](const SceneLoad& x) {
        return x.node ? joints.count(*x.node) == 0 : !x.member || drawn.count(*x.member) == 0;
    });
    // Each load at a joint drawn the way the whole truss draws it (one at
    // a part's end joint hangs from it, as from the vertical over it in
    // the next part).
    // (A section's: as the whole truss, not its kept portion, draws it.)
    std::map<std::string, Pt> whole_at;
    if (whole)
        for (const SceneNode& n : whole->nodes) whole_at[n.key] = {n.x, n.y};
    for (SceneLoad& ld : part.loads)
        if (ld.node && !ld.hangs) switch (joint_arrow(whole ? *whole : scene, whole ? whole_at : where, ld)) {
                case JointArrow::pull: ld.hangs = true; break;
                case JointArrow::push: ld.hangs = false; break;
                case JointArrow::aside: break;
            }
    std::erase_if(part.joint_notes, [&](const auto& note) { return joints.count(note.first) == 0; });
    if (scene.part_of) {
        // The joints on the column this part ends at are the next part's
        // too, which gives their reactions' and loads' values, and so are
        // those of another part this one reaches: this one names them
        // alone ("By", not "By = 193.44 kN" again, which a sum of the
        // reactions over the parts would count twice).
        for (SceneReaction& r : part.reactions)
            if (others.count(r.node) != 0) name_alone(r.label);
        for (SceneLoad& ld : part.loads)
            if (ld.node && others.count(*ld.node) != 0) name_alone(ld.label);
    }
    // (A section's kept joints and members cut, of those this part draws.)
    std::erase_if(part.truss_side, [&](const std::string& j) { return joints.count(j) == 0; });
    if (part.truss_cut) std::erase_if(*part.truss_cut, [&](const std::string& m) { return drawn.count(m) == 0; });
    if (part.deformed) {
        // The deflected members drawn and their joints; the extent of
        // those curves.
        SceneDeformed& def = *part.deformed;
        SceneDeformed kept = def;
        kept.curves.clear(), kept.curve_of.clear(), kept.extent.clear();
        for (const std::string& key : drawn)
            if (const auto c = def.curve_of.find(key); c != def.curve_of.end()) {
                kept.curve_of[key] = kept.curves.size();
                kept.curves.push_back(def.curves[c->second]);
            }
        std::erase_if(kept.joints_at, [&](const auto& j) { return joints.count(j.first) == 0; });
        if (scene.part_of && !part.nodes.empty()) {
            // (Every part's view as tall as the whole's deflected shape,
            // from the part's own joints across: one length scale.)
            double lo = 1e300, hi = -1e300;
            for (const auto& curve : def.curves)
                for (const Pt& p : curve) lo = std::min(lo, p.y), hi = std::max(hi, p.y);
            for (const Pt& p : def.extent) lo = std::min(lo, p.y), hi = std::max(hi, p.y);
            for (const SceneNode& node : part.nodes) lo = std::min(lo, node.y), hi = std::max(hi, node.y);
            const double x = part.nodes.front().x;
            kept.extent = {Pt{x, lo}, Pt{x, hi}};
        }
        def = std::move(kept);
    }
    if (scene.part_of && !part.arms.empty()) {
        // The arms to the forces this part draws: each whose foot stands
        // in its stretch of the span (the last part's reaching its end).
        const auto [k, n] = *scene.part_of;
        double lo = 1e300, hi = -1e300;
        for (const SceneNode& node : part.nodes) lo = std::min(lo, node.x), hi = std::max(hi, node.x);
        const double from = k == 0 ? -1e300 : lo + eps, to = k == n - 1 ? 1e300 : hi + eps;
        std::erase_if(part.arms, [&](const SceneArm& a) { return a.to.x < from || a.to.x >= to; });
    }
    std::map<std::string, Pt>& at = where;
    if (whole)
        for (const SceneNode& n : whole->nodes) at.try_emplace(n.key, Pt{n.x, n.y});
    const Scene& outlined = whole ? *whole : scene;
    for (const SceneMember& m : outlined.members) {
        const auto f = scene.axial ? scene.axial->find(m.key) : std::map<std::string, double>::const_iterator{};
        part.whole_truss.emplace_back(at.at(m.i), at.at(m.j), !scene.axial || f == scene.axial->end() ? 0.0 : f->second);
    }
    part.part_x0 = 1e300, part.part_x1 = -1e300;
    for (const SceneNode& n : part.nodes) part.part_x0 = std::min(part.part_x0, n.x), part.part_x1 = std::max(part.part_x1, n.x);
    part.members_in_all = outlined.members.size();
    part.members_not_drawn = static_cast<std::int64_t>(outlined.members.size() - part.members.size());
    // (Its panels' lengths, and the truss's height, which every part has.)
    std::erase_if(part.dimensions, [&](const SceneDimension& dim) {
        if (dim.axis == "y") return false;
        return dim.axis != "x" || dim.to > part.part_x1 + eps || dim.from < part.part_x0 - eps;
    });
    // (A part on following figures shows its own values: the other parts
    // show the rest.)
    if (scene.part_of) return part;
    // The whole's largest values, as its figure would print them (y
    // downwards as drawn, the span 1000 units long as a figure's pixels).
    const double px = 1000.0 / (x1 - x0);
    std::vector<AxialLabel> all;
    std::vector<std::string> names;
    for (const SceneMember& m : scene.members) {
        const auto f = scene.axial->find(m.key);
        const double N = f == scene.axial->end() ? 0.0 : f->second;
        const auto printed = scene.axial_texts.find(m.key);
        const Pt a = at.at(m.i), b = at.at(m.j);
        all.push_back({{a.x * px, -a.y * px}, {b.x * px, -b.y * px}, printed != scene.axial_texts.end() ? printed->second : axial_text(N),
                       Rgb{}, N});
        names.push_back(m.i + "\u2013" + m.j);
    }
    part.largest_of_whole = largest_of(all, groups_of(all), names);
    return part;
}

namespace {

// The rows a document figure of a truss's member forces is drawn in at W
// px (times s): the x of each row's left and right end, in the scene's
// units, and how far apart the rows stand; none where one row gives its
// panels room enough (or no joint column parts the truss).  A row ends at
// a column of joints that no member crosses, else (a Warren truss, whose
// every column a chord crosses) at one that a single member crosses and
// whose joints a member joins to that member's right end: the member
// crossing is drawn whole at the end of the one row, with its value, and
// the members joining its right end to the column (a diagonal) close it
// there, drawn in both rows and valued in the next, so that no member of
// either row ends in the air.
struct Rows {
    std::vector<double> cuts;   // the rows' ends, left to right: one more than the rows
    std::vector<int> across;    // by end between two rows: the member crossing it, or -1
    std::vector<std::vector<std::size_t>> closing;  // by end: the members joining that member's right end to it
    double pitch = 0.0;         // from one row's joints to the next's, down
    double depth = 0.0;         // of the truss
    double widest = 0.0;        // the rows' x-extent as drawn, one under the other
    double panel = 0.0;         // the panels' width (the median across of the members)
    double wide = 0.0;          // how wide (px, times s) their labels want them drawn (panel_room)
};

std::optional<Rows> rows_of(const Scene& scene, int W, double s) {
    // (A part of a long truss's figure on following figures, of its
    // member forces or of its loads, is drawn in rows as well.)
    if ((!scene.part_of && (!scene.axial || !scene.axial_labels)) || scene.joint || scene.diagram || scene.deformed ||
        scene.truss_cut || !scene.arms.empty() ||
        !scene.surroundings.empty() || scene.members.size() < 3 || (scene.members_not_drawn > 0 && !scene.part_of) ||
        part_end(scene, W, s))
        return std::nullopt;
    std::map<std::string, Pt> at;
    double x0 = 1e300, x1 = -1e300, y0 = 1e300, y1 = -1e300;
    for (const SceneNode& n : scene.nodes) {
        at[n.key] = {n.x, n.y};
        x0 = std::min(x0, n.x), x1 = std::max(x1, n.x), y0 = std::min(y0, n.y), y1 = std::max(y1, n.y);
    }
    std::map<std::string, int> ends;
    bool truss = false;
    for (const SceneMember& m : scene.members) {
        if (at.count(m.i) == 0 || at.count(m.j) == 0) return std::nullopt;
        if (++ends[m.i] >= 3 || ++ends[m.j] >= 3) truss = true;
    }
    const double span = x1 - x0, eps = 1e-9 * std::max(1.0, span);
    if (!truss || !(span > 0.0) || !(y1 - y0 > 0.0)) return std::nullopt;
    // The joints' columns.
    std::vector<double> xs;
    for (const SceneNode& n : scene.nodes) xs.push_back(n.x);
    std::sort(xs.begin(), xs.end());
    xs.erase(std::unique(xs.begin(), xs.end(), [&](double a, double b) { return b - a <= eps; }), xs.end());
    if (xs.size() < 3) return std::nullopt;
    // The panels: the median width across of the members that lean or lie
    // (a vertical holds its value beside it over the width of the members
    // about it).  The members' own widths, not the steps between the
    // joints' columns: a Fink truss's top-chord joints stand between its
    // bottom chord's, a metre from them, though each of its members spans
    // a panel of 3 m or 4 m or half one.
    std::vector<double> steps;
    for (const SceneMember& m : scene.members)
        if (const double dx = std::fabs(at[m.j].x - at[m.i].x); dx > eps) steps.push_back(dx);
    if (steps.empty()) return std::nullopt;
    std::nth_element(steps.begin(), steps.begin() + static_cast<std::ptrdiff_t>(steps.size() / 2), steps.end());
    const double panel = steps[steps.size() / 2];
    // A panel holds a web member's value beside it where it is drawn 75 px
    // (times s) wide at least, and its shortest member 40 px long
    // (panel_room): the fewest rows (up to three) that draw it so.
    const double room = W - 210.0 * s, wide = panel_room(scene, panel, s);
    if (!(room > 0.0) || panel * room / span >= wide) return std::nullopt;
    // The columns no member crosses, where a row may end: each member
    // marks the columns strictly within its extent (one sweep over them).
    std::vector<int> across(xs.size() + 1, 0);
    for (const SceneMember& m : scene.members) {
        const double a = std::min(at[m.i].x, at[m.j].x), b = std::max(at[m.i].x, at[m.j].x);
        const auto from = std::upper_bound(xs.begin(), xs.end(), a + eps) - xs.begin();
        const auto to = std::lower_bound(xs.begin(), xs.end(), b - eps) - xs.begin();
        if (from < to) ++across[static_cast<std::size_t>(from)], --across[static_cast<std::size_t>(to)];
    }
    std::vector<double> clean, single;
    int crossing = 0;
    for (std::size_t k = 0; k + 1 < xs.size(); ++k) {
        crossing += across[k];
        if (k > 0 && crossing == 0) clean.push_back(xs[k]);
        if (k > 0 && crossing == 1) single.push_back(xs[k]);
    }
    // The member crossing a column (of those crossed once).
    const auto crosser = [&](double x) {
        for (std::size_t k = 0; k < scene.members.size(); ++k) {
            const SceneMember& m = scene.members[k];
            if (std::min(at[m.i].x, at[m.j].x) < x - eps && std::max(at[m.i].x, at[m.j].x) > x + eps)
                return static_cast<int>(k);
        }
        return -1;
    };
    // The members joining the right end of the member crossing column x
    // to the column's joints.
    const auto closing_of = [&](int crossed, double x) {
        std::vector<std::size_t> out;
        if (crossed < 0) return out;
        const SceneMember& c = scene.members[static_cast<std::size_t>(crossed)];
        const std::string& right = at[c.i].x > at[c.j].x ? c.i : c.j;
        for (std::size_t k = 0; k < scene.members.size(); ++k) {
            const SceneMember& m = scene.members[k];
            if (static_cast<int>(k) == crossed || (m.i != right && m.j != right)) continue;
            if (std::fabs(at[m.i == right ? m.j : m.i].x - x) <= eps) out.push_back(k);
        }
        return out;
    };
    // (A column crossed once that no member joins to the crossing
    // member's right end is no row's end: that end would meet nothing
    // else in its row.  Asked of the columns a row would end at alone.)
    std::map<double, bool> closes;
    const auto closed = [&](double x) {
        const auto [it, fresh] = closes.try_emplace(x, false);
        if (fresh) it->second = !closing_of(crosser(x), x).empty();
        return it->second;
    };
    // The rows of n: each ending at the clean column nearest its share.
    const auto rows_in = [&](int n) -> std::optional<Rows> {
        Rows rows;
        rows.cuts.push_back(x0);
        for (int r = 1; r < n; ++r) {
            const double want = x0 + span * r / n;
            // (A row of less than a third of its share is no help.)
            const auto nearest = [&](const std::vector<double>& columns, bool crossed) {
                std::vector<double> near;
                for (double x : columns)
                    if (x > rows.cuts.back() + eps && std::fabs(x - want) <= span / (3.0 * n)) near.push_back(x);
                std::stable_sort(near.begin(), near.end(),
                          [&](double a, double b) { return std::fabs(a - want) < std::fabs(b - want); });
                for (double x : near)
                    if (!crossed || closed(x)) return std::optional<double>{x};
                return std::optional<double>{};
            };
            if (const std::optional<double> x = nearest(clean, false)) {
                rows.cuts.push_back(*x);
                rows.across.push_back(-1);
                rows.closing.emplace_back();
            } else if (const std::optional<double> y = nearest(single, true)) {
                rows.cuts.push_back(*y);
                rows.across.push_back(crosser(*y));
                rows.closing.push_back(closing_of(rows.across.back(), *y));
            } else {
                return std::nullopt;
            }
        }
        rows.cuts.push_back(x1);
        // Each row drawn from its left end: a member crossing its right
        // end reaches past it.
        double widest = 0.0;
        for (std::size_t r = 0; r + 1 < rows.cuts.size(); ++r) {
            widest = std::max(widest, rows.cuts[r + 1] - rows.cuts[r]);
            if (r + 1 < rows.cuts.size() - 1 && rows.across[r] >= 0) {
                const SceneMember& m = scene.members[static_cast<std::size_t>(rows.across[r])];
                widest = std::max(widest, std::max(at[m.i].x, at[m.j].x) - rows.cuts[r]);
            }
        }
        // Between two rows, the room of the values on leaders out of the
        // chords and of the reactions' arrows: 150 px (times s) as the rows
        // are drawn.  The rows as wide as the room, unless that draws them
        // taller than 800 px (times s) with the figure's margins, which a
        // page holds with its caption: then (a deep truss, an arch) as
        // large as those 800 px hold them, narrower than the room, where
        // that still draws the panels a tenth wider than one row would.
        rows.depth = y1 - y0;
        rows.panel = panel;
        rows.wide = wide;
        const double scale = std::min(room / widest, (630.0 - 150.0 * (n - 1)) * s / (n * rows.depth));
        if (!(scale > 1.1 * room / span)) return std::nullopt;
        rows.widest = room / scale;
        rows.pitch = rows.depth + 150.0 * s / scale;
        return rows;
    };
    // The fewest rows that draw the panels so wide, else those that draw
    // them widest (up to three rows).
    std::optional<Rows> chosen;
    for (int n = 2; n <= 3; ++n)
        if (std::optional<Rows> rows = rows_in(n)) {
            if (!chosen || rows->widest < chosen->widest) chosen = std::move(rows);
            if (panel * room / chosen->widest >= wide) break;
        }
    // A part of a figure drawn in parts: its rows as wide as the widest
    // part's, at one length scale with them (the room between two rows
    // the same on the page).
    if (chosen && scene.rows_width > chosen->widest) {
        const double before = room / chosen->widest;
        chosen->widest = scene.rows_width;
        const double after = room / chosen->widest;
        chosen->pitch = chosen->depth + (chosen->pitch - chosen->depth) * before / after;
    }
    return chosen;
}

double rows_widest(const Scene& part, int W, double s) {
    const std::optional<Rows> rows = rows_of(part, W, s);
    return rows ? rows->widest : 0.0;
}

std::optional<bool> rows_hold_values(const Scene& scene, int W, double s) {
    const std::optional<Rows> rows = rows_of(scene, W, s);
    if (!rows || !(rows->widest > 0.0)) return std::nullopt;
    return rows->panel * (W - 210.0 * s) / rows->widest >= rows->wide * (1.0 - 1e-9);
}

}  // namespace

Scene drawn_rows(Scene scene, int W, int H, double s) {
    const std::optional<Rows> rows = rows_of(scene, W, s);
    if (!rows) return scene;
    const std::size_t n = rows->cuts.size() - 1;
    const double widest = rows->widest;
    // Only where the rows, drawn in W x H, draw the truss larger than one
    // row would in the same room, or where the figure is about as tall as
    // its rows need (its page block is, rows_extent, and a page draws it
    // down to 80 % of that at the least, with 95 % of a page's height when
    // it shares the page with a heading): the one decision of the block
    // and the drawing.  A short figure (a Word document's) keeps the truss
    // in one row.  (The rows' height at a scale: the truss's depth in each
    // row, 150 px between two rows and 170 px of the figure's margins,
    // times s.)
    const double room = W - 210.0 * s, span = rows->cuts.back() - rows->cuts.front();
    const double free_h = H - 170.0 * s;
    const double in_rows = std::min(room / widest, (free_h - 150.0 * s * static_cast<double>(n - 1)) /
                                                       (static_cast<double>(n) * rows->depth));
    const double in_one = std::min(room / span, free_h / rows->depth);
    const double tall = room * (rows->pitch * static_cast<double>(n - 1) + rows->depth) / widest + 170.0 * s;
    if (!(in_rows > in_one) && H < 0.75 * tall) return scene;
    const double eps = 1e-9 * std::max(1.0, span);
    // The row of an x: the first whose range holds it (a joint at the end
    // of a row is that row's, and drawn again at the start of the next).
    const auto row_of = [&](double x) {
        for (std::size_t r = 0; r < n; ++r)
            if (x <= rows->cuts[r + 1] + eps) return r;
        return n - 1;
    };
    const auto shifted = [&](SceneNode node, std::size_t r) {
        node.x += rows->cuts.front() - rows->cuts[r];
        node.y -= static_cast<double>(r) * rows->pitch;
        return node;
    };
    std::map<std::string, SceneNode> original;
    for (const SceneNode& node : scene.nodes) original[node.key] = node;
    std::vector<SceneNode> nodes;
    std::map<std::string, std::string> again;  // a joint at a row's start: its key drawn there
    for (const SceneNode& node : scene.nodes) {
        const std::size_t r = row_of(node.x);
        nodes.push_back(shifted(node, r));
        if (r + 1 < n && std::fabs(node.x - rows->cuts[r + 1]) <= eps) {
            // (Its letter once more, marked apart by a zero-width space.)
            SceneNode copy = shifted(node, r + 1);
            copy.key = node.key + "\u200B";
            again[node.key] = copy.key;
            nodes.push_back(copy);
        }
    }
    // A joint drawn once more in row r, beyond its end, at the far end of
    // the member crossing that end: marked apart by r + 2 zero-width
    // spaces.
    std::set<std::string> extra;
    std::vector<std::pair<std::string, std::string>> beyond;  // such a joint's key and its key there
    const auto copy_in = [&](const std::string& key, std::size_t r) {
        std::string copy = key;
        for (std::size_t k = 0; k < r + 2; ++k) copy += "\u200B";
        if (extra.insert(copy).second) {
            SceneNode node = shifted(original.at(key), r);
            node.key = copy;
            nodes.push_back(std::move(node));
            beyond.emplace_back(key, copy);
        }
        return copy;
    };
    // The members closing the end of a member crossing a row's end, by
    // their places in the scene's members: the row that ends there.
    std::map<std::size_t, std::size_t> closes;
    for (std::size_t r = 0; r + 1 < n; ++r)
        for (const std::size_t k : rows->closing[r]) closes.emplace(k, r);
    std::vector<SceneMember> twice;
    for (std::size_t k = 0; k < scene.members.size(); ++k) {
        SceneMember& m = scene.members[k];
        const SceneNode &i = original.at(m.i), &j = original.at(m.j);
        const std::size_t r = std::min(row_of(i.x), row_of(j.x));
        if (r < n - 1 && rows->across[r] == static_cast<int>(k)) {
            // Across the end of row r: whole in row r, its far end drawn
            // there once more.
            (row_of(i.x) == r ? m.j : m.i) = copy_in(row_of(i.x) == r ? m.j : m.i, r);
            continue;
        }
        if (const auto c = closes.find(k); c != closes.end()) {
            // Joining that far end to the column row r ends at: drawn in
            // row r too, where the crossing member ends on it, its value
            // given in the next row.
            SceneMember back = m;
            (row_of(i.x) > c->second ? back.i : back.j) = copy_in(row_of(i.x) > c->second ? m.i : m.j, c->second);
            back.valued = false;
            twice.push_back(std::move(back));
        }
        // A member of row r + 1 that starts at the joint ending row r
        // starts at that joint drawn again.
        if (std::max(row_of(i.x), row_of(j.x)) != r) {
            if (row_of(i.x) == r && again.count(m.i) != 0) m.i = again.at(m.i);
            if (row_of(j.x) == r && again.count(m.j) != 0) m.j = again.at(m.j);
        } else if (again.count(m.i) != 0 && again.count(m.j) != 0) {
            // A member standing on the column row r ends at (a vertical
            // there): drawn at the start of row r + 1 too, between the
            // joints drawn again, so that the chords there start on it, not
            // in the air.  Its value is row r's, as the joints' are.
            SceneMember next = m;
            next.i = again.at(m.i), next.j = again.at(m.j);
            next.valued = false;
            twice.push_back(std::move(next));
        }
    }
    for (SceneMember& m : twice) scene.members.push_back(std::move(m));
    // Every joint drawn meets a member of its row: a joint drawn again
    // that none of the next row meets (the end of a chord whose members
    // all lie in the row before) is left to the row before, and one that
    // none of the row it ends meets (all its members lie in the next) is
    // drawn in the next row alone, with its support, reactions and loads.
    {
        std::set<std::string> joined;
        for (const SceneMember& m : scene.members) joined.insert(m.i), joined.insert(m.j);
        std::map<std::string, std::string> moved;
        for (auto it = again.begin(); it != again.end();)
            if (joined.count(it->second) == 0) {
                it = again.erase(it);
            } else {
                if (joined.count(it->first) == 0) moved.insert(*it);
                it = joined.count(it->first) == 0 ? again.erase(it) : std::next(it);
            }
        std::erase_if(nodes, [&](const SceneNode& node) { return joined.count(node.key) == 0; });
        const auto move = [&](std::string& node) {
            if (const auto to = moved.find(node); to != moved.end()) node = to->second;
        };
        for (SceneSupport& x : scene.supports) move(x.node);
        for (SceneReaction& x : scene.reactions) move(x.node);
        for (SceneLoad& ld : scene.loads)
            if (ld.node) move(*ld.node);
        for (auto& note : scene.joint_notes) move(note.first);
    }
    scene.nodes = std::move(nodes);
    // A support at the joint a row ends at is drawn at the start of the
    // next row as well, its reactions there named alone: their values are
    // the first row's, where the joint is.  So is a load at that joint
    // ("P6" there, "P6 = 20.00 kN" at the end of the first row); one
    // without a name is given in the first row alone.  (So is what stands
    // at a joint drawn beyond a row's end, its values given in its own
    // row.)
    {
        std::multimap<std::string, std::string> copies(again.begin(), again.end());
        copies.insert(beyond.begin(), beyond.end());
        std::vector<SceneSupport> supports;
        for (const SceneSupport& x : scene.supports)
            for (auto [copy, end] = copies.equal_range(x.node); copy != end; ++copy) {
                supports.push_back(x);
                supports.back().node = copy->second;
            }
        for (SceneSupport& x : supports) scene.supports.push_back(std::move(x));
        std::vector<SceneReaction> reactions;
        for (const SceneReaction& x : scene.reactions)
            for (auto [copy, end] = copies.equal_range(x.node); copy != end; ++copy) {
                reactions.push_back(x);
                reactions.back().node = copy->second;
                name_alone(reactions.back().label);
            }
        for (SceneReaction& x : reactions) scene.reactions.push_back(std::move(x));
        std::vector<SceneLoad> loads;
        for (const SceneLoad& ld : scene.loads) {
            if (!ld.node) continue;
            SceneLoad named = ld;
            name_alone(named.label);
            if (named.label == ld.label && ld.label && !ld.label->empty()) continue;
            for (auto [copy, end] = copies.equal_range(*ld.node); copy != end; ++copy) {
                named.node = copy->second;
                loads.push_back(named);
            }
        }
        for (SceneLoad& ld : loads) scene.loads.push_back(std::move(ld));
    }
    // The lengths of each row's panels, along a chain below that row, and
    // the heights beside the first row (drawn where the truss stands).
    double y0 = 1e300;
    for (const auto& [key, node] : original) y0 = std::min(y0, node.y);
    std::vector<SceneDimension> dims;
    for (SceneDimension dim : scene.dimensions) {
        if (dim.axis == "x") {
            // (The row that holds the length: a length over a row's end
            // holds none, and is left out.)
            const std::size_t r = row_of((dim.from + dim.to) / 2.0);
            if (dim.from < rows->cuts[r] - eps || dim.to > rows->cuts[r + 1] + eps) continue;
            const double by = rows->cuts.front() - rows->cuts[r];
            dim.from += by, dim.to += by;
            for (double& t : dim.ticks) t += by;
            if (r + 1 < n) dim.row_base = y0 - static_cast<double>(r) * rows->pitch;
        } else if (dim.axis != "y") {
            continue;
        }
        dims.push_back(std::move(dim));
    }
    scene.dimensions = std::move(dims);
    // (The view as wide as the rows are: a part's as its widest sibling's.)
    scene.view_width = widest;
    return scene;
}

std::optional<std::pair<double, double>> rows_extent(const Scene& scene, int W, double s) {
    const std::optional<Rows> rows = rows_of(scene, W, s);
    if (!rows) return std::nullopt;
    return std::pair{rows->widest, rows->pitch * static_cast<double>(rows->cuts.size() - 2) + rows->depth};
}

int parts_of(const Scene& whole, int W, double s) {
    // (A section's figure: of its kept portion, in one row a part.)
    const bool section = whole.truss_cut.has_value() && !whole.truss_side.empty() && !whole.part_of;
    if (section && whole.members.size() + 3 < 2 * whole.nodes.size()) return 1;
    const Scene kept = section ? kept_portion(whole) : Scene{};
    const Scene& scene = section ? kept : whole;
    // A member-force figure whose whole draws its members too short; a
    // figure of a truss's loads (no forces, diagram, cut or arms) whose
    // three rows would draw its panels narrower than its values need.
    // So is a moment equation's figure with its arms, and a deformed
    // shape, each in one row a part (their arms and curves are drawn where
    // the truss stands).
    if (scene.part_of || scene.joint || scene.diagram || (scene.truss_cut && !section) ||
        !scene.surroundings.empty() || scene.members.size() < 3)
        return 1;
    const bool one_row = scene.deformed || !scene.arms.empty() || section;
    // (Of a truss: as many members as its joints take to stay rigid, 2n - 3
    // at least; a frame's deformed shape or moment figure stays whole.)
    if (one_row && !section && scene.members.size() + 3 < 2 * scene.nodes.size()) return 1;
    {
        std::map<std::string, int> ends;
        bool truss = false;
        for (const SceneMember& m : scene.members)
            if (++ends[m.i] >= 3 || ++ends[m.j] >= 3) truss = true;
        if (!truss || scene.nodes.empty()) return 1;
    }
    // The truss's joint columns and its panels' width (the median step).
    std::vector<double> xs;
    for (const SceneNode& n : scene.nodes) xs.push_back(n.x);
    std::sort(xs.begin(), xs.end());
    const double span = xs.back() - xs.front(), eps = 1e-9 * std::max(1.0, span);
    xs.erase(std::unique(xs.begin(), xs.end(), [&](double a, double b) { return b - a <= eps; }), xs.end());
    if (xs.size() < 3) return 1;
    std::vector<double> steps;
    for (std::size_t k = 1; k < xs.size(); ++k) steps.push_back(xs[k] - xs[k - 1]);
    std::nth_element(steps.begin(), steps.begin() + static_cast<std::ptrdiff_t>(steps.size() / 2), steps.end());
    const double panel = steps[steps.size() / 2];
    // Three rows a part, each drawing its panels 75 px (times s) wide, a
    // member-force figure's as wide as its values need (panel_room, as
    // rows_of does), less a panel for the columns a row ends at.
    const double wide = panel_room(scene, panel, s);
    const double room = W - 210.0 * s, row = room * panel / wide - panel;
    if (!(row > 0.0) || !(panel > 0.0)) return 1;
    // A member-force figure whose whole draws its members too short, or
    // whose panels the rows of the whole draw narrower than its values
    // need: a deep truss's, whose tall verticals and diagonals are long
    // though its panels are narrow, or one whose rows the 800 px of a page
    // hold only drawn smaller, or whose rows end at columns that leave one
    // row longer than a third (a K-truss of 22 panels of 2.53 m, 4.32 m
    // deep, whose three rows drew its panels 64 px wide and left 42 forces
    // out).  (Where the truss is not drawn in rows, as three rows of a
    // third of the span would draw it.)
    bool rows_narrow = false;  // the whole's rows draw its panels too narrow
    if (scene.axial && !part_end(scene, W, s)) {
        const std::optional<bool> in_rows = rows_hold_values(scene, W, s);
        if (in_rows ? *in_rows : room * panel * 3.0 / span >= wide) return 1;
        rows_narrow = in_rows.has_value();
    }
    if (one_row) {
        // The whole where it draws its panels 30 px wide at least (its
        // joint letters and load labels find room); else parts of one
        // row whose panels are drawn 60 px wide.
        if (room * panel / span >= 30.0 * s) return 1;
        const double part = room * panel / (60.0 * s);
        return static_cast<int>(std::clamp(std::ceil(span / part), 2.0, 1e4));
    }
    if (rows_narrow) {
        // Parts, then, each in as many rows, up to three, as the 630 px a
        // page holds of them (beside the figure's margins, 150 px between
        // two rows) hold with its panels that wide: a deep truss's in two
        // rows or one (a K-truss of 18 panels of 2.07 m, 5.95 m deep, 215
        // px deep so drawn: two rows of 2 · 215 + 150 = 580 px, where three
        // take 945).
        double y0 = 1e300, y1 = -1e300;
        for (const SceneNode& n : scene.nodes) y0 = std::min(y0, n.y), y1 = std::max(y1, n.y);
        const double depth = (y1 - y0) * wide / panel;
        int rows = 3;
        while (rows > 1 && rows * depth + 150.0 * s * (rows - 1) > 630.0 * s) --rows;
        return static_cast<int>(std::clamp(std::ceil(span / (rows * row)), 2.0, 1e4));
    }
    return static_cast<int>(std::clamp(std::ceil(span / (3.0 * row)), 1.0, 1e4));
}

std::string part_note(const Scene& scene) {
    if (scene.members_not_drawn <= 0) return {};
    const auto [k, n] = scene.part_of.value_or(std::pair{0, 1});
    // (The first or last part is an end of the truss where it reaches the
    // whole's end: a section's kept portion may stop at the cut.)
    double x0 = 1e300, x1 = -1e300;
    for (const auto& [a, b, N] : scene.whole_truss) x0 = std::min({x0, a.x, b.x}), x1 = std::max({x1, a.x, b.x});
    const double eps = 1e-9 * std::max(1.0, x1 - x0);
    const bool left = scene.whole_truss.empty() || scene.part_x0 <= x0 + eps;
    const bool right = scene.whole_truss.empty() || scene.part_x1 >= x1 - eps;
    return (k == 0 && left ? std::string("The left end of the truss: ")
            : k == n - 1 && right
                ? std::string("The right end of the truss: ")
                : "Part " + core::num::integer(k + 1) + " of " + core::num::integer(n) + " of the truss: ") +
           core::num::integer(static_cast<std::int64_t>(scene.members_in_all) - scene.members_not_drawn) +
           " of its " + core::num::integer(static_cast<std::int64_t>(scene.members_in_all)) + " members, boxed below.";
}

}  // namespace ui_tk::figure_render::detail
