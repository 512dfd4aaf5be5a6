// The free-body diagram of a truss joint.
#include "ui_tk/figure_pass.hpp"

#include "core/numtext.hpp"
#include "solution/scene_keys.hpp"

#include <algorithm>
#include <cmath>

namespace ui_tk::figure_render {

using namespace pass;

namespace {

// How far segment a-b comes to box b: 0 where it meets it.
double box_distance(const Box& box, Pt a, Pt b) {
    if (draw::placement::seg_meets_box(a, b, box)) return 0.0;
    auto to_box = [&](Pt p) {
        return std::hypot(std::max({box.x0 - p.x, 0.0, p.x - box.x1}), std::max({box.y0 - p.y, 0.0, p.y - box.y1}));
    };
    double best = std::min(to_box(a), to_box(b));
    for (const Pt& c : {Pt{box.x0, box.y0}, Pt{box.x1, box.y0}, Pt{box.x0, box.y1}, Pt{box.x1, box.y1}})
        best = std::min(best, detail::seg_distance(c, a, b));
    return best;
}

}  // namespace

namespace detail {

// ---------------------------------------------------------------------------
// Joint free-body diagram

void joint_fbd(const RenderContext& ctx, Canvas& d, const SceneJoint& joint, int W, int H, double s) {
    const Palette& pal = ctx.palette;
    const double cx = W / 2.0, cy = H / 2.0 + 4.0 * s;
    const double full_R = std::min(0.22 * W, 0.34 * H);
    const double size = 13.0 * s, head = 9.0 * s;
    const double lw = std::max(1.0, std::trunc(2.4 * s));
    const double stub = std::max(1.0, std::trunc(5.0 * s));
    const FontSpec fm{size, "serif", "italic"}, fs{0.82 * size, "serif", "regular"}, fr{size, "serif", "regular"};
    const FontSpec font{size, "serif", "regular"};
    const FontSpec name_font{15.0 * s, "serif", "bold"};
    auto inside = [&](const Box& b) { return b.x0 >= 0.0 && b.y0 >= 0.0 && b.x1 <= W && b.y1 <= H; };
    auto meets = [](const Box& b, const Box& o) { return b.x0 < o.x1 && o.x0 < b.x1 && b.y0 < o.y1 && o.y0 < b.y1; };
    // The member texts, measured once.
    std::vector<std::string> rests;
    std::vector<double> totals;
    for (const JointMember& m : joint.members) {
        std::string rest;
        if (!m.value)
            rest = "  (unknown)";
        else if (m.text)
            rest = " = " + *m.text;
        else if (*m.value > 1e-9)
            rest = " = " + core::num::fixed_display(std::fabs(*m.value), 2) + " kN (T)";
        else if (*m.value < -1e-9)
            rest = " = " + core::num::fixed_display(std::fabs(*m.value), 2) + " kN (C)";
        else
            rest = " = 0";
        totals.push_back(d.advance("F", fm) + d.advance(m.member, fs) + d.advance(rest, fr));
        rests.push_back(std::move(rest));
    }
    struct Arrow {
        Pt from, to;
        Rgb color;
        bool head = true;  // false: a member found to carry nothing, drawn as its bare stub
    };
    // A member whose force is known to be zero pulls neither way: it is
    // drawn without a sense, as its value "0" says.
    auto carries_nothing = [](const JointMember& m) {
        return m.value && (m.text ? *m.text == "0" : std::fabs(*m.value) <= 1e-9);
    };
    // One label as placed: a member's (by its left or right end) or a
    // force's (by its anchor), with its box and whether that is free.
    struct Label {
        Pt at;
        bool left = true;
        std::string anchor;
        Box box;
        bool free = false;
    };
    struct Layout {
        double R = 0.0;
        std::vector<Arrow> arrows;  // the members' (after their stubs), then the forces'
        std::vector<Label> members, forces;
        Pt name;
        int not_free = 0;
    };
    // The diagram with stubs R long: the arrows, then each label at its
    // first free place, beyond the end of its own arrow where it can, else
    // beside its arrow nearer it than any other (no two arrows share a
    // line, so a label beside its own reads as its own), else round it.
    auto lay = [&](double R) {
        Layout out;
        out.R = R;
        std::vector<Box> boxes;
        std::vector<Pt> taken;
        std::vector<std::pair<Pt, Pt>> strokes;  // every arrow and stub, for the labels to keep off
        std::vector<std::pair<Pt, Pt>> lines;    // each label's own line: its member, or its force's arrow
        auto add_head = [&](Pt a, Pt b) {
            const double ang = std::atan2(b.y - a.y, b.x - a.x);
            const Pt l{b.x + head * std::cos(ang + 0.85 * PI), b.y + head * std::sin(ang + 0.85 * PI)};
            const Pt r{b.x + head * std::cos(ang - 0.85 * PI), b.y + head * std::sin(ang - 0.85 * PI)};
            strokes.push_back({l, r});
            strokes.push_back({b, l});
            strokes.push_back({b, r});
        };
        auto hits = [&](const Box& b) { return std::any_of(boxes.begin(), boxes.end(), [&](const Box& o) { return meets(b, o); }); };
        auto crossed = [&](const Box& b) {
            return std::any_of(strokes.begin(), strokes.end(), [&](const auto& st) { return seg_hits_box(st.first, st.second, b); });
        };
        auto is_free = [&](Pt u) {
            return std::all_of(taken.begin(), taken.end(), [&](Pt t) { return u.x * t.x + u.y * t.y < 0.966; });
        };
        struct MemberText {
            Pt at;
            Pt u;
            bool left;
        };
        std::vector<MemberText> member_texts;
        for (const JointMember& m : joint.members) {
            const double a = m.angle_deg * PI / 180.0;
            const Pt u{std::cos(a), -std::sin(a)};
            taken.push_back(u);
            const Rgb color = m.value ? pal.ink : pal.unknown;
            const bool zero = carries_nothing(m);
            if (zero)
                out.arrows.push_back({{cx + 0.45 * R * u.x, cy + 0.45 * R * u.y}, {cx + 1.02 * R * u.x, cy + 1.02 * R * u.y}, color, false});
            else if (m.value && *m.value < -1e-9)
                out.arrows.push_back({{cx + 1.02 * R * u.x, cy + 1.02 * R * u.y}, {cx + 9.0 * s * u.x, cy + 9.0 * s * u.y}, color});
            else
                out.arrows.push_back({{cx + 0.45 * R * u.x, cy + 0.45 * R * u.y}, {cx + 1.02 * R * u.x, cy + 1.02 * R * u.y}, color});
            strokes.push_back({{cx, cy}, {cx + (1.02 * R + (zero ? 0.0 : head)) * u.x, cy + (1.02 * R + (zero ? 0.0 : head)) * u.y}});
            if (!zero) add_head(out.arrows.back().from, out.arrows.back().to);
            lines.push_back({out.arrows.back().from, out.arrows.back().to});
            Pt l{cx + (R + 12.0 * s) * u.x, cy + (R + 12.0 * s) * u.y};
            bool left = u.x >= -0.2;
            if (std::fabs(u.x) < 0.2) {
                l = {cx + 10.0 * s, cy + (R + 14.0 * s) * u.y};
                left = true;
            }
            member_texts.push_back({l, u, left});
        }
        struct ForceText {
            Pt at;
            const char* anchor;
            Pt out;
        };
        std::vector<ForceText> force_texts;
        for (const JointForce& f : joint.forces) {
            double n = std::hypot(f.vx, f.vy);
            if (n == 0.0) n = 1.0;
            const Pt u{f.vx / n, -f.vy / n};
            const Rgb color = f.kind == solution::scene_keys::KIND_REACTION ? pal.react : pal.load;
            const Pt behind{-u.x, -u.y};
            Pt outer, from, to, away;
            if (is_free(behind)) {
                outer = {cx - 0.95 * R * u.x, cy - 0.95 * R * u.y};
                from = outer;
                to = {cx - 8.0 * s * u.x, cy - 8.0 * s * u.y};
                away = behind;
            } else if (is_free(u)) {
                outer = {cx + 0.95 * R * u.x, cy + 0.95 * R * u.y};
                from = {cx + 8.0 * s * u.x, cy + 8.0 * s * u.y};
                to = outer;
                away = u;
            } else {
                const Pt p{-u.y * 24.0 * s, u.x * 24.0 * s};
                outer = {cx - 0.85 * R * u.x + p.x, cy - 0.85 * R * u.y + p.y};
                from = outer;
                to = {cx - 14.0 * s * u.x + p.x, cy - 14.0 * s * u.y + p.y};
                away = behind;
            }
            taken.push_back(away);
            out.arrows.push_back({from, to, color});
            strokes.push_back({from, to});
            add_head(from, to);
            lines.push_back({from, to});
            const Pt l{outer.x + 10.0 * s * away.x, outer.y + 10.0 * s * away.y};
            const char* anchor = away.x > 0.3 ? "lm" : away.x < -0.3 ? "rm" : away.y < 0.0 ? "mb" : "mt";
            force_texts.push_back({l, anchor, away});
        }
        // Candidate places: along the arrow (outward) by up to four steps,
        // and across it to either side.
        auto places = [&](Pt at, Pt u, double step) {
            std::vector<Pt> ps;
            const Pt across{-u.y, u.x};
            for (int k = 0; k <= 4; ++k)
                for (double c : {0.0, 1.0, -1.0, 2.0, -2.0})
                    ps.push_back({at.x + k * step * u.x + c * step * across.x, at.y + k * step * u.y + c * step * across.y});
            return ps;
        };
        // Further places, as box centres for a box w x h: just beyond the
        // outer end of its own line a-b, beside the line on either side
        // from its outer end inward, then round the outer end.
        auto beside = [&](Pt a, Pt b, double w, double h) {
            std::vector<Pt> ps;
            const double L = std::hypot(b.x - a.x, b.y - a.y);
            if (L <= 0.0) return ps;
            const Pt u{(b.x - a.x) / L, (b.y - a.y) / L}, n{-u.y, u.x};
            const double gap = 6.0 * s;
            const double along = 0.5 * (std::fabs(u.x) * w + std::fabs(u.y) * h);
            const double across = 0.5 * (std::fabs(n.x) * w + std::fabs(n.y) * h);
            ps.push_back({b.x + (along + gap) * u.x, b.y + (along + gap) * u.y});
            for (double t : {1.0, 0.85, 0.7, 0.55, 0.4})
                for (double side : {1.0, -1.0}) {
                    const Pt q{a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)};
                    ps.push_back({q.x + side * (across + gap) * n.x, q.y + side * (across + gap) * n.y});
                }
            for (int ring_k = 1; ring_k <= 3; ++ring_k)
                for (int k = 0; k < 16; ++k) {
                    const double t = 2.0 * PI * k / 16.0;
                    const double r = ring_k * (h + 4.0 * s);
                    ps.push_back({b.x + (along + gap) * u.x + r * std::cos(t), b.y + (along + gap) * u.y + r * std::sin(t)});
                }
            return ps;
        };
        // Whether box b lies nearer line k than the line of any other label
        // of its kind (a member's force, or a load or reaction).
        auto owned = [&](const Box& b, std::size_t k) {
            const double own = box_distance(b, lines[k].first, lines[k].second);
            const std::size_t members = joint.members.size();
            const bool member = k < members;
            for (std::size_t o = member ? 0 : members; o < (member ? members : lines.size()); ++o)
                if (o != k && box_distance(b, lines[o].first, lines[o].second) < own) return false;
            return true;
        };
        for (std::size_t k = 0; k < member_texts.size(); ++k) {
            const MemberText& t = member_texts[k];
            const double total = totals[k];
            auto box_at = [&](Pt xy, bool left) {
                const double x = left ? xy.x : xy.x - total;
                return Box{x - 3.0, xy.y - 0.65 * size, x + total + 3.0, xy.y + 0.75 * size};
            };
            // Its ink, as its texts are drawn (sub_label): the box a reader
            // sees, which lies nearer its own arrow than another member's.
            auto ink = [&](Pt xy, bool left) {
                const double x = left ? xy.x : xy.x - total;
                const double wm = d.advance("F", fm), ws = d.advance(joint.members[k].member, fs);
                const Box a = d.text_box({x, xy.y}, "lm", "F", fm);
                const Box b = d.text_box({x + wm, xy.y + 0.28 * size}, "lm", joint.members[k].member, fs);
                const Box c = d.text_box({x + wm + ws, xy.y}, "lm", rests[k], fr);
                return Box{std::min({a.x0, b.x0, c.x0}), std::min({a.y0, b.y0, c.y0}), std::max({a.x1, b.x1, c.x1}),
                           std::max({a.y1, b.y1, c.y1})};
            };
            Label lab{t.at, t.left, "", box_at(t.at, t.left), false};
            std::optional<Pt> first_inside;
            for (Pt c : places(t.at, t.u, 1.5 * size)) {
                const Box b = box_at(c, t.left);
                if (!inside(b)) continue;
                if (!first_inside) first_inside = c;
                if (!hits(b) && !crossed(b) && owned(ink(c, t.left), k)) {
                    first_inside = c;
                    lab.free = true;
                    break;
                }
            }
            if (first_inside) lab.at = *first_inside;
            if (!lab.free) {
                const double w = total + 6.0, h = 1.4 * size;
                for (const Pt& c : beside(lines[k].first, lines[k].second, w, h)) {
                    // As a box centred on c, drawn from its left end.
                    const Pt xy{c.x - total / 2.0, c.y - 0.05 * size};
                    const Box b = box_at(xy, true);
                    if (!inside(b) || hits(b) || crossed(b) || !owned(ink(xy, true), k)) continue;
                    lab.at = xy;
                    lab.left = true;
                    lab.free = true;
                    break;
                }
            }
            lab.box = box_at(lab.at, lab.left);
            boxes.push_back(lab.box);
            out.members.push_back(lab);
        }
        for (std::size_t k = 0; k < force_texts.size(); ++k) {
            const ForceText& t = force_texts[k];
            const JointForce& f = joint.forces[k];
            const Pt o{t.anchor[0] == 'l' ? 1.0 : t.anchor[0] == 'r' ? -1.0 : 0.0,
                       t.anchor[1] == 'b' ? -1.0 : t.anchor[1] == 't' ? 1.0 : 0.0};
            Label lab{t.at, true, t.anchor, {}, false};
            std::optional<Pt> first_inside;
            const std::size_t line = member_texts.size() + k;
            for (Pt c : places(t.at, o, 1.3 * size)) {
                const Box b = grow(d.text_box(c, t.anchor, f.text, font), 3.0, 2.0);
                if (!inside(b)) continue;
                if (!first_inside) first_inside = c;
                if (!hits(b) && !crossed(b) && owned(d.text_box(c, t.anchor, f.text, font), line)) {
                    first_inside = c;
                    lab.free = true;
                    break;
                }
            }
            if (first_inside) lab.at = *first_inside;
            if (!lab.free) {
                const Box probe = grow(d.text_box({0.0, 0.0}, "mm", f.text, font), 3.0, 2.0);
                for (const Pt& c : beside(lines[line].first, lines[line].second, probe.x1 - probe.x0, probe.y1 - probe.y0)) {
                    const Box b = grow(d.text_box(c, "mm", f.text, font), 3.0, 2.0);
                    if (!inside(b) || hits(b) || crossed(b) || !owned(d.text_box(c, "mm", f.text, font), line)) continue;
                    lab.at = c;
                    lab.anchor = "mm";
                    lab.free = true;
                    break;
                }
            }
            lab.box = grow(d.text_box(lab.at, lab.anchor, f.text, font), 3.0, 2.0);
            boxes.push_back(lab.box);
            out.forces.push_back(lab);
        }
        // The joint's name in the widest gap between the directions taken,
        // else the next, else a corner; on no label and no line.
        std::vector<double> used;
        for (const Pt& t : taken) used.push_back(std::atan2(-t.y, t.x));
        std::sort(used.begin(), used.end());
        std::vector<double> order;
        if (!used.empty()) {
            std::vector<std::pair<double, double>> gaps;
            const std::size_t n = used.size();
            for (std::size_t kk = 0; kk < n; ++kk) {
                double gap = std::fmod(used[(kk + 1) % n] - used[kk], 2.0 * PI);
                if (gap < 0.0) gap += 2.0 * PI;
                if (gap == 0.0) gap = 2.0 * PI;
                gaps.emplace_back(gap, used[kk]);
            }
            std::sort(gaps.begin(), gaps.end(), [](const auto& a, const auto& b) { return a > b; });
            for (const auto& [gap, start] : gaps) order.push_back(start + gap / 2.0);
        }
        for (double a : {3.0 * PI / 4.0, PI / 4.0, -3.0 * PI / 4.0, -PI / 4.0}) order.push_back(a);
        // Right by the dot first, in any gap; where every place there
        // meets a line or a label, further out; else the first place 26 px
        // (times s) out on no label (a corner at the last).
        bool named = false;
        std::optional<Pt> off_labels;
        // (Clear of the dot, 6 px × s round the joint, by 2 px × s.)
        static const double RINGS[] = {18.0, 22.0, 26.0, 34.0, 44.0};
        const Box dot{cx - 8.0 * s, cy - 8.0 * s, cx + 8.0 * s, cy + 8.0 * s};
        for (double r : RINGS) {
            for (double a : order) {
                const Pt c{cx + r * s * std::cos(a), cy - r * s * std::sin(a)};
                const Box b = d.text_box(c, "mm", joint.node, name_font);
                if (hits(b) || meets(b, dot)) continue;
                if (r == 26.0 && !off_labels) off_labels = c;
                // (The stubs are drawn 5 px × s wide: the name keeps off
                // their edges, not only their middles.)
                if (crossed({b.x0 - 3.5 * s, b.y0 - 3.5 * s, b.x1 + 3.5 * s, b.y1 + 3.5 * s})) continue;
                out.name = c;
                named = true;
                break;
            }
            if (named) break;
        }
        if (!named)
            out.name = off_labels.value_or(
                Pt{cx + 26.0 * s * std::cos(order.back()), cy - 26.0 * s * std::sin(order.back())});
        for (const Label& l : out.members) out.not_free += l.free ? 0 : 1;
        for (const Label& l : out.forces) out.not_free += l.free ? 0 : 1;
        out.not_free += named ? 0 : 1;
        return out;
    };
    // Where some label finds no free place, the stubs are drawn shorter,
    // which leaves more room round them.
    Layout best = lay(full_R);
    for (double k : {0.85, 0.72, 0.6}) {
        if (best.not_free == 0) break;
        Layout next = lay(k * full_R);
        if (next.not_free < best.not_free) best = std::move(next);
    }
    const double R = best.R;
    for (std::size_t k = 0; k < joint.members.size(); ++k) {
        const double a = joint.members[k].angle_deg * PI / 180.0;
        d.line({cx, cy}, {cx + R * std::cos(a), cy - R * std::sin(a)}, pal.fade, stub);
        if (best.arrows[k].head)
            arrow(d, best.arrows[k].from, best.arrows[k].to, best.arrows[k].color, lw, head);
        else
            d.line(best.arrows[k].from, best.arrows[k].to, best.arrows[k].color, lw);
    }
    for (std::size_t k = joint.members.size(); k < best.arrows.size(); ++k)
        arrow(d, best.arrows[k].from, best.arrows[k].to, best.arrows[k].color, lw, head);
    for (std::size_t k = 0; k < joint.members.size(); ++k)
        sub_label(d, best.members[k].at, "F", joint.members[k].member, rests[k], size, best.arrows[k].color,
                  best.members[k].left);
    for (std::size_t k = 0; k < joint.forces.size(); ++k) {
        const Label& l = best.forces[k];
        d.rectangle(l.box, WHITE);
        d.text(l.at, l.anchor, joint.forces[k].text, font, best.arrows[joint.members.size() + k].color);
    }
    const double r = 6.0 * s;
    d.ellipse({cx - r, cy - r, cx + r, cy + r}, pal.ink, std::nullopt, 1.0);
    d.text(best.name, "mm", joint.node, name_font, pal.ink);
}

}  // namespace detail

}  // namespace ui_tk::figure_render
