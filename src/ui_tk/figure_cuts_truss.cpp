// Truss sections: the part beyond the section line faint, the line, and
// each cut member's force on the kept portion with its name.
#include "ui_tk/figure_cuts_parts.hpp"

#include "solution/scene_keys.hpp"

#include <array>
#include <functional>
#include <map>
#include <numeric>
#include <optional>
#include <tuple>

namespace ui_tk::figure_render::pass {

namespace k = solution::scene_keys;
using namespace detail;

namespace {

// The section line of a truss section, in pixels, from its top end to its
// bottom end (30 px past the highest and lowest cut member's middle).  It
// runs through the middles of two cut members, the pair whose line keeps
// the kept part's joints on one side and the rest on the other with the
// most room to spare (a K-truss cut through the lower half of a split
// vertical: through that half's middle, clear of the vertical's middle
// joint); where no pair parts them, through the highest and the lowest.
std::optional<std::pair<Pt, Pt>> section_line(const Pass& ps) {
    std::vector<Pt> pts;
    for (const std::string& key : *ps.scene.truss_cut) {
        if (ps.members.count(key) == 0) continue;
        const auto [a, b] = member_points(ps.view, ps.scene, key);
        pts.push_back(ps.view.p((a.x + b.x) / 2.0, (a.y + b.y) / 2.0));
    }
    if (pts.empty()) return std::nullopt;
    std::stable_sort(pts.begin(), pts.end(), [](Pt p, Pt q) { return p.y < q.y; });
    Pt p0 = pts.front(), p1 = pts.back();
    const std::set<std::string> kept(ps.scene.truss_side.begin(), ps.scene.truss_side.end());
    double best = 0.0;
    if (!kept.empty() && kept.size() < ps.scene.nodes.size())
        for (std::size_t i = 0; i < pts.size(); ++i)
            for (std::size_t j = i + 1; j < pts.size(); ++j) {
                const double len = std::hypot(pts[j].x - pts[i].x, pts[j].y - pts[i].y);
                if (len < 1.0) continue;
                const Pt n{(pts[j].y - pts[i].y) / len, -(pts[j].x - pts[i].x) / len};
                // The least distance of a kept joint on its side and of
                // another joint on the other (below zero where any lies on
                // the wrong side).
                double lo_kept = 1e300, hi_kept = -1e300, lo_gone = 1e300, hi_gone = -1e300;
                for (const SceneNode& nd : ps.scene.nodes) {
                    const Pt q = ps.view.p(ps.view.at_node(nd.key));
                    const double d = (q.x - pts[i].x) * n.x + (q.y - pts[i].y) * n.y;
                    if (kept.count(nd.key) != 0) lo_kept = std::min(lo_kept, d), hi_kept = std::max(hi_kept, d);
                    else lo_gone = std::min(lo_gone, d), hi_gone = std::max(hi_gone, d);
                }
                const double room = std::max(std::min(lo_kept, -hi_gone), std::min(lo_gone, -hi_kept));
                if (room > best) best = room, p0 = pts[i], p1 = pts[j];
            }
    if (p1.y < p0.y) std::swap(p0, p1);
    const double ext = 30.0 * ps.s;
    const double top_y = pts.front().y - ext, bot_y = pts.back().y + ext;
    // (Along the line to those heights; a level line, 30 px past its ends.)
    if (std::fabs(p1.y - p0.y) < 1e-6 * std::max(1.0, std::fabs(p1.x - p0.x))) {
        const Pt l = p0.x < p1.x ? p0 : p1, r = p0.x < p1.x ? p1 : p0;
        return std::pair{Pt{l.x - ext, l.y}, Pt{r.x + ext, r.y}};
    }
    const auto at_y = [&](double y) { return Pt{p0.x + (p1.x - p0.x) * (y - p0.y) / (p1.y - p0.y), y}; };
    return std::pair{at_y(top_y), at_y(bot_y)};
}

}  // namespace

void truss_section_faint(Pass& ps) {
    // A truss section's discarded part lies beyond its section line (drawn
    // through the cut members' middles), away from the kept joints.
    if (ps.faint == nullptr || !ps.scene.truss_cut || ps.scene.truss_side.empty()) return;
    const auto line = section_line(ps);
    if (!line) return;
    const auto [top, bot] = *line;
    Pt n{0.0, 0.0};
    const double len = std::hypot(bot.x - top.x, bot.y - top.y);
    if (len < 1e-9) n = {1.0, 0.0};
    else n = {(bot.y - top.y) / len, -(bot.x - top.x) / len};
    Pt kept_mid{0.0, 0.0};
    for (const std::string& j : ps.scene.truss_side)
        kept_mid = kept_mid + (1.0 / static_cast<double>(ps.scene.truss_side.size())) * ps.view.p(ps.view.at_node(j));
    if ((kept_mid.x - top.x) * n.x + (kept_mid.y - top.y) * n.y > 0.0) n = -1.0 * n;
    ps.faint->set(top, n, 6.0 * ps.s, true);
    // The joints the text puts on the discarded part are its own wherever
    // the straight section line leaves them (the middle joint of a K-truss's
    // cut vertical, just beside it): their dots and letters faint, and the
    // names of the loads acting at them, as their arrows are.
    const std::set<std::string> kept(ps.scene.truss_side.begin(), ps.scene.truss_side.end());
    std::set<std::string> kept_names, gone_names;
    for (const SceneNode& nd : ps.scene.nodes) {
        if (kept.count(nd.key) != 0) continue;
        ps.faint->veil_dot(ps.view.p(ps.view.at_node(nd.key)));
        gone_names.insert(nd.key);
    }
    for (const SceneLoad& ld : ps.scene.loads)
        if (ld.label && ld.node) (kept.count(*ld.node) != 0 ? kept_names : gone_names).insert(*ld.label);
    for (const std::string& name : gone_names)
        if (kept_names.count(name) == 0) ps.faint->veil_text(name);
}

bool acts_on_discarded_truss_part(const Pass& ps, const SceneLoad& ld) {
    if (ps.faint == nullptr || !ps.scene.truss_cut || ps.scene.truss_side.empty() || !ld.node) return false;
    return std::find(ps.scene.truss_side.begin(), ps.scene.truss_side.end(), *ld.node) == ps.scene.truss_side.end();
}

void truss_section_layer(Pass& ps) {
    if (!ps.scene.truss_cut) return;
    const double s = ps.s;
    const auto line = section_line(ps);
    if (!line) return;
    const Pt top = line->first, bot = line->second;
    const std::set<std::string> kept(ps.scene.truss_side.begin(), ps.scene.truss_side.end());
    // Which side of the section line a point is on, and the kept
    // portion's side (that of its joints' middle).
    const auto side = [&](Pt q) { return (bot.x - top.x) * (q.y - top.y) - (bot.y - top.y) * (q.x - top.x); };
    Pt kept_mid{0.0, 0.0};
    for (const std::string& j : ps.scene.truss_side)
        kept_mid = kept_mid + (1.0 / static_cast<double>(ps.scene.truss_side.size())) * ps.view.p(ps.view.at_node(j));
    const double kept_side = ps.scene.truss_side.empty() ? 0.0 : side(kept_mid);
    // (Wholly, or at least its middle: a name across the section line
    // still reads as the kept portion's.)
    const auto on_kept_side = [&](const Box& b, bool wholly = true) {
        if (kept_side == 0.0) return true;
        if (!wholly) return side({(b.x0 + b.x1) / 2.0, (b.y0 + b.y1) / 2.0}) * kept_side > 0.0;
        for (const Pt& e : {Pt{b.x0, b.y0}, Pt{b.x1, b.y0}, Pt{b.x0, b.y1}, Pt{b.x1, b.y1}})
            if (side(e) * kept_side < 0.0) return false;
        return true;
    };
    // A cut member is highlighted on the kept portion only: from the
    // section line on to its other joint it is drawn as the rest of
    // the discarded part.
    for (const std::string& key : *ps.scene.truss_cut) {
        const auto found = ps.members.find(key);
        if (found == ps.members.end() || ps.hl.count(key) != 0) continue;
        const SceneMember& m = *found->second;
        const bool i_kept = kept.count(m.i) != 0, j_kept = kept.count(m.j) != 0;
        if (i_kept == j_kept) continue;
        const Pt a = ps.view.p(ps.view.at_node(i_kept ? m.i : m.j));
        const Pt b = ps.view.p(ps.view.at_node(i_kept ? m.j : m.i));
        const double sa = side(a), sb = side(b);
        const double t = sa != sb ? std::clamp(sa / (sa - sb), 0.0, 1.0) : 0.5;
        const Pt at = a + t * (b - a);
        solid(ps.d, at, b, WHITE, width_of(4.0, s) + 2.0);
        solid(ps.d, at, b, ps.ctx.palette.fade, ps.lw);
    }
    dashed(ps.d, top, bot, ps.ctx.palette.hil, width_of(2.5, s), 9.0 * s);
    // The cut members' forces and their names are the kept part's,
    // wherever they stand.
    struct Hold {
        FaintBeyond* f;
        explicit Hold(FaintBeyond* f) : f(f) { if (f) f->hold(true); }
        ~Hold() { if (f) f->hold(false); }
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;
    } hold(ps.faint);
    // Each cut member's force on the kept portion, drawn as tension: an
    // arrow on the member's kept half pointing at the cut, away from
    // its kept joint, named beside it.
    struct CutArrow {
        std::string key;
        Pt tail, tip, u, n, c;
    };
    std::vector<CutArrow> arrows;
    for (const std::string& key : *ps.scene.truss_cut) {
        const auto found = ps.members.find(key);
        if (found == ps.members.end()) continue;
        const SceneMember& m = *found->second;
        const bool i_kept = kept.count(m.i) != 0, j_kept = kept.count(m.j) != 0;
        if (i_kept == j_kept) continue;
        const Pt a = ps.view.p(ps.view.at_node(i_kept ? m.i : m.j));
        const Pt b = ps.view.p(ps.view.at_node(i_kept ? m.j : m.i));
        const double len = std::hypot(b.x - a.x, b.y - a.y);
        if (len < 1e-9) continue;
        const Pt u{(b.x - a.x) / len, (b.y - a.y) / len};
        const Pt mid{(a.x + b.x) / 2.0, (a.y + b.y) / 2.0};
        const double gap = 6.0 * s, shaft = std::min(30.0 * s, 0.3 * len);
        const Pt tip{mid.x - u.x * gap, mid.y - u.y * gap};
        const Pt tail{tip.x - u.x * shaft, tip.y - u.y * shaft};
        arrow(ps.d, tail, tip, ps.ctx.palette.unknown, width_of(2.0, s), 8.0 * s);
        arrows.push_back({key, tail, tip, u, {-u.y, u.x}, {(tail.x + tip.x) / 2.0, (tail.y + tip.y) / 2.0}});
    }
    const FontSpec font{11.0 * s, "serif", "regular"};
    // How far a name's box lies from an arrow's shaft.
    const auto to_shaft = [](const Box& b, const CutArrow& ar) {
        if (seg_hits_box(ar.tail, ar.tip, b)) return 0.0;
        double best = seg_distance({(b.x0 + b.x1) / 2.0, (b.y0 + b.y1) / 2.0}, ar.tail, ar.tip);
        for (const Pt& e : {Pt{b.x0, b.y0}, Pt{b.x1, b.y0}, Pt{b.x0, b.y1}, Pt{b.x1, b.y1}})
            best = std::min(best, seg_distance(e, ar.tail, ar.tip));
        return best;
    };
    // A name reads as its own force's where its own arrow is nearer it
    // than any other cut member's.
    // Nor nearer a member of the kept portion (wholly on its side),
    // where it reads as that member's force.
    std::vector<std::pair<Pt, Pt>> kept_members;
    for (const SceneMember& m : ps.scene.members)
        if (kept.count(m.i) != 0 && kept.count(m.j) != 0)
            kept_members.push_back({ps.view.p(ps.view.at_node(m.i)), ps.view.p(ps.view.at_node(m.j))});
    const auto to_line = [](const Box& b, Pt p, Pt q) {
        if (seg_hits_box(p, q, b)) return 0.0;
        double best = 1e300;
        for (const Pt& e : {Pt{b.x0, b.y0}, Pt{b.x1, b.y0}, Pt{b.x0, b.y1}, Pt{b.x1, b.y1}})
            best = std::min(best, seg_distance(e, p, q));
        for (const Pt& e : {p, q})
            best = std::min(best, std::hypot(std::max({b.x0 - e.x, 0.0, e.x - b.x1}),
                                             std::max({b.y0 - e.y, 0.0, e.y - b.y1})));
        return best;
    };
    const auto owns = [&](const Box& b, const CutArrow& ar) {
        const double own = to_shaft(b, ar);
        return std::all_of(arrows.begin(), arrows.end(),
                           [&](const CutArrow& o) { return &o == &ar || own + 2.0 * s < to_shaft(b, o); }) &&
               std::all_of(kept_members.begin(), kept_members.end(),
                           [&](const auto& m) { return own < to_line(b, m.first, m.second); });
    };
    // "F" with the member's name as its subscript, as the equations
    // write it, centred where the plain name's box stands (which holds
    // it: the subscript is smaller).
    // (At `k` times the figure's size: smaller where the kept side has
    // room for no more beside its arrow.)
    const auto fonts = [&](double k) {
        return std::pair{FontSpec{k * 11.0 * s, "serif", "italic"}, FontSpec{k * 0.82 * 11.0 * s, "serif", "regular"}};
    };
    // The box of a name as written at `at`, the subscript with it.
    const auto box_at = [&](Pt at, const std::string& name, double k = 1.0) {
        const auto [f_font, sub_font] = fonts(k);
        const std::string key = name.substr(1);
        const double wf = ps.d.advance("F", f_font), wk = ps.d.advance(key, sub_font);
        const double x = at.x - (wf + wk) / 2.0;
        const Box a = ps.d.text_box({x, at.y - k * 1.0 * s}, "lm", "F", f_font);
        const Box b = ps.d.text_box({x + wf, at.y + k * 2.0 * s}, "lm", key, sub_font);
        return Box{std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
    };
    // (Along its line a name keeps the room it takes as written, the
    // letter's lift and the subscript's drop with it, as well as the plain
    // name's: a load's value beside it keeps an em from both, else the two
    // read as one label.)
    const auto write = [&](const Fit& f, const std::string& key, double k = 1.0) {
        const auto [f_font, sub_font] = fonts(k);
        const Box w = box_at(f.point, "F" + key, k);
        const Box taken{std::min(f.box.x0, w.x0), std::min(f.box.y0, w.y0), std::max(f.box.x1, w.x1),
                        std::max(f.box.y1, w.y1)};
        ps.ctx.placed.push_back(f.box);
        took_text(ps.ctx, taken, key);
        ps.cut_names.emplace_back(f.box, key);
        ps.d.rectangle(grow(f.box, 3.0, 2.0), WHITE);
        const double wf = ps.d.advance("F", f_font), wk = ps.d.advance(key, sub_font);
        const double x = f.point.x - (wf + wk) / 2.0;
        ps.d.text({x, f.point.y - k * 1.0 * s}, "lm", "F", f_font, ps.ctx.palette.unknown);
        ps.d.text({x + wf, f.point.y + k * 2.0 * s}, "lm", key, sub_font, ps.ctx.palette.unknown);
    };
    // The diagonals' names first: they have the least room.
    std::vector<const CutArrow*> order;
    for (const CutArrow& ar : arrows)
        if (std::fabs(ar.u.x) > 0.1 && std::fabs(ar.u.y) > 0.1) order.push_back(&ar);
    for (const CutArrow& ar : arrows)
        if (!(std::fabs(ar.u.x) > 0.1 && std::fabs(ar.u.y) > 0.1)) order.push_back(&ar);
    for (const CutArrow* pa : order) {
        const CutArrow& ar = *pa;
        const std::string name = "F" + ar.key;
        const Pt u = ar.u, n = ar.n, c = ar.c;
        // Beside the shaft on either side, further off, then behind
        // the tail; where the section line, the other cut members and
        // their names take all of those, further out still.
        std::vector<Pt> around;
        for (const double side : {-1.0, 1.0})
            for (const double off : {14.0, 22.0, 30.0})
                for (const double back : {0.0, 12.0, -8.0})
                    around.push_back({side * n.x * off * s - u.x * back * s - n.x * 14.0 * s,
                                      side * n.y * off * s - u.y * back * s - n.y * 14.0 * s});
        for (const double back : {24.0, 34.0})
            around.push_back({-u.x * back * s - n.x * 14.0 * s, -u.y * back * s - n.y * 14.0 * s});
        for (const double side : {-1.0, 1.0})
            for (const double off : {40.0, 50.0})
                for (const double back : {0.0, 16.0, 32.0})
                    around.push_back({side * n.x * off * s - u.x * back * s - n.x * 14.0 * s,
                                      side * n.y * off * s - u.y * back * s - n.y * 14.0 * s});
        // Last, ahead of the head toward the cut, on either side: in the
        // corner a diagonal makes with the chord or post it meets.
        for (const double side : {1.0, -1.0})
            for (const double ahead : {16.0, 24.0, 32.0})
                for (const double off : {18.0, 26.0, 34.0})
                    around.push_back({side * n.x * off * s + u.x * ahead * s - n.x * 14.0 * s,
                                      side * n.y * off * s + u.y * ahead * s - n.y * 14.0 * s});
        const Pt first{c.x + n.x * 14.0 * s, c.y + n.y * 14.0 * s};
        std::vector<Pt> places{first};
        for (const Pt& o : around) places.push_back(first + o);
        // Where it reads as its own force's, and is free.
        if (!ps.ctx.collecting) {
            // Beside its arrow, where it reads as its own force's: on the
            // kept portion's side of the section line (wholly, then its
            // middle), or at `level` 2 anywhere.
            const auto beside = [&](int level) {
                std::vector<Pt> owned;
                for (const Pt& q : places) {
                    const Box b = box_at(q, name);
                    // (Within 38 px of it: further off, a leader says whose
                    // name it is.)
                    if ((owns(b, ar) || owns(ps.d.text_box(q, "mm", name, font), ar)) &&
                        to_shaft(b, ar) <= 38.0 * s && (level == 2 || on_kept_side(b, level == 0)))
                        owned.push_back(q);
                }
                if (owned.empty()) return false;
                const Fit f = fit(ps.ctx, ps.d, owned, name, font, "mm", 2.0 * s, true);
                if (f.free) write(f, ar.key);
                return f.free;
            };
            if (beside(0) || beside(1)) continue;
            // Else the nearest free place round the arrow, on a leader
            // from its shaft that says whose name it is: the leader keeps
            // clear of the other names and of the other cut members'
            // arrows. First at the figure's size, crossing no member of the
            // kept part (the faint discarded part and the section line it
            // may); then smaller, wholly on the kept side; then where the
            // arrow stands in a panel too small for its name (a steep
            // diagonal cut beside a post), out of that panel across as few
            // of the kept part's members as may be, clear of its joints, to
            // free room on the kept side (leaving room round the joints for
            // their letters, then less); only then across the section line.
            struct Lead {
                Fit f;
                Pt from, to;
                double k = 1.0;
            };
            enum class Room { Near, Smaller, Across, Crowded, Beyond };
            const auto lead = [&](Room room) -> std::optional<Lead> {
                // (Smaller, yet no smaller than 8 px.)
                const double k = room == Room::Smaller ? std::max(0.82, 8.0 / (11.0 * s)) : 1.0;
                const FontSpec plain{k * 11.0 * s, "serif", "regular"};
                std::optional<Lead> best;
                double best_cost = 1e300;
                const bool across = room == Room::Across || room == Room::Crowded;
                for (double r = 12.0; r <= 122.0 && (across || !best); r += 6.0)
                    for (int kk = 0; kk < 24; ++kk) {
                        const double a = kk * PI / 12.0;
                        const Pt q{c.x + r * s * std::cos(a), c.y + r * s * std::sin(a)};
                        const Fit f = fit(ps.ctx, ps.d, {q}, name, plain, "mm", 2.0 * s, true);
                        if (!f.free) continue;
                        const Box written = box_at(f.point, name, k);
                        if (room == Room::Near && !on_kept_side(written, false)) continue;
                        if ((room == Room::Smaller || across) && !on_kept_side(grow(written, 3.0, 2.0)))
                            continue;
                        const Box bg = grow(written, 3.0, 2.0);
                        // The leader: from the shaft's point nearest the box
                        // to the box's edge.
                        const Pt mid{(bg.x0 + bg.x1) / 2.0, (bg.y0 + bg.y1) / 2.0};
                        const double t = std::clamp(((mid.x - ar.tail.x) * u.x + (mid.y - ar.tail.y) * u.y) /
                                                        std::max(1e-9, std::hypot(ar.tip.x - ar.tail.x, ar.tip.y - ar.tail.y)),
                                                    0.0, 1.0);
                        const Pt on = ar.tail + t * (ar.tip - ar.tail);
                        const Pt edge{std::clamp(on.x, bg.x0, bg.x1), std::clamp(on.y, bg.y0, bg.y1)};
                        const double dd = std::hypot(edge.x - on.x, edge.y - on.y);
                        if (dd < 4.0 * s) continue;
                        int crossings = 0;
                        bool bad = false;
                        for (std::size_t mk = 0; mk < ps.scene.members.size() && !bad; ++mk) {
                            const SceneMember& m = ps.scene.members[mk];
                            if (m.key == ar.key || m.style == k::STYLE_FADED) continue;
                            const auto [p, q2] = ps.ends[mk];
                            if (seg_gap(on, edge, p, q2) < 1.0 && seg_distance(on, p, q2) > 1.0) {
                                ++crossings;
                                // (Across a member at 20° or more, where
                                // the leader reads as no part of it.)
                                const double lm = std::hypot(q2.x - p.x, q2.y - p.y);
                                const double sine = std::fabs((q2.x - p.x) * (edge.y - on.y) - (q2.y - p.y) * (edge.x - on.x)) /
                                                    std::max(1e-9, lm * dd);
                                bad = !across || sine < 0.34;
                            }
                        }
                        // Across a member, the leader keeps well clear of the
                        // kept part's joints, where the crossing reads as no
                        // joint's, and the name leaves the room round them
                        // to their letters.
                        if (!bad && crossings > 0)
                            for (const std::string& j : ps.scene.truss_side) {
                                const Pt jp = ps.view.p(ps.view.at_node(j));
                                const double gx = std::max({bg.x0 - jp.x, 0.0, jp.x - bg.x1});
                                const double gy = std::max({bg.y0 - jp.y, 0.0, jp.y - bg.y1});
                                if ((seg_distance(jp, on, edge) < 8.0 * s && std::hypot(jp.x - on.x, jp.y - on.y) > 1.0) ||
                                    std::hypot(gx, gy) < (room == Room::Crowded ? 8.0 : 16.0) * s)
                                    bad = true;
                            }
                        for (const Box& o : ps.ctx.placed)
                            if (!bad && seg_hits_box(on, edge, o)) bad = true;
                        for (const CutArrow& o : arrows)
                            if (!bad && &o != &ar && seg_gap(on, edge, o.tail, o.tip) < 6.0 * s) bad = true;
                        if (bad) continue;
                        // (Each member crossed costs as much as a leader
                        // 200 px longer.)
                        const double cost = dd + 200.0 * s * crossings;
                        if (cost >= best_cost) continue;
                        best = Lead{f, on, edge, k};
                        best->f.box = written;
                        best_cost = cost;
                    }
                return best;
            };
            std::optional<Lead> best;
            for (const Room room : {Room::Near, Room::Smaller, Room::Across, Room::Crowded})
                if (!best) best = lead(room);
            if (!best && beside(2)) continue;
            if (!best) best = lead(Room::Beyond);
            if (best) {
                ps.d.line(best->from, best->to, ps.ctx.palette.unknown, std::max(1.0, std::trunc(s)));
                block(ps.ctx, best->from, best->to, 1.0 * s);
                write(best->f, ar.key, best->k);
                continue;
            }
        }
        if (ps.ctx.collecting) continue;
        std::vector<Pt> rest{first};
        for (const Pt& o : around) rest.push_back(first + o);
        for (double r = 40.0; r <= 120.0; r += 8.0)
            for (int kk = 0; kk < 24; ++kk)
                rest.push_back({ar.c.x + r * s * std::cos(kk * PI / 12.0), ar.c.y + r * s * std::sin(kk * PI / 12.0)});
        write(fit(ps.ctx, ps.d, rest, name, font, "mm", 2.0 * s, true), ar.key);
    }
}

}  // namespace ui_tk::figure_render::pass
