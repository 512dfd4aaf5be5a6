// The view: where the scene's joints, members and marks fall on the
// figure, and the margins its reactions and labels take.
#include "ui_tk/figure_render.hpp"
#include "ui_tk/figure_pass.hpp"
#include "ui_tk/figure_reactions_parts.hpp"

#include "core/errors.hpp"
#include "core/numtext.hpp"
#include "platform/gfx/resample.hpp"
#include "solution/numbers.hpp"
#include "solution/scene_keys.hpp"
#include "ui_tk/fonts.hpp"
#include "ui_tk/paged_layout.hpp"
#include "utils/preferences.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <mutex>
#include <numbers>
#include <tuple>

namespace ui_tk::figure_render {

namespace k = solution::scene_keys;
using core::Value;

using namespace pass;

// ---------------------------------------------------------------------------
// View

namespace {

// The members' ends in a grid of square cells, so that the first member a
// ray meets is found among the cells the ray crosses, nearest first,
// rather than among all of them.  Each member is filed in every cell its
// box, grown by a hair, touches.
class MemberGrid {
public:
    using Ends = std::vector<std::optional<std::pair<Pt, Pt>>>;
    explicit MemberGrid(const Ends& ends) : seen_(ends.size(), 0) {
        double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
        std::size_t count = 0;
        for (const auto& e : ends) {
            if (!e) continue;
            for (const Pt q : {e->first, e->second}) {
                if (!std::isfinite(q.x) || !std::isfinite(q.y)) return;
                x0 = std::min(x0, q.x), y0 = std::min(y0, q.y), x1 = std::max(x1, q.x), y1 = std::max(y1, q.y);
            }
            ++count;
        }
        const double extent = std::max(x1 - x0, y1 - y0);
        // A few members are tested all at once.
        if (count < 64 || !(extent > 0.0)) return;
        const int n = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(count))));
        cell_ = extent / n;
        margin_ = 1e-6 * extent;
        x0_ = x0 - 2.0 * margin_, y0_ = y0 - 2.0 * margin_;
        nx_ = static_cast<int>((x1 + 2.0 * margin_ - x0_) / cell_) + 1;
        ny_ = static_cast<int>((y1 + 2.0 * margin_ - y0_) / cell_) + 1;
        cells_.resize(static_cast<std::size_t>(nx_) * static_cast<std::size_t>(ny_));
        for (std::size_t k = 0; k < ends.size(); ++k) {
            if (!ends[k]) continue;
            const auto& [a, b] = *ends[k];
            const int cx0 = column(std::min(a.x, b.x) - margin_), cx1 = column(std::max(a.x, b.x) + margin_);
            const int cy0 = row(std::min(a.y, b.y) - margin_), cy1 = row(std::max(a.y, b.y) + margin_);
            for (int cx = cx0; cx <= cx1; ++cx)
                for (int cy = cy0; cy <= cy1; ++cy) cells_[index(cx, cy)].push_back(k);
        }
        usable_ = true;
    }

    // Calls `test(k)` for every member k the ray from M along r may meet
    // nearer than `best()` (in the units of r's length), cell by cell along
    // the ray, until the cells left all lie further than `best()`; false
    // where the grid cannot be used (then every member is to be tested).
    template <class Test, class Best>
    bool along(Pt M, Pt r, Test&& test, Best&& best) {
        const double L = std::hypot(r.x, r.y);
        if (!usable_ || !std::isfinite(M.x) || !std::isfinite(M.y) || !std::isfinite(L) || !(L > 0.0)) return false;
        if (++query_ == 0) {
            std::fill(seen_.begin(), seen_.end(), 0);
            query_ = 1;
        }
        int cx = std::clamp(column(M.x), 0, nx_ - 1), cy = std::clamp(row(M.y), 0, ny_ - 1);
        const int sx = r.x > 0.0 ? 1 : r.x < 0.0 ? -1 : 0, sy = r.y > 0.0 ? 1 : r.y < 0.0 ? -1 : 0;
        const double inf = std::numeric_limits<double>::infinity();
        double tx = sx == 0 ? inf : (x0_ + (cx + (sx > 0 ? 1 : 0)) * cell_ - M.x) / r.x;
        double ty = sy == 0 ? inf : (y0_ + (cy + (sy > 0 ? 1 : 0)) * cell_ - M.y) / r.y;
        const double dx = sx == 0 ? inf : cell_ / std::fabs(r.x), dy = sy == 0 ? inf : cell_ / std::fabs(r.y);
        for (;;) {
            for (const std::size_t k : cells_[index(cx, cy)])
                if (seen_[k] != query_) {
                    seen_[k] = query_;
                    test(k);
                }
            // Every cell further on starts where the ray leaves this one.
            const double leave = std::min(tx, ty) * L;
            if (best() < leave - 1e-9 * std::fabs(leave) - 4.0 * margin_) return true;
            if (tx < ty) {
                cx += sx;
                tx += dx;
            } else {
                cy += sy;
                ty += dy;
            }
            if (cx < 0 || cy < 0 || cx >= nx_ || cy >= ny_) return true;
        }
    }

private:
    int column(double x) const { return std::clamp(static_cast<int>(std::floor((x - x0_) / cell_)), 0, nx_ - 1); }
    int row(double y) const { return std::clamp(static_cast<int>(std::floor((y - y0_) / cell_)), 0, ny_ - 1); }
    std::size_t index(int cx, int cy) const {
        return static_cast<std::size_t>(cy) * static_cast<std::size_t>(nx_) + static_cast<std::size_t>(cx);
    }

    bool usable_ = false;
    double x0_ = 0.0, y0_ = 0.0, cell_ = 1.0, margin_ = 0.0;
    int nx_ = 0, ny_ = 0;
    std::vector<std::vector<std::size_t>> cells_;
    std::vector<std::uint32_t> seen_;
    std::uint32_t query_ = 0;
};

}  // namespace

bool drawn_flat(double across, double high) {
    const double w = std::max(across, 1e-09), h = std::max(high, 1e-09);
    const double size = std::max(w, h);
    return w >= 0.02 * size && h < 0.02 * size;
}

View::View(const Scene& scene, int width_, int height_, double s_) : s(s_), width(width_), height(height_) {
    std::vector<Pt> pts;
    for (const SceneNode& n : scene.nodes) pts.push_back({n.x, n.y});
    for (const auto& [a, b] : scene.surroundings) pts.insert(pts.end(), {a, b});
    if (scene.deformed) {
        for (const auto& curve : scene.deformed->curves) pts.insert(pts.end(), curve.begin(), curve.end());
        pts.insert(pts.end(), scene.deformed->extent.begin(), scene.deformed->extent.end());
    }
    if (pts.empty()) pts = {{0.0, 0.0}, {1.0, 1.0}};
    x0 = x1 = pts[0].x;
    y0 = y1 = pts[0].y;
    for (const Pt& q : pts) {
        x0 = std::min(x0, q.x);
        x1 = std::max(x1, q.x);
        y0 = std::min(y0, q.y);
        y1 = std::max(y1, q.y);
    }
    double w = std::max(x1 - x0, 1e-09);
    // (A part of a figure drawn in parts is scaled as its widest part, and
    // placed as its own extent is: the parts share one length scale.)
    const double fit_w = std::isfinite(scene.view_width) ? std::max(w, scene.view_width) : w;
    double h = std::max(y1 - y0, 1e-09);
    const double size = std::max(w, h);
    // A flat structure (a beam) is given a band of height to be fitted by;
    // where the figure is too low for that band, the structure's own line.
    const double flat_y0 = y0, flat_y1 = y1;
    bool flat = false;
    const bool beam = drawn_flat(w, h);
    // A beam drawn whole (not a section's part, a diagram's axis or a
    // deflected shape, whose ends hold their own marks).
    const bool whole_beam =
        beam && scene.cuts.empty() && scene.truss_side.empty() && !scene.diagram && !scene.deformed;
    // A beam's cut drawn as a sketch has beyond its ends what a whole
    // beam has there (the cut's marks stand within it): where its spans'
    // order leaves the cut's stretches too little room at the usual
    // margins, it is drawn within a whole beam's narrower ones.
    const bool narrow_sides = whole_beam || (beam && !scene.sketch.empty() && scene.sketch_narrow);
    if (w < 0.02 * size) {
        x0 -= 0.1 * size;
        x1 += 0.1 * size;
        w = x1 - x0;
    } else if (beam) {
        // (A beam drawn whole with its loads or reactions, within narrower
        // margins (see below), a band a twelfth of its length: as tall on
        // the figure as a tenth is within the usual ones; a sketch, whose
        // drawn length is not the beam's, a twentieth, so that a low
        // figure still gives its stretches their width.)
        const double half = whole_beam ? 0.04 : narrow_sides ? 0.025 : 0.05;
        y0 -= half * size;
        y1 += half * size;
        h = y1 - y0;
        flat = true;
    }
    const double band_y0 = y0, band_y1 = y1, band_h = h;
    const double pad = 70.0 * s;
    // The top margin: the usual one, or deeper where an arrow stood over
    // its joint would reach into a figure's title (see below).
    double pad_top = pad;
    // A structure that spans a height (a truss) drawn whole under upright
    // forces at its joints alone, its end joints on pins or rollers under
    // them, has beyond its end joints only what a whole beam has there
    // (its supports, their vertical arrows, its letters, the chain's end
    // ticks, a load's label), and a level reaction's value, for which its
    // margin widens (see below).
    const bool upright_ends = [&] {
        if (whole_beam || flat || w < 0.02 * size || scene.loads.empty() || !scene.cuts.empty() || scene.diagram ||
            scene.deformed || scene.axial || scene.joint)
            return false;
        for (const SceneLoad& ld : scene.loads)
            if (ld.type == k::TYPE_MOMENT || ld.member || !ld.node || !ld.dy ||
                std::fabs(ld.dx.value_or(0.0)) > 1e-9 * std::fabs(*ld.dy))
                return false;
        double left = 1e300, right = -1e300;
        for (const SceneNode& n : scene.nodes) left = std::min(left, n.x), right = std::max(right, n.x);
        for (const SceneSupport& sup : scene.supports) {
            const auto q = std::find_if(scene.nodes.begin(), scene.nodes.end(),
                                        [&](const SceneNode& n) { return n.key == sup.node; });
            if (q == scene.nodes.end() || (q->x != left && q->x != right)) continue;
            if ((sup.kind != "pin" && sup.kind != "roller") ||
                std::fabs(std::sin(sup.angle_deg * std::numbers::pi / 180.0)) <= 0.9)
                return false;
        }
        return true;
    }();
    // The side margins hold what is drawn beyond the end joints: a
    // frame's or a truss's sideways loads, arrows and values; a whole beam
    // (all its joints at one level) has at its ends only its supports,
    // their vertical arrows, the chain's end ticks and a load's label, and
    // its reactions' values widen their own side (see below), so that the
    // beam spans as much of the figure as its end marks leave.
    const double padx = (narrow_sides || upright_ends ? 60.0 : 105.0) * s;
    // A row of horizontal dimensions lies below the structure, and below
    // its vertical reaction arrows where it has some (see dimensions()):
    // the bottom keeps room for the row's line and its end ticks, or for
    // the arrows (70 px below their joint) and a margin.
    bool vertical_reactions = false, x_dimensions = false;
    for (const SceneReaction& r : scene.reactions)
        if (r.type && *r.type == k::TYPE_FORCE && std::fabs(r.dy.value_or(0.0)) > 0.5) vertical_reactions = true;
    for (const SceneDimension& dim : scene.dimensions)
        if (dim.axis == "x") x_dimensions = true;
    for (const SceneNode& n : scene.nodes) node[n.key] = Pt{n.x, n.y};
    for (std::size_t k = 0; k < scene.members.size(); ++k) {
        joint_members[scene.members[k].i].push_back(k);
        if (scene.members[k].j != scene.members[k].i) joint_members[scene.members[k].j].push_back(k);
    }
    // Forces hanging from the lowest joints (a truss loaded at its bottom
    // chord) take the room below the structure as vertical reactions do.
    for (const SceneLoad& ld : scene.loads) {
        if (!ld.node || !ld.dy || *ld.dy > -0.5) continue;
        const auto it = node.find(*ld.node);
        if (it != node.end() && it->second.y <= y0 + 0.05 * size + 1e-9 &&
            detail::joint_arrow(scene, node, ld, joint_members) == detail::JointArrow::pull)
            hanging_below = true;
    }
    const bool marks_below = vertical_reactions || hanging_below;
    double pad_bottom = x_dimensions         ? std::max(pad, ((marks_below ? 86.0 : 52.0) + 10.0) * s)
                              : marks_below ? std::max(pad, 80.0 * s)
                                                   : pad;
    // A member-force figure keeps its foot for the notes of the values it
    // leaves out, below the reaction arrows.
    if (scene.axial && scene.axial_labels && marks_below && !x_dimensions) pad_bottom += 26.0 * s;
    // A truss's left end keeps the room of the rule's note and a line
    // naming the whole's largest values it does not show, above that.
    if (scene.axial && scene.axial_labels && scene.members_not_drawn > 0 && !scene.part_of) pad_bottom += 28.0 * s;
    // How far the lowest of those marks lies below the structure: the end
    // ticks of the row of dimensions, or the arrows.
    double below = x_dimensions ? ((marks_below ? 86.0 : 52.0) + 7.0) * s : pad_bottom - 10.0 * s;
    for (std::size_t k = 0; k < scene.members.size(); ++k) member.try_emplace(scene.members[k].key, k);
    int layers = 0;
    for (const SceneLoad& ld : scene.loads) layers = std::max(layers, ld.stack);
    // The side margins: the usual ones, or wider where the column of
    // vertical dimensions or a level reaction's value needs more (see
    // below).
    double pad_left = padx, pad_right = padx;
    const auto wide_sides = [&] { return pad_left > padx || pad_right > padx; };
    // The room a structure that is not flat wants beside it for a level
    // reaction's value: it is moved over for it, by as much as the other
    // side can spare down to 30 px short of its usual margin, at its own
    // scale (a smaller one would crowd its loads' values).
    double want_left = 0.0, want_right = 0.0, beside_left = 0.0, beside_right = 0.0;
    // (The room the column of vertical dimensions and its labels take left
    // of the structure, once measured: no move gives it up.)
    double column_room = 0.0;
    const auto nudge = [&] {
        const double want_l = std::max({want_left, beside_left, column_room});
        const double want_r = std::max(want_right, beside_right);
        // (A margin widened for its own marks gives up nothing.)
        const auto least = [&](double want, double pad_side) {
            return std::max(want, pad_side > padx ? pad_side : padx - 30.0 * s);
        };
        const double left_edge = ox + x0 * scale, right_room = width - (ox + x1 * scale);
        if (left_edge < want_l)
            ox += std::clamp(want_l - left_edge, 0.0, std::max(0.0, right_room - least(want_r, pad_right)));
        const double left_room = ox + x0 * scale, right_edge = ox + x1 * scale;
        if (width - right_edge < want_r)
            ox -= std::clamp(want_r - (width - right_edge), 0.0,
                             std::max(0.0, left_room - least(want_l, pad_left)));
    };
    const auto place_x = [&] {
        ox = (width - w * scale) / 2.0 - x0 * scale;
        if (pad_right > padx && ox + x1 * scale > width - pad_right) ox = width - pad_right - x1 * scale;
        if (pad_left > padx && ox + x0 * scale < pad_left) ox = pad_left - x0 * scale;
    };
    const auto fit_view = [&](int lanes) {
        y0 = band_y0;
        y1 = band_y1;
        h = band_h;
        double top_extra = lanes * 62.0 * s;
        double room_y = height - pad_top - pad_bottom - top_extra;
        stack_k = 1.0;
        if (room_y < 0.35 * height) {
            room_y = 0.35 * height;
            const double wanted = top_extra;
            top_extra = std::max(0.0, height - pad_top - pad_bottom - room_y);
            stack_k = wanted != 0.0 ? std::max(0.35, top_extra / wanted) : 1.0;
        }
        scale = std::max(1e-06, std::min((width - 2.0 * padx) / fit_w, room_y / h));
        ox = (width - w * scale) / 2.0 - x0 * scale;
        if (wide_sides()) {
            scale = std::max(1e-06, std::min((width - pad_right - pad_left) / fit_w, room_y / h));
            place_x();
        }
        oy = (height + top_extra + pad_top - pad_bottom + h * scale) / 2.0 + y0 * scale;
        nudge();
        // A figure too low for the marks below the structure (its reaction
        // arrows, their labels and the row of dimensions) gives the
        // structure less height: a flat one only its line, another a
        // smaller scale, so that nothing below it runs off the figure.
        if (oy - y0 * scale + below <= height) return;
        if (flat) {
            y0 = flat_y0;
            y1 = flat_y1;
            h = std::max(y1 - y0, 0.0);
        }
        room_y = std::max(0.0, height - pad_top - pad_bottom - top_extra);
        scale = (width - 2.0 * padx - std::max(0.0, pad_left - padx) - std::max(0.0, pad_right - padx)) / fit_w;
        if (h > 1e-09) scale = std::min(scale, room_y / h);
        scale = std::max(1e-06, scale);
        ox = (width - w * scale) / 2.0 - x0 * scale;
        if (wide_sides()) place_x();
        const double bottom = std::min((height + top_extra + pad_top - pad_bottom + h * scale) / 2.0, height - pad_bottom);
        oy = bottom + y0 * scale;
        nudge();
    };
    // The column of vertical dimensions (the storeys of a frame) stands
    // left of the structure: its line 52 px out, past the arrows of the
    // sideways loads at the left joints, its labels right-aligned 8 px
    // short of the line.  Where the widest label as grouped at this scale
    // ("k × 3.50 m") does not fit the usual margin, the margin grows to
    // hold it and the structure is drawn smaller; a smaller scale may group
    // the storeys in longer runs, with a longer label, so again until the
    // margin holds the widest.
    bool vertical_dimensions = false;
    for (const SceneDimension& dim : scene.dimensions)
        if (dim.axis == "y") vertical_dimensions = true;
    // A level reaction at the leftmost or rightmost joint (the end of a
    // beam, a truss's bearing, a frame's outer foot) has its value beside
    // its arrow, beyond the joint: the margin on that side holds it at its
    // usual size, inside the figure's edge by the room the value keeps
    // there (a beam's or a truss's margin widens; another structure is
    // moved over, see nudge).
    {
        double left = 1e300, right = -1e300;
        for (const SceneNode& n : scene.nodes) left = std::min(left, n.x), right = std::max(right, n.x);
        std::vector<double> xs;
        for (const SceneNode& n : scene.nodes) xs.push_back(n.x);
        std::sort(xs.begin(), xs.end());
        double closest = 1e300;
        for (std::size_t q = 1; q < xs.size(); ++q)
            if (xs[q] - xs[q - 1] > 1e-9 * w) closest = std::min(closest, xs[q] - xs[q - 1]);
        const bool crowded_panels = closest < 1e299 && closest * (width - 2.0 * padx) / w < 48.0 * s;
        const FontMeasurer fonts;
        for (const SceneReaction& r : scene.reactions) {
            const auto it = node.find(r.node);
            // A vertical reaction at the rightmost joint has its value
            // beside its shaft on the right, 8 px off it (3 px more for the
            // text's box), 10 px inside the figure's edge: the structure is
            // moved over for it as far as the other side can spare (else
            // the value stands on the shaft's other side).
            if (r.label && r.type && *r.type == k::TYPE_FORCE && it != node.end() && it->second.x >= right &&
                std::fabs(r.dx.value_or(0.0)) <= 0.5 && std::fabs(r.dy.value_or(0.0)) > 0.5)
                beside_right = std::max(
                    beside_right, fonts.metrics({std::trunc(12.0 * s), "serif", "bold"}, *r.label).advance +
                                    (8.0 + 3.0 + 10.0) * s);
            // A moment reaction at the leftmost or rightmost joint has its
            // value beside its ring on the outer side (a ring of 20 px,
            // 6 px off it, 3 px for the text's box), 10 px inside the
            // figure's edge: the structure is moved over for it.
            if (r.label && r.type && *r.type == k::TYPE_MOMENT && it != node.end()) {
                const double beside = fonts.metrics({std::trunc(12.0 * s), "serif", "bold"}, *r.label).advance +
                                      (20.0 + 6.0 + 3.0 + 10.0) * s;
                if (it->second.x <= left) beside_left = std::max(beside_left, beside);
                if (it->second.x >= right) beside_right = std::max(beside_right, beside);
            }
            if (!r.label || !r.type || *r.type != k::TYPE_FORCE || it == node.end() ||
                std::fabs(r.dy.value_or(0.0)) > 0.5 || std::fabs(r.dx.value_or(0.0)) <= 0.5)
                continue;
            const double advance = fonts.metrics({std::trunc(12.0 * s), "serif", "bold"}, *r.label).advance;
            // A member leaving the joint within 45 degrees of the level (a
            // truss's chord, not a frame's column).
            bool along_level = false;
            if (const auto jm = joint_members.find(r.node); jm != joint_members.end())
                for (std::size_t q : jm->second) {
                    const SceneMember& m = scene.members[q];
                    const auto o = node.find(m.i == r.node ? m.j : m.i);
                    if (o != node.end() && std::fabs(o->second.y - it->second.y) < std::fabs(o->second.x - it->second.x))
                        along_level = true;
                }
            // The margin holds the value clear of the joint's letter over
            // the joint and of its vertical arrow's head (its places over
            // and close under its arrow are taken): beside the outer half
            // of its arrow (42 px of arrow from 3 px off the joint, 6 px
            // on), 10 px inside the figure's edge.  At a truss's bearing,
            // whose support's base takes the room under its arrow, beyond
            // the arrow's outer end; but a member-force figure whose
            // joints stand closer than 48 px across at the usual margins,
            // every pixel of its scale going to its members' values, and a
            // section's figure, whose loads' values share the room of the
            // whole truss round the cut, keep those margins.  (There, and
            // at a frame's foot, its column alone rising from it, the
            // structure is moved over instead, see nudge.)
            const bool section = !scene.cuts.empty() || !scene.truss_side.empty();
            if (flat || (along_level && !section && !(scene.axial && crowded_panels))) {
                const double beyond = (!flat ? 3.0 + 42.0 + 6.0 + 10.0 : 3.0 + 21.0 + 6.0 + 10.0) * s;
                if (it->second.x <= left) pad_left = std::max(pad_left, advance + beyond);
                if (it->second.x >= right) pad_right = std::max(pad_right, advance + beyond);
                continue;
            }
            // Beside a fixed support's moment arc, whose places under and
            // over the arrow the arc takes, beyond the arrow's outer end
            // (3 px off the joint, 42 px of arrow, 6 px on, and 3 px for
            // the text's box over its advance), 10 px inside the figure's
            // edge; else under or over its arrow.
            const bool ringed = std::any_of(scene.reactions.begin(), scene.reactions.end(), [&](const SceneReaction& o) {
                return o.node == r.node && o.type && *o.type == k::TYPE_MOMENT;
            });
            const double wanted =
                advance + (ringed ? 3.0 + 42.0 + 6.0 + 3.0 + 10.0 : 28.0) * s;
            if (it->second.x <= left) want_left = std::max(want_left, wanted);
            if (it->second.x >= right) want_right = std::max(want_right, wanted);
        }
        // A beam's narrower margins widen to hold the values beside its
        // end joints' arrows and rings, rather than it being moved over.
        // (A truss's keep their width: the value beside the shaft at its
        // right bearing stands on the shaft's inner side, under the truss,
        // where the structure cannot be moved over for it, as the value at
        // its left bearing does.)
        // A couple at an end joint, or on a member ending there, keeps the
        // usual margin on that side for its arc and its value.
        if (narrow_sides) {
            pad_left = std::max(pad_left, beside_left), pad_right = std::max(pad_right, beside_right);
            const auto at_end = [&](const std::string& key, double end) {
                const auto q = node.find(key);
                return q != node.end() && q->second.x == end;
            };
            // So does an end's support drawn other than as a pin or a
            // roller under the joint (a fixed support's wall, a slide or a
            // roller turned sideways reach out beside it).
            for (const SceneSupport& sup : scene.supports) {
                const bool under = (sup.kind == "pin" || sup.kind == "roller") &&
                                   std::fabs(std::sin(sup.angle_deg * std::numbers::pi / 180.0)) > 0.9;
                if (under) continue;
                if (at_end(sup.node, left)) pad_left = std::max(pad_left, 105.0 * s);
                if (at_end(sup.node, right)) pad_right = std::max(pad_right, 105.0 * s);
            }
            for (const SceneLoad& ld : scene.loads) {
                if (ld.type != k::TYPE_MOMENT) continue;
                for (const double end : {left, right}) {
                    bool there = ld.node && at_end(*ld.node, end);
                    if (const auto mk = ld.member ? member.find(*ld.member) : member.end(); mk != member.end()) {
                        const SceneMember& on = scene.members[mk->second];
                        // (On a sketch, whose stretches are drawn to hold
                        // their marks, only where it stands at the end.)
                        const auto qi = node.find(on.i), qj = node.find(on.j);
                        const bool exact = !whole_beam && ld.a && qi != node.end() && qj != node.end();
                        if (exact) {
                            const double along = std::hypot(qj->second.x - qi->second.x, qj->second.y - qi->second.y);
                            const double at = qi->second.x + (qj->second.x - qi->second.x) * *ld.a / std::max(along, 1e-300);
                            there = there || std::fabs(at - end) <= 1e-9 * w;
                        } else {
                            there = there || at_end(on.i, end) || at_end(on.j, end);
                        }
                    }
                    if (there && end == left) pad_left = std::max(pad_left, 105.0 * s);
                    if (there && end == right) pad_right = std::max(pad_right, 105.0 * s);
                }
            }
            // A sketch's margin widens too on a side where a force leans out
            // beyond the end (a force at a slope from that side, its arrow
            // of 44 px reaching past the end at the narrower margins'
            // scale), by as far as the arrow reaches out.
            if (!whole_beam) {
                const double most = (width - 2.0 * padx) / fit_w;
                for (const SceneLoad& ld : scene.loads) {
                    if (ld.type != k::TYPE_POINT || !ld.dx || !ld.dy || std::fabs(*ld.dx) <= 1e-9 * std::fabs(*ld.dy))
                        continue;
                    std::optional<double> at;
                    if (ld.node) {
                        if (const auto q = node.find(*ld.node); q != node.end()) at = q->second.x;
                    } else if (const auto mk = ld.member ? member.find(*ld.member) : member.end();
                               mk != member.end() && ld.a) {
                        const SceneMember& on = scene.members[mk->second];
                        const auto qi = node.find(on.i), qj = node.find(on.j);
                        if (qi != node.end() && qj != node.end()) {
                            const double along = std::hypot(qj->second.x - qi->second.x, qj->second.y - qi->second.y);
                            at = qi->second.x + (qj->second.x - qi->second.x) * *ld.a / std::max(along, 1e-300);
                        }
                    }
                    if (!at) continue;
                    const double out = 44.0 * s * std::fabs(*ld.dx) / std::hypot(*ld.dx, *ld.dy);
                    if (*ld.dx > 0.0 && (*at - left) * most < out) pad_left = std::max(pad_left, padx + out);
                    if (*ld.dx < 0.0 && (right - *at) * most < out) pad_right = std::max(pad_right, padx + out);
                }
            }
        }
    }
    const auto fit = [&](int lanes) {
        fit_view(lanes);
        // Where moving the structure over leaves a level reaction's value
        // too little room (the other side wants its own), the margins
        // grow to hold both and the structure is drawn smaller.
        if (ox + x0 * scale < want_left - 0.5 || width - (ox + x1 * scale) < want_right - 0.5) {
            pad_left = std::max(pad_left, want_left);
            pad_right = std::max(pad_right, want_right);
            fit_view(lanes);
        }
        if (!vertical_dimensions) return;
        const FontMeasurer fonts;
        const FontSpec font{11.0 * s, "serif", "regular"};
        for (int round = 0; round < 4; ++round) {
            double widest = 0.0;
            for (const SceneDimension& dim : detail::dimension_groups(scene, *this, s, fonts, {}, true))
                if (dim.axis == "y") widest = std::max(widest, fonts.metrics(font, dim.label).advance);
            const double wanted = 60.0 * s + widest + 6.0 * s;
            // (The structure as placed, moved over for a level reaction's
            // value on the other side, may stand nearer the edge than its
            // margin.)
            if (wanted <= ox + x0 * scale + 0.5) return;
            column_room = std::max(column_room, wanted);
            pad_left = std::max(pad_left, wanted);
            fit_view(lanes);
        }
    };
    fit(layers);
    // The room of each loaded member along its load's line (the scale
    // does not change which member is met, only how far it is).
    std::unordered_map<std::string, double> reach;  // engineering units
    // Each member's ends, once (absent for a member of an unknown joint).
    std::vector<std::optional<std::pair<Pt, Pt>>> ends;
    const auto member_ends = [&]() -> const std::vector<std::optional<std::pair<Pt, Pt>>>& {
        if (ends.empty())
            for (const SceneMember& o : scene.members) {
                const auto oi = node.find(o.i), oj = node.find(o.j);
                ends.push_back(oi == node.end() || oj == node.end()
                                   ? std::nullopt
                                   : std::optional<std::pair<Pt, Pt>>({oi->second, oj->second}));
            }
        return ends;
    };
    std::optional<MemberGrid> grid;  // made with the ends, when first needed
    for (const SceneLoad& ld : scene.loads) {
        if (!ld.member || ld.type == k::TYPE_MOMENT || !ld.dx || !ld.dy || reach.count(*ld.member) != 0) continue;
        const auto mk = member.find(*ld.member);
        if (mk == member.end()) continue;
        const auto& own = member_ends()[mk->second];
        if (!own) continue;
        const Pt M{(own->first.x + own->second.x) / 2.0, (own->first.y + own->second.y) / 2.0};
        const Pt r{-*ld.dx, -*ld.dy};  // towards the arrows' tails
        double best = 1e300;
        const auto meet = [&](std::size_t ok) {
            if (ok == mk->second || !ends[ok]) return;
            const Pt p = ends[ok]->first, e{ends[ok]->second.x - p.x, ends[ok]->second.y - p.y};
            const double den = r.x * e.y - r.y * e.x;
            if (std::fabs(den) < 1e-12) return;
            const double t = ((p.x - M.x) * e.y - (p.y - M.y) * e.x) / den;
            const double u = ((p.x - M.x) * r.y - (p.y - M.y) * r.x) / den;
            if (t > 1e-9 && u >= 0.0 && u <= 1.0) best = std::min(best, t * std::hypot(r.x, r.y));
        };
        if (!grid) grid.emplace(ends);
        if (!grid->along(M, r, meet, [&best] { return best; }))
            for (std::size_t ok = 0; ok < ends.size(); ++ok) meet(ok);
        reach[*ld.member] = best;
    }
    // A load with its lanes and label (62 px each) needs that room.
    for (const SceneLoad& ld : scene.loads) {
        if (!ld.member) continue;
        const auto it = reach.find(*ld.member);
        if (it != reach.end() && it->second * scale < (ld.stack + 1) * 62.0 * s * stack_k) loads_on_members = true;
    }
    if (loads_on_members) {
        // The row of dimensions keeps room for its labels below its line,
        // where the reaction labels above it leave none.
        if (x_dimensions && marks_below) pad_bottom += 20.0 * s;
        fit(0);
    }
    // A row of lengths whose short ones have their labels a line or two
    // lower, under its line (every length of the row is given on its own:
    // see dimension_groups), keeps those lines' room below it: the
    // structure is drawn that much higher (a little smaller where the
    // figure is low), rather than the labels go over each other.
    if (x_dimensions) {
        const FontMeasurer fonts;
        int lowered = 0;
        for (const SceneDimension& dim : detail::dimension_groups(scene, *this, s, fonts, {}, true))
            if (dim.axis == "x") lowered = std::max(lowered, dim.lowered);
        // (Where both lines under it are taken, a third: a run of short
        // lengths whose labels find those lines full has one more to go to.)
        const int lines = lowered >= 2 ? lowered + 1 : lowered;
        const double row = (marks_below ? 86.0 : 52.0) * s, wanted = row + (10.0 + 16.0 * lines) * s;
        if (lowered > 0 && pad_bottom < wanted) {
            chain_rows_room = wanted - pad_bottom;
            pad_bottom = wanted;
            below = wanted - 3.0 * s;
            fit(loads_on_members ? 0 : layers);
        }
    }
    // A figure's title (a diagram's quantity, a member-force figure's
    // unit) or a part's note stands in the top margin, centred 12 px down,
    // its band 24 px deep.  Where a vertical reaction's arrow stood over its
    // joint (the upper of two pins on a wall) would reach into that band,
    // the top margin deepens to hold the arrow, and its value beside it,
    // 6 px below the band: the title keeps its corner, over the arrowhead.
    if (scene.diagram || (scene.axial && scene.axial_labels && scene.axial_unit) ||
        !detail::part_note(scene).empty())
        for (int round = 0; round < 3; ++round) {
            const double short_by = (24.0 + 6.0) * s - pass::highest_stood_arrow(scene, *this, s);
            if (!(short_by > 0.5)) break;
            pad_top += short_by;
            fit(loads_on_members ? 0 : layers);
        }
    // A beam's vertical reactions, left to right, whose values find no room
    // beside their arrows and would meet in one row below the arrows'
    // tails even at the smallest size want a second row, kept below the
    // first where the figure is too low for it.
    beam_reactions = flat && vertical_reactions && !x_dimensions && !loads_on_members;
    if (beam_reactions) {
        struct Arrow {
            double x, narrow, wide;  // its shaft, its value's width at 9 and 12 px
        };
        std::vector<Arrow> arrows;
        double lowest = -1e300;
        const auto small = ui_tk::fonts::font(9.0 * s, "serif", "bold");
        const auto usual = ui_tk::fonts::font(12.0 * s, "serif", "bold");
        for (const SceneReaction& r : scene.reactions) {
            const auto it = node.find(r.node);
            if (it == node.end() || !r.type || *r.type != k::TYPE_FORCE || std::fabs(r.dy.value_or(0.0)) <= 0.5)
                continue;
            const std::string label = r.label.value_or("");
            arrows.push_back({p(it->second).x, small->advance(label), usual->advance(label)});
        }
        for (const auto& [key, q] : node) lowest = std::max(lowest, p(q).y);
        std::sort(arrows.begin(), arrows.end(), [](const Arrow& a, const Arrow& b) { return a.x < b.x; });
        // Beside the shaft: on the right at 9 px, short of the next shaft
        // and nearer its own, else on the left at 12 px; within the figure
        // by the outer ones.
        std::optional<double> row_end;  // of the last value below the tails
        for (std::size_t k = 0; k < arrows.size() && !crowded_reactions; ++k) {
            const Arrow& a = arrows[k];
            const bool right = k + 1 < arrows.size() ? arrows[k + 1].x - a.x >= 16.0 * s + a.narrow
                                                     : width - a.x >= 8.0 * s + a.narrow;
            const bool left = k > 0 ? a.x - arrows[k - 1].x >= 15.0 * s + a.wide : a.x >= 8.0 * s + a.wide;
            if (right || left) continue;
            if (row_end && a.x - a.narrow / 2.0 < *row_end + 4.0 * s) crowded_reactions = true;
            row_end = a.x + a.narrow / 2.0;
        }
        // The second row of values ends 105 px below the lowest joint (70
        // to the tails, 5 to the first row, 14 a row and 2 between them,
        // the row's text 28 px below the tails), and keeps 10 px inside
        // the figure's foot.
        const auto short_of = [&] { return std::max(0.0, lowest + (105.0 + 10.0) * s - height); };
        if (crowded_reactions && short_of() > 0.0) {
            pad_bottom += 16.0 * s;
            fit_view(layers);
            lowest = -1e300;
            for (const auto& [key, q] : node) lowest = std::max(lowest, p(q).y);
            reaction_rows_short = short_of();
        } else if (!crowded_reactions) {
            // A value under its arrow's tail ends 89 px below its joint
            // (70 to the tail, 5 on, 14 for the text) and keeps 10 px
            // inside the figure's foot: a page's figure grows by what it
            // lacks.
            reaction_rows_short = std::max(0.0, lowest + (89.0 + 10.0) * s - height);
        }
    }
    for (const auto& [key, len] : reach)
        if (len < 1e299) room[key] = len * scale;
}

Pt View::at_node(const std::string& key) const {
    auto it = node.find(key);
    if (it == node.end()) throw core::KeyError("'" + key + "'");
    return it->second;
}

}  // namespace ui_tk::figure_render
