// Line styles and symbols (arrows, arcs, supports), positions on members
// and the arrows of loads at joints, shared by every layer.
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

namespace detail {

// ---------------------------------------------------------------------------
// Line styles and symbols

void solid(Canvas& d, Pt a, Pt b, Rgb color, double width) {
    // A line reaching farther past the canvas than the canvas is wide is
    // cut there: a structure at the view's smallest scale reaches millions
    // of pixels past it, beyond where Cairo's fixed-point coordinates hold
    // a line's direction.
    const double m = std::max(d.width(), d.height()) + std::max(0.0, width) + 2.0;
    if (!std::isfinite(m) || !clip_to(a, b, {-m, -m, d.width() + m, d.height() + m})) return;
    const double L = std::hypot(b.x - a.x, b.y - a.y);
    if (L <= 0.0 || width <= 1.0) {
        d.line(a, b, color, std::max(1.0, std::trunc(width)));
        return;
    }
    d.line(a, b, color, std::max(1.0, core::num::round_half_even(width)));
    const double hw = width / 2.0 + 0.35;
    const Pt n{-(b.y - a.y) / L * hw, (b.x - a.x) / L * hw};
    d.polygon({a + n, b + n, b - n, a - n}, color, std::nullopt);
}

// A line is dashed over the part of it near the canvas only: a line of a
// structure drawn at the view's smallest scale runs millions of pixels off
// it, and its dashes there would cost without showing.  A line wholly near
// the canvas is cut into whole dashes from end to end; the part near the
// canvas of a longer one is dashed from where it comes near (off the
// canvas, so the cut shows nowhere).
void dashed(Canvas& d, Pt a, Pt b, Rgb color, double width, double dash) {
    if (!std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(b.x) || !std::isfinite(b.y)) return;
    if (!(dash > 0.0) || !std::isfinite(dash)) {
        d.line(a, b, color, width);
        return;
    }
    if (a.x == b.x && a.y == b.y) return;
    const double margin = 2.0 * dash + std::max(0.0, width) + 2.0;
    const auto span = clip_span(a, b, {-margin, -margin, d.width() + margin, d.height() + margin});
    if (!span) return;
    const Pt p = point_at(a, b, span->first), q = point_at(a, b, span->second);
    const double L = std::hypot(q.x - p.x, q.y - p.y);
    if (!(L > 0.0)) return;
    // Wholly near the canvas: pieces of L / trunc(L / dash) each; a part
    // of a longer line: pieces of `dash`, the last one shorter.
    const bool whole = span->first == 0.0L && span->second == 1.0L;
    const double pieces = whole ? std::max(1.0, std::trunc(L / dash)) : std::ceil(L / dash);
    const int n = trunc_int(pieces);
    const double piece = whole ? L / n : dash;
    for (int kk = 0; kk < n; kk += 2) {
        if (kk % 512 == 0 && kk > 0) stop_point();
        const double t0 = whole ? static_cast<double>(kk) / n : kk * piece / L;
        const double t1 = std::min(1.0, whole ? static_cast<double>(kk + 1) / n : (kk + 1) * piece / L);
        d.line(p + t0 * (q - p), p + t1 * (q - p), color, width);
    }
}

void arrow(Canvas& d, Pt a, Pt b, Rgb color, double width, double head) {
    d.line(a, b, color, width);
    const double ang = std::atan2(b.y - a.y, b.x - a.x);
    const double l = ang + 0.85 * PI, r = ang - 0.85 * PI;
    d.polygon({b, {b.x + head * std::cos(l), b.y + head * std::sin(l)},
               {b.x + head * std::cos(r), b.y + head * std::sin(r)}},
              color, std::nullopt);
}

void moment_arc(Canvas& d, Pt c, double r, bool ccw, Rgb color, double s) {
    // The two senses are mirror images of each other: 230 degrees of arc
    // over the top, open below and to the right (clockwise) or to the left
    // (counter-clockwise), the head at the end the turn comes to, on the
    // upper side, pointing on along the arc.
    const Box box{c.x - r, c.y - r, c.x + r, c.y + r};
    if (ccw)
        d.arc(box, 200.0, 430.0, color, width_of(2.0, s));
    else
        d.arc(box, 110.0, 340.0, color, width_of(2.0, s));
    const double a = (ccw ? 200.0 : 340.0) * PI / 180.0;
    const Pt tip{c.x + r * std::cos(a), c.y + r * std::sin(a)};
    const double ang = ccw ? a - PI / 2.0 : a + PI / 2.0;
    const double head = 7.0 * s;
    arrow(d, {tip.x - head * std::cos(ang) * 0.1, tip.y - head * std::sin(ang) * 0.1}, tip, color, 1.0, head);
}

void support(Canvas& d, const View& view, const SceneSupport& sup, double s, Rgb color) {
    const Pt J = view.p(view.at_node(sup.node));
    const double th = sup.angle_deg * PI / 180.0;
    const Pt N{-std::cos(th), std::sin(th)};
    const Pt T{-N.y, N.x};
    const double w = 11.0 * s, h = 13.0 * s;
    if (sup.kind == "fixed") {
        d.line(J + 13.0 * s * T, J - 13.0 * s * T, color, trunc_int(3.0 * s));
        for (int kk = 0; kk < 6; ++kk) {
            const double t = 5.0 * kk - 12.0;
            const Pt p0 = J + t * s * T;
            d.line(p0, p0 + 6.0 * s * (N + T), color, width_of(1.0, s));
        }
        return;
    }
    if (sup.kind == "cable") {
        d.line(J, J + 30.0 * s * N, color, width_of(1.5, s));
        return;
    }
    // A slide: the fixed support's plate through the joint on two wheels
    // over a hatched ground line, free to run along it.
    const auto ground = [&](Pt base) {
        d.line(base + (w + 4.0 * s) * T, base - (w + 4.0 * s) * T, color, width_of(1.5, s));
        for (int kk = 0; kk < 6; ++kk) {
            const double t = -w - 2.0 * s + kk * (2.0 * w + 4.0 * s) / 5.0;
            const Pt p0 = base + t * T;
            d.line(p0, p0 + 5.0 * s * (N - T), color, width_of(1.0, s));
        }
    };
    const auto wheels = [&](Pt centre) {
        for (double kk : {-0.5, 0.5}) {
            const Pt c = centre + kk * w * T;
            const double r = 3.2 * s;
            d.ellipse({c.x - r, c.y - r, c.x + r, c.y + r}, std::nullopt, color, width_of(1.0, s));
        }
    };
    if (sup.kind == "slide") {
        d.line(J + 13.0 * s * T, J - 13.0 * s * T, color, trunc_int(3.0 * s));
        wheels(J + 5.0 * s * N);
        ground(J + 8.5 * s * N);
        return;
    }
    Pt base = J + h * N;
    const std::vector<Pt> tri{J, base + w * T, base - w * T};
    d.polygon(tri, WHITE, color);
    d.polyline({tri[0], tri[1], tri[2], tri[0]}, color, width_of(1.5, s));
    if (sup.kind == "roller" || sup.kind == "link") {
        wheels(base + 3.5 * s * N);
        base = base + 7.0 * s * N;
    }
    ground(base);
}

// ---------------------------------------------------------------------------
// Positions on members

std::pair<Pt, Pt> member_points(const View& view, const Scene& scene, const std::string& mkey) {
    if (const auto it = view.member.find(mkey);
        it != view.member.end() && it->second < scene.members.size() && scene.members[it->second].key == mkey) {
        const SceneMember& m = scene.members[it->second];
        return {view.at_node(m.i), view.at_node(m.j)};
    }
    for (const SceneMember& m : scene.members)
        if (m.key == mkey) return {view.at_node(m.i), view.at_node(m.j)};
    throw core::KeyError("'" + mkey + "'");
}

AtResult at(const View& view, const Scene& scene, const std::string& mkey, double t) {
    const auto [a, b] = member_points(view, scene, mkey);
    const double L = std::hypot(b.x - a.x, b.y - a.y);
    // A member whose ends coincide has no direction: its end i, no slope.
    if (L == 0.0) return {a, {0.0, 0.0}, 0.0};
    return {{a.x + (b.x - a.x) * t / L, a.y + (b.y - a.y) * t / L}, {(b.x - a.x) / L, (b.y - a.y) / L}, L};
}

Pt couple_centre(const View& view, const Scene& scene, const SceneLoad& ld, double s) {
    const double step = 38.0 * s;
    // Where along member `m` from its end at `joint` a couple stands
    // `shift` px in: a third of the member at most.
    const auto inward = [&](const SceneMember& m, const std::string& joint, double shift) {
        const Pt c = view.p(view.at_node(joint));
        const Pt far = view.p(view.at_node(m.i == joint ? m.j : m.i));
        const double len = std::hypot(far.x - c.x, far.y - c.y);
        if (len <= 0.0) return c;
        const double d = std::min(shift, len / 3.0);
        return Pt{c.x + (far.x - c.x) * d / len, c.y + (far.y - c.y) * d / len};
    };
    // Whether a couple acts on member `m` at its end at `joint`.
    const auto end_couple = [&](const SceneMember& m, const std::string& joint) {
        for (const SceneLoad& o : scene.loads) {
            if (o.type != k::TYPE_MOMENT || o.node || !o.member || *o.member != m.key || !o.a) continue;
            const auto [p, q] = member_points(view, scene, m.key);
            const double L = std::hypot(q.x - p.x, q.y - p.y);
            if ((m.i == joint && std::fabs(*o.a) <= 1e-9 * L) || (m.j == joint && std::fabs(*o.a - L) <= 1e-9 * L))
                return true;
        }
        return false;
    };
    if (ld.node) {
        // Several couples at one joint (the joint's halves of the pairs at
        // two released member ends, an applied couple where a redundant
        // acts) are drawn apart: the first at the joint, each further one
        // a step out along a member of the joint that no couple of a
        // released end stands on.
        const std::string& joint = *ld.node;
        const Pt c = view.p(view.at_node(joint));
        std::size_t before = 0;
        bool found = false;
        for (const SceneLoad& o : scene.loads) {
            if (&o == &ld) {
                found = true;
                break;
            }
            if (o.type == k::TYPE_MOMENT && o.node && *o.node == joint) ++before;
        }
        if (!found || before == 0) return c;
        std::vector<const SceneMember*> free;
        for (const SceneMember& m : scene.members)
            if ((m.i == joint || m.j == joint) && m.i != m.j && !end_couple(m, joint)) free.push_back(&m);
        if (free.empty()) return c;
        const std::size_t n = before - 1;
        return inward(*free[n % free.size()], joint, step * static_cast<double>(1 + n / free.size()));
    }
    const std::string& mkey = need(ld.member, "member");
    const AtResult here = at(view, scene, mkey, need(ld.a, "a"));
    const Pt c = view.p(here.point);
    if (here.length == 0.0) return c;
    const double t = *ld.a;
    const bool at_i = std::fabs(t) <= 1e-9 * here.length, at_j = std::fabs(t - here.length) <= 1e-9 * here.length;
    if (!at_i && !at_j) return c;
    const SceneMember* mem = nullptr;
    for (const SceneMember& m : scene.members)
        if (m.key == mkey) mem = &m;
    if (mem == nullptr) return c;
    const std::string& joint = at_i ? mem->i : mem->j;
    bool paired = false;
    for (const SceneLoad& o : scene.loads)
        paired = paired || (&o != &ld && o.type == k::TYPE_MOMENT && o.node && *o.node == joint);
    if (!paired) return c;
    // The member's half of a pair at a released end stands inward along
    // the member, past the release, clear of the joint's own arc (16 px
    // round it) and of the hinge's circle where the member is long enough.
    return inward(*mem, joint, step);
}

namespace {

// joint_arrow over the members `at_joint` gives (nullptr: every member).
JointArrow joint_arrow_among(const Scene& scene, const std::map<std::string, Pt>& node, const SceneLoad& ld,
                             const std::vector<std::size_t>* at_joint) {
    if (!ld.node || !ld.dx || !ld.dy || ld.type != k::TYPE_POINT) return JointArrow::push;
    if (ld.hangs) return *ld.hangs ? JointArrow::pull : JointArrow::push;
    const auto it = node.find(*ld.node);
    if (it == node.end()) return JointArrow::push;
    const Pt J = it->second, d{*ld.dx, *ld.dy};
    const std::size_t count = at_joint != nullptr ? at_joint->size() : scene.members.size();
    // Whether a member runs from the joint along `u` (engineering axes):
    // within 14 degrees of it.
    const double within = std::cos(14.0 * PI / 180.0);
    const auto along = [&](Pt u) {
        for (std::size_t mk = 0; mk < count; ++mk) {
            const SceneMember& m = scene.members[at_joint != nullptr ? (*at_joint)[mk] : mk];
            if (m.i != *ld.node && m.j != *ld.node) continue;
            const auto f = node.find(m.i == *ld.node ? m.j : m.i);
            if (f == node.end()) continue;
            const Pt o = f->second;
            const double L = std::hypot(o.x - J.x, o.y - J.y);
            if (L > 0.0 && ((o.x - J.x) * u.x + (o.y - J.y) * u.y) / L > within) return true;
        }
        return false;
    };
    if (!along({-d.x, -d.y})) return JointArrow::push;
    // The support's symbol and its reactions' arrows take its side.
    bool ahead = along(d);
    for (const SceneSupport& sup : scene.supports) {
        if (sup.node != *ld.node) continue;
        const double th = sup.angle_deg * PI / 180.0;
        if (-std::cos(th) * d.x - std::sin(th) * d.y > 0.5) ahead = true;
    }
    if (ahead || ld.stack != 0) return JointArrow::aside;
    return JointArrow::pull;
}

}  // namespace

JointArrow joint_arrow(const Scene& scene, const std::map<std::string, Pt>& node, const SceneLoad& ld) {
    return joint_arrow_among(scene, node, ld, nullptr);
}

JointArrow joint_arrow(const Scene& scene, const std::map<std::string, Pt>& node, const SceneLoad& ld,
                       const std::unordered_map<std::string, std::vector<std::size_t>>& joint_members) {
    static const std::vector<std::size_t> none;
    if (!ld.node) return joint_arrow_among(scene, node, ld, &none);
    const auto it = joint_members.find(*ld.node);
    return joint_arrow_among(scene, node, ld, it != joint_members.end() ? &it->second : &none);
}

std::string axial_text(double n) {
    if (n > 1e-09) return core::num::fixed_display(std::fabs(n), 2) + " (T)";
    if (n < -1e-09) return core::num::fixed_display(std::fabs(n), 2) + " (C)";
    return "0";
}

std::string scale_note(double scale) { return "Deformation scale = " + core::num::general(scale, 6) + "\u00d7"; }

}  // namespace detail

}  // namespace ui_tk::figure_render
