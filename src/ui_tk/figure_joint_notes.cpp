// Values that act at a joint (a cable's largest tension at its support),
// beside the joint, on a leader to it, or in the legend.
#include "ui_tk/figure_render.hpp"
#include "ui_tk/figure_pass.hpp"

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
using namespace detail;

namespace detail {

namespace {

// The gap between a box and a point (0 inside it).
double box_gap(const Box& b, Pt p) {
    return std::hypot(std::max({b.x0 - p.x, 0.0, p.x - b.x1}), std::max({b.y0 - p.y, 0.0, p.y - b.y1}));
}

double box_gap(const Box& a, const Box& b) {
    return std::hypot(std::max({a.x0 - b.x1, 0.0, b.x0 - a.x1}), std::max({a.y0 - b.y1, 0.0, b.y0 - a.y1}));
}

}  // namespace

// A value that acts at a joint (a cable's largest tension at its support),
// beside the joint: at the nearest free place round it, 3 to 30 px off,
// where it reads as that joint's, plainly nearer it than any other joint
// or any other joint's letter; else a little further off on a leader to
// the joint that crosses no member, label or mark; else in the legend,
// with the joint's name.  `letters`: the boxes of the joint letters drawn.
void joint_notes(RenderContext& ctx, Canvas& d, const Scene& scene, const View& view, double s,
                 const std::vector<Box>& letters) {
    if (ctx.collecting || scene.joint_notes.empty()) return;
    std::vector<std::pair<std::string, Pt>> joints;
    for (const auto& [key, at] : view.node) joints.emplace_back(key, view.p(at));
    // A letter is the letter of the joint nearest its middle.
    std::vector<std::pair<Box, std::string>> lettered;
    for (const Box& b : letters) {
        const Pt c{(b.x0 + b.x1) / 2.0, (b.y0 + b.y1) / 2.0};
        const std::pair<std::string, Pt>* near = nullptr;
        for (const auto& j : joints)
            if (near == nullptr || std::hypot(c.x - j.second.x, c.y - j.second.y) <
                                       std::hypot(c.x - near->second.x, c.y - near->second.y))
                near = &j;
        if (near != nullptr) lettered.emplace_back(b, near->first);
    }
    // (The margin a reaction's value keeps inside the figure.)
    const double W = d.width(), H = d.height(), edge = 4.0 * s;
    for (const auto& joint_note : scene.joint_notes) {
        const auto& node = joint_note.first;
        const auto& note = joint_note.second;
        const auto it = view.node.find(node);
        if (it == view.node.end()) continue;
        const Pt J = view.p(it->second);
        const FontSpec font{std::trunc(11.0 * s), "serif", "bold"};
        const Box at0 = d.text_box({0.0, 0.0}, "mm", note, font);
        const double hw = (at0.x1 - at0.x0) / 2.0, hh = (at0.y1 - at0.y0) / 2.0;
        const auto box_at = [&](Pt c) { return Box{c.x + at0.x0, c.y + at0.y0, c.x + at0.x1, c.y + at0.y1}; };
        // The middles of the boxes `g` px off the joint, in order: above
        // it, at its upper corners, beside it, below it, at its lower
        // corners; then slid along the sides of the joint, and with a
        // corner toward the joint every 15 degrees round it (on the page,
        // y down).
        const auto ring_round = [&](double g) {
            const auto corner = [&](double deg) {
                const Pt u{std::cos(deg * PI / 180.0), std::sin(deg * PI / 180.0)};
                return Pt{J.x + g * u.x + (u.x > 0.0 ? hw : -hw), J.y + g * u.y + (u.y > 0.0 ? hh : -hh)};
            };
            std::vector<Pt> out{{J.x, J.y - g - hh}, corner(-45.0),          corner(-135.0),
                                {J.x + g + hw, J.y}, {J.x - g - hw, J.y},    {J.x, J.y + g + hh},
                                corner(45.0),        corner(135.0)};
            for (double f : {0.5, -0.5, 0.9, -0.9}) {
                out.push_back({J.x + f * hw, J.y - g - hh});
                out.push_back({J.x + f * hw, J.y + g + hh});
            }
            for (double f : {0.5, -0.5}) {
                out.push_back({J.x + g + hw, J.y + f * hh});
                out.push_back({J.x - g - hw, J.y + f * hh});
            }
            for (int deg = -165; deg < 180; deg += 15)
                if (deg % 45 != 0) out.push_back(corner(deg));
            return out;
        };
        const auto inside = [&](const Box& b) {
            return b.x0 >= edge && b.y0 >= edge && b.x1 <= W - edge && b.y1 <= H - edge;
        };
        // A place whose box runs off the figure, moved back inside it.
        const auto within = [&](Pt c) {
            const Box b = box_at(c);
            c.x += b.x0 < edge ? edge - b.x0 : b.x1 > W - edge ? W - edge - b.x1 : 0.0;
            c.y += b.y0 < edge ? edge - b.y0 : b.y1 > H - edge ? H - edge - b.y1 : 0.0;
            return c;
        };
        // Whether a note at `b` reads as the joint's own: plainly nearer it
        // than any other joint, and nearer it than any other joint's letter
        // (its own letter may stand by it: "B  Tmax = ...").
        const auto own = [&](const Box& b) {
            const double mine = box_gap(b, J);
            for (const auto& [key, P] : joints)
                if (key != node && box_gap(b, P) <= mine + 6.0 * s) return false;
            for (const auto& [lb, key] : lettered)
                if (key != node && box_gap(b, lb) <= mine + 1.0 * s) return false;
            return true;
        };
        // (A cable's segments are drawn wide: the note keeps 3 px, times
        // s, off their middle lines.)
        const auto off_members = [&](const Box& b) {
            const Box near = grow(b, 3.0 * s, 3.0 * s);
            for (const auto& [p, q] : ctx.segments)
                if (draw::placement::seg_meets_box(p, q, near)) return false;
            return true;
        };
        // Nor on the line of a letter or a value (a segment's tension)
        // within 12 px (times s), where the two read as one.
        const auto apart_on_line = [&](const Box& b) {
            const auto apart = [&](const Box& o) {
                const double shared = std::min(b.y1, o.y1) - std::max(b.y0, o.y0);
                return !(shared > 0.5 * std::min(b.y1 - b.y0, o.y1 - o.y0) &&
                         std::max(b.x0 - o.x1, o.x0 - b.x1) < 12.0 * s);
            };
            return std::all_of(letters.begin(), letters.end(), apart) &&
                   std::all_of(ctx.placed.begin(), ctx.placed.end(), [&](const Box& o) {
                       return apart({o.x0 + 3.0, o.y0 + 2.0, o.x1 - 3.0, o.y1 - 2.0});
                   });
        };
        std::vector<Pt> beside;
        for (double g = 3.0; g <= 30.0; g += 3.0)
            for (const Pt& at : ring_round(g * s)) {
                const Pt c = within(at);
                if (const Box b = box_at(c); inside(b) && box_gap(b, J) <= 30.0 * s && own(b) && off_members(b) &&
                                                    apart_on_line(b))
                    beside.push_back(c);
            }
        // Nearest first (a place moved back inside the figure lies further
        // off than its ring), each ring in the order of the directions.
        const auto ring_of = [&](Pt c) { return std::ceil(box_gap(box_at(c), J) / (3.0 * s) - 1e-9); };
        std::stable_sort(beside.begin(), beside.end(), [&](Pt a, Pt b) { return ring_of(a) < ring_of(b); });
        // Those that keep well inside the figure (12 px, times s, off its
        // edges) before those pressed against an edge.
        std::stable_partition(beside.begin(), beside.end(), [&](Pt c) {
            const Box b = box_at(c);
            return std::min({b.x0, b.y0, W - b.x1, H - b.y1}) >= 12.0 * s;
        });
        if (!beside.empty()) {
            const Fit f = fit(ctx, d, beside, note, font, "mm", 2.0 * s, true, true, edge);
            if (f.free) {
                // (The values placed after it keep a gap of 2 px, times s.)
                ctx.placed.push_back(grow(f.box, 2.0 * s, 2.0 * s));
                took_text(ctx, f.box, note);
                d.text(f.point, "mm", note, font, ctx.palette.tension);
                continue;
            }
        }
        // On a leader: from just off the joint's dot to a point of the
        // box's side toward the joint (its nearest point first), across no
        // member, label or mark; the box off every other joint.
        const auto clear_of = [&](Pt from, Pt to) {
            for (const auto& [key, P] : joints)
                if (key != node && seg_distance(P, from, to) < 6.0 * s) return false;
            for (const auto& [p, q] : ctx.segments)
                if (draw::placement::segments_cross(from, to, p, q)) return false;
            for (const auto& [p, q] : ctx.marks)
                if (draw::placement::segments_cross(from, to, p, q)) return false;
            for (const Box& o : ctx.placed)
                if (draw::placement::seg_meets_box(from, to, grow(o, 1.0 * s, 1.0 * s))) return false;
            return true;
        };
        std::vector<std::pair<Pt, std::pair<Pt, Pt>>> led;
        for (double g = 36.0; g <= 120.0; g += 12.0)
            for (const Pt& c : ring_round(g * s)) {
                const Box b = box_at(c);
                if (!inside(b) || !apart_on_line(b) || std::any_of(joints.begin(), joints.end(), [&](const auto& j) {
                        return j.first != node && box_gap(b, j.second) < 12.0 * s;
                    }))
                    continue;
                const Pt nearest{std::clamp(J.x, b.x0, b.x1), std::clamp(J.y, b.y0, b.y1)};
                std::vector<Pt> ends{nearest};
                // Along the side the nearest point lies on.
                for (double t : {0.1, 0.3, 0.5, 0.7, 0.9}) {
                    if (nearest.y == b.y0 || nearest.y == b.y1) ends.push_back({b.x0 + t * (b.x1 - b.x0), nearest.y});
                    if (nearest.x == b.x0 || nearest.x == b.x1) ends.push_back({nearest.x, b.y0 + t * (b.y1 - b.y0)});
                }
                for (const Pt& q : ends) {
                    const double L = std::hypot(q.x - J.x, q.y - J.y);
                    if (L <= 8.0 * s) continue;
                    const Pt u{(q.x - J.x) / L, (q.y - J.y) / L};
                    const Pt from{J.x + 5.0 * s * u.x, J.y + 5.0 * s * u.y}, to{q.x - 2.0 * s * u.x, q.y - 2.0 * s * u.y};
                    if (!clear_of(from, to)) continue;
                    led.push_back({c, {from, to}});
                    break;
                }
            }
        bool drawn = false;
        for (const auto& [c, leader] : led) {
            const Fit f = fit(ctx, d, {c}, note, font, "mm", 2.0 * s, true, true, edge);
            if (!f.free) continue;
            ctx.placed.push_back(grow(f.box, 2.0 * s, 2.0 * s));
            took_text(ctx, f.box, note);
            // (A mark the values placed after it keep off.)
            ctx.marks.push_back(leader);
            d.line(leader.first, leader.second, ctx.palette.tension, width_of(1.0, s));
            d.text(f.point, "mm", note, font, ctx.palette.tension);
            drawn = true;
            break;
        }
        // With no room for it on the figure, the legend gives it, with
        // its joint.
        if (!drawn) ctx.legend.push_back({note + " at " + node, ctx.palette.tension});
    }
}

}  // namespace detail

}  // namespace ui_tk::figure_render
