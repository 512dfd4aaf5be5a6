// Structures on the drafting canvas, generated from seeds for the corpus
// tests of what the canvas draws: beams with overhangs and hinges, storey
// frames, trusses and cables; every load kind on spans, at joints, at
// supports and hinges; fixed, pinned, rolling and inclined rolling
// supports; and the largest predefined storey frames, one load per member.
// With the view the program fits to a canvas and a name for messages.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/numtext.hpp"
#include "core/ordered_map.hpp"
#include "draw/mode_banner.hpp"
#include "draw/render.hpp"
#include "draw/store.hpp"
#include "draw/template_insert.hpp"
#include "draw/view_state.hpp"
#include "logic/records.hpp"
#include "support/rng.hpp"

namespace canvas_corpus {

using logic::Load;
using logic::LoadPtr;

using test_support::Rng;

// A structure on the drafting side: the drawing and its loads.
struct Drawing {
    std::string name;
    std::shared_ptr<draw::DrawingStore> dg = std::make_shared<draw::DrawingStore>();
    std::vector<LoadPtr> loads;
    std::int64_t next_load = 1;

    draw::Id node(double x, double y) {
        for (const auto& n : dg->nodes)
            if (std::fabs(n.x - x) < 1e-9 && std::fabs(n.y - y) < 1e-9) return n.id;
        return dg->add_node_direct(x, y);
    }
    draw::Id member(double x0, double y0, double x1, double y1, bool truss = false) {
        node(x0, y0);
        node(x1, y1);
        const draw::Id id = dg->append_member_direct(x0, y0, x1, y1);
        if (truss) dg->member_roles[id] = "truss";
        return id;
    }
    void support(double x, double y, const char* type, double angle = 90.0) {
        dg->supports.push_back({node(x, y), type, angle});
    }
    Load& add(const char* type, const char* scope) {
        loads.push_back(std::make_shared<Load>(next_load++, type, scope));
        return *loads.back();
    }
    double length(draw::Id m) const {
        for (const auto& r : dg->members)
            if (r.id == m) return std::hypot(r.x1 - r.x0, r.y1 - r.y0);
        return 1.0;
    }
    // A load of a random kind on member m.
    void member_load(Rng& r, draw::Id m) {
        const double L = length(m);
        switch (r.integer(0, 7)) {
        case 0: {
            Load& l = add("udl", "member");
            l.member_id = m;
            l.w_kNpm = r.stepped(5, 25, 1);
            l.start = 0.0;
            l.end = L;
            break;
        }
        case 1: {
            Load& l = add("trapezoid", "member");
            l.member_id = m;
            l.w1_kNpm = r.stepped(2, 12, 1);
            l.w2_kNpm = r.stepped(5, 25, 1);
            break;
        }
        case 2: {
            Load& l = add("triangle", "member");
            l.member_id = m;
            l.wmax_kNpm = r.stepped(5, 30, 1);
            l.direction = r.chance(0.5) ? "LtoR" : "RtoL";
            break;
        }
        case 3:
        case 4: {
            Load& l = add("point", "member");
            l.member_id = m;
            l.x = L * r.stepped(0.2, 0.8, 0.05);
            l.P_kN = r.stepped(5, 80, 5);
            l.axis_dir = "down";
            if (r.chance(0.4)) l.angle_global_deg = r.chance(0.5) ? 240.0 : 300.0;  // inclined
            break;
        }
        case 5: {
            Load& l = add("moment", "member");
            l.member_id = m;
            l.x = L * r.stepped(0.25, 0.75, 0.05);
            l.M_kNm = r.chance(0.5) ? 20.0 : -15.0;
            break;
        }
        case 6: {
            // Two loads on one span: they stack outward.
            Load& u = add("udl", "member");
            u.member_id = m;
            u.w_kNpm = r.stepped(5, 15, 1);
            Load& p = add("point", "member");
            p.member_id = m;
            p.x = L / 2.0;
            p.P_kN = r.stepped(10, 40, 5);
            p.axis_dir = "down";
            break;
        }
        default: break;  // unloaded
        }
    }
    // A load of a random kind at the joint at (x, y).
    void joint_load(Rng& r, double x, double y) {
        const draw::Id n = node(x, y);
        if (r.chance(0.3)) {
            Load& l = add("moment", "node");
            l.node_id = n;
            l.M_kNm = r.chance(0.5) ? 25.0 : -10.0;
            return;
        }
        Load& l = add("point", "node");
        l.node_id = n;
        l.P_kN = r.stepped(5, 60, 5);
        const int k = r.integer(0, 4);
        l.axis_dir = k == 0 ? "right" : k == 1 ? "left" : "down";
        if (k == 3) l.angle_global_deg = 225.0;
        if (k == 4) l.axis_dir = "up";
        if (r.chance(0.2)) l.category = r.chance(0.5) ? "Wind" : "Seismic";
    }
};

inline Drawing beam(Rng& r, std::uint64_t seed) {
    Drawing d;
    d.name = "beam " + core::num::integer(static_cast<std::int64_t>(seed));
    const int spans = r.integer(1, 4);
    std::vector<double> xs{0.0};
    const bool left = r.chance(0.3), right = r.chance(0.35);
    if (left) xs.push_back(r.stepped(1.0, 3.0, 0.5));
    for (int s = 0; s < spans; ++s) xs.push_back(xs.back() + r.stepped(3.0, 8.0, 0.5));
    if (right) xs.push_back(xs.back() + r.stepped(1.0, 3.0, 0.5));
    std::vector<draw::Id> ms;
    for (std::size_t k = 0; k + 1 < xs.size(); ++k) ms.push_back(d.member(xs[k], 0.0, xs[k + 1], 0.0));
    const std::size_t first = left ? 1 : 0, last = xs.size() - 1 - (right ? 1 : 0);
    const bool fixed = !left && r.chance(0.3);
    d.support(xs[first], 0.0, fixed ? "Fixed" : "Hinge");
    for (std::size_t k = first + 1; k <= last; ++k) d.support(xs[k], 0.0, "Roller", r.chance(0.3) ? 60.0 : 90.0);
    // A hinge in an inner span's end, with a load on it.
    if (spans >= 2 && r.chance(0.4)) d.dg->member_releases[ms[first]] = {false, true};
    for (const draw::Id m : ms) d.member_load(r, m);
    for (std::size_t k = 0; k < xs.size(); ++k)
        if (r.chance(0.35)) d.joint_load(r, xs[k], 0.0);  // at supports, hinges and free ends
    return d;
}

inline Drawing frame(Rng& r, std::uint64_t seed) {
    Drawing d;
    d.name = "frame " + core::num::integer(static_cast<std::int64_t>(seed));
    const int bays = r.integer(1, 4), storeys = r.integer(1, 4);
    std::vector<double> xs{0.0}, ys{0.0};
    for (int b = 0; b < bays; ++b) xs.push_back(xs.back() + r.stepped(3.0, 7.0, 0.5));
    for (int s = 0; s < storeys; ++s) ys.push_back(ys.back() - r.stepped(2.5, 4.5, 0.5));
    for (std::size_t s = 1; s < ys.size(); ++s)
        for (std::size_t b = 0; b < xs.size(); ++b) {
            d.member(xs[b], ys[s - 1], xs[b], ys[s]);
            if (b > 0) d.member(xs[b - 1], ys[s], xs[b], ys[s]);
        }
    for (std::size_t b = 0; b < xs.size(); ++b) {
        const int kind = r.integer(0, 2);
        d.support(xs[b], 0.0, kind == 0 ? "Fixed" : kind == 1 ? "Hinge" : "Roller", kind == 2 && r.chance(0.5) ? 45.0 : 90.0);
    }
    const auto members = d.dg->members;
    for (const auto& m : members) d.member_load(r, m.id);
    for (std::size_t s = 1; s < ys.size(); ++s)
        if (r.chance(0.6)) {
            Load& l = d.add("point", "node");
            l.node_id = d.node(xs[0], ys[s]);
            l.P_kN = r.stepped(5, 30, 5);
            l.axis_dir = "right";
            l.category = "Wind";
        }
    return d;
}

inline Drawing truss(Rng& r, std::uint64_t seed) {
    Drawing d;
    d.name = "truss " + core::num::integer(static_cast<std::int64_t>(seed));
    const int panels = 2 * r.integer(2, 5);
    const double p = r.stepped(2.0, 4.0, 0.5), h = r.stepped(2.0, 4.0, 0.5);
    for (int k = 0; k < panels; ++k) {
        d.member(k * p, 0.0, (k + 1) * p, 0.0, true);
        d.member(k * p, -h, (k + 1) * p, -h, true);
        d.member(k * p, 0.0, k * p, -h, true);
        if (k < panels / 2) d.member(k * p, -h, (k + 1) * p, 0.0, true);
        else d.member(k * p, 0.0, (k + 1) * p, -h, true);
    }
    d.member(panels * p, 0.0, panels * p, -h, true);
    d.support(0.0, 0.0, "Hinge");
    d.support(panels * p, 0.0, "Roller", r.chance(0.4) ? 120.0 : 90.0);
    for (int k = 0; k <= panels; ++k) {
        if (r.chance(0.5)) {
            Load& l = d.add("point", "node");
            l.node_id = d.node(k * p, r.chance(0.5) ? -h : 0.0);
            l.P_kN = r.stepped(10, 60, 5);
            l.axis_dir = "down";
            if (r.chance(0.25)) l.angle_global_deg = 250.0;
        }
    }
    if (r.chance(0.5)) {
        Load& l = d.add("point", "node");
        l.node_id = d.node(0.0, -h);
        l.P_kN = 15.0;
        l.axis_dir = "right";
        l.category = "Wind";
    }
    return d;
}

inline Drawing cable(Rng& r, std::uint64_t seed) {
    Drawing d;
    d.name = "cable " + core::num::integer(static_cast<std::int64_t>(seed));
    const int segments = r.integer(3, 6);
    const double span = r.stepped(12.0, 30.0, 2.0), rise = r.stepped(0.0, 6.0, 1.0);
    const double sag = r.stepped(2.0, 5.0, 0.5);
    auto y_at = [&](double x) { return -rise * x / span + sag * 4.0 * (x / span) * (1.0 - x / span); };
    for (int k = 0; k < segments; ++k) {
        const double a = span * k / segments, b = span * (k + 1) / segments;
        d.member(a, y_at(a), b, y_at(b), true);
    }
    d.support(0.0, 0.0, "Hinge");
    d.support(span, y_at(span), "Hinge");
    for (int k = 1; k < segments; ++k) {
        Load& l = d.add("point", "node");
        const double x = span * k / segments;
        l.node_id = d.node(x, y_at(x));
        l.P_kN = r.stepped(5, 25, 5);
        l.axis_dir = "down";
    }
    return d;
}

// The largest predefined storey frame at the given size, one load of `kind`
// per member (the kinds in turn for "mixed").
inline Drawing storey_frame(int bays, int storeys, const std::string& kind, std::uint64_t seed) {
    Drawing d;
    d.name = core::num::integer(bays) + " x " + core::num::integer(storeys) + " frame, " + kind;
    core::OrderedMap<std::string, double> params;
    params.insert_or_assign("bay", 6.0);
    params.insert_or_assign("height", 3.5);
    params.insert_or_assign("bays", double(bays));
    params.insert_or_assign("storeys", double(storeys));
    EXPECT_TRUE(draw::insert_predefined_frame_at(draw::TemplateHost::plain(d.dg), "Moment Frame (Multi-Storey)", 0.0,
                                                 0.0, params));
    Rng r(seed);
    const auto members = d.dg->members;
    for (const auto& m : members) {
        if (kind == "mixed") {
            d.member_load(r, m.id);
            continue;
        }
        Load& l = d.add("udl", "member");
        l.member_id = m.id;
        l.w_kNpm = 10.0;
        l.axis_dir = "down";
        l.start = 0.0;
        l.end = std::hypot(m.x1 - m.x0, m.y1 - m.y0);
    }
    return d;
}

// The view the program fits to a W x H canvas, zoomed `factor` times about
// the canvas's middle as the mouse wheel there does.
inline draw::ViewState program_view(const draw::DrawingStore& dg, double W, double H, double factor) {
    draw::ViewState view;
    draw::fit_view_to(dg, W, H, view);
    view.dimensions_visible = true;
    const double mx = W / 2, my = H / 2, wx = (mx + view.origin[0]) / view.zoom, wy = (my + view.origin[1]) / view.zoom;
    view.zoom *= factor;
    view.origin = {wx * view.zoom - mx, wy * view.zoom - my};
    return view;
}

inline std::string place_name(const Drawing& d, double W, double H, double factor) {
    return d.name + ", " + core::num::integer(std::int64_t(W)) + " x " + core::num::integer(std::int64_t(H)) +
           " canvas, " + core::num::fixed(factor, 1) + "x the fitted zoom";
}

}  // namespace canvas_corpus
