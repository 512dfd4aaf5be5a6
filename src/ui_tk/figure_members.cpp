// The supports, the members (with their releases, styles and highlights)
// and the joint letters of a figure.
#include "ui_tk/figure_pass.hpp"

#include "draw/placement.hpp"
#include "solution/scene_keys.hpp"
#include "ui_tk/box_grid.hpp"

#include <algorithm>
#include <array>
#include <set>
#include <limits>
#include <optional>
#include <tuple>
#include <unordered_map>

namespace ui_tk::figure_render::pass {

namespace k = solution::scene_keys;
using namespace detail;

void supports_layer(Pass& ps) {
    // A free body has its supports replaced by their reactions: only a
    // faint outline says where each stood.
    const Rgb color = ps.scene.free_body ? ps.ctx.palette.fade : ps.ctx.palette.ink;
    for (const SceneSupport& sup : ps.scene.supports)
        if (ps.view.node.count(sup.node) != 0) support(ps.d, ps.view, sup, ps.s, color);
}

namespace {

// The joints where no two members are joined rigidly: of the two or more
// members meeting there, all but one at most are released at it.  Such a
// joint is a hinge, drawn as one circle on the joint; a release at a joint
// that stays rigid for the others is drawn at its member's end, touching
// the joint on that member's side.
std::set<std::string> hinge_joints(const Scene& scene) {
    std::map<std::string, std::pair<int, int>> ends;  // (members, rigid ends)
    for (const SceneMember& m : scene.members) {
        if (m.i == m.j) continue;
        auto& [all_i, rigid_i] = ends[m.i];
        ++all_i;
        if (!m.release_i) ++rigid_i;
        auto& [all_j, rigid_j] = ends[m.j];
        ++all_j;
        if (!m.release_j) ++rigid_j;
    }
    std::set<std::string> out;
    for (const SceneMember& m : scene.members)
        for (const auto& [key, released] : {std::pair{m.i, m.release_i}, std::pair{m.j, m.release_j}}) {
            const auto& [all, rigid] = ends[key];
            if (released && all >= 2 && rigid <= 1) out.insert(key);
        }
    return out;
}

// The point `run` px along a polyline from its first point (its last point
// where the polyline is shorter).
Pt along(const std::vector<Pt>& line, double run) {
    for (std::size_t k = 1; k < line.size(); ++k) {
        const Pt p = line[k - 1], q = line[k];
        const double len = std::hypot(q.x - p.x, q.y - p.y);
        if (len >= run && len > 0.0) return {p.x + (q.x - p.x) * run / len, p.y + (q.y - p.y) * run / len};
        run -= len;
    }
    return line.back();
}

}  // namespace

std::vector<Pt> release_circles(const Pass& ps) {
    const double s = ps.s;
    const std::set<std::string> hinges = hinge_joints(ps.scene);
    std::vector<Pt> circles;
    const auto joint_at = [&ps](const std::string& key) {
        if (ps.scene.deformed)
            if (const auto it = ps.scene.deformed->joints_at.find(key); it != ps.scene.deformed->joints_at.end())
                return ps.view.p(it->second);
        return ps.view.p(ps.view.at_node(key));
    };
    for (const std::string& key : hinges)
        if (ps.view.node.count(key) != 0) circles.push_back(joint_at(key));
    for (const SceneMember& m : ps.scene.members) {
        const Pt a = ps.view.p(ps.view.at_node(m.i));
        const Pt b = ps.view.p(ps.view.at_node(m.j));
        // A release at a rigid joint: 9 px along the member from its end,
        // along the deflected member where the figure draws one (the
        // undeflected outline carries no release of its own).
        const std::vector<Pt>* curve = nullptr;
        if (ps.scene.deformed)
            if (const auto it = ps.scene.deformed->curve_of.find(m.key); it != ps.scene.deformed->curve_of.end())
                if (ps.scene.deformed->curves[it->second].size() >= 2) curve = &ps.scene.deformed->curves[it->second];
        const auto release = [&](Pt end, Pt other, bool from_i) {
            if (curve != nullptr) {
                std::vector<Pt> px;
                px.reserve(curve->size());
                for (const Pt& q : *curve) px.push_back(ps.view.p(q));
                if (!from_i) std::reverse(px.begin(), px.end());
                circles.push_back(along(px, 9.0 * s));
                return;
            }
            const double ang = std::atan2(other.y - end.y, other.x - end.x);
            circles.push_back({end.x + 9.0 * s * std::cos(ang), end.y + 9.0 * s * std::sin(ang)});
        };
        if (m.release_i && hinges.count(m.i) == 0) release(a, b, true);
        if (m.release_j && hinges.count(m.j) == 0) release(b, a, false);
    }
    return circles;
}

std::vector<AxialLabel> member_layer(Pass& ps) {
    const Palette& pal = ps.ctx.palette;
    const double s = ps.s;
    std::vector<AxialLabel> labels;
    // The releases' circles, drawn over the members and the deformed shape.
    const std::vector<Pt> circles = release_circles(ps);
    for (const SceneMember& m : ps.scene.members) {
        const Pt a = ps.view.p(ps.view.at_node(m.i));
        const Pt b = ps.view.p(ps.view.at_node(m.j));
        ps.ends.emplace_back(a, b);
        Rgb color = pal.ink;
        double width = ps.lw;
        if (ps.scene.deformed) {
            color = MUTED_GREY;
            width = width_of(1.2, s);
        }
        double N = 0.0;
        if (ps.scene.axial) {
            auto it = ps.scene.axial->find(m.key);
            N = it == ps.scene.axial->end() ? 0.0 : it->second;
            color = N > 1e-09 ? pal.tension : N < -1e-09 ? pal.compression : MUTED_GREY;
            width = width_of(3.0, s);
        }
        if (m.style == k::STYLE_FADED) {
            color = pal.fade;
        } else if (m.style == k::STYLE_HIGHLIGHT || m.style == k::STYLE_CUT || ps.hl.count(m.key) != 0) {
            color = pal.hil;
            width = width_of(4.0, s);
        }
        if (ps.scene.axial && std::fabs(N) <= 1e-09)
            dashed(ps.d, a, b, color, width, 8.0 * s);
        else
            solid(ps.d, a, b, color, width);
        if (ps.scene.axial && ps.scene.axial_labels) {
            const auto printed = ps.scene.axial_texts.find(m.key);
            labels.push_back({a, b, !m.valued ? std::string() : printed != ps.scene.axial_texts.end() ? printed->second : axial_text(N),
                              color, N, !m.valued});
        }
    }
    if (ps.scene.deformed)
        for (const auto& curve : ps.scene.deformed->curves) {
            std::vector<Pt> px;
            for (const Pt& q : curve) px.push_back(ps.view.p(q));
            ps.d.polyline(px, pal.deform, width_of(2.5, s));
        }
    for (const Pt& c : circles) {
        const double r = 4.5 * s;
        ps.d.ellipse({c.x - r, c.y - r, c.x + r, c.y + r}, WHITE, pal.ink, width_of(1.5, s));
    }
    // A force diagram is washed over its supports (drawn before it).
    if (!ps.scene.diagram) supports_layer(ps);
    return labels;
}

namespace {

// The white backing of a joint's letter: its box, drawn back off the
// members' strokes it would cut into (a letter beside a member placed
// within its margin, as beside an inclined leg at its base, would take a
// bite out of the stroke, a jog in its line), by up to 3 px a side (at
// scale 1).  A deformed shape's letters stand by its deflected members,
// drawn over the original ones: the box is drawn back off their strokes
// too.
Box letter_backing(const Pass& ps, Box b) {
    const auto meets = [&](const Box& box, Pt a, Pt e, double half) {
        return draw::placement::seg_hits_box(a, e, {box.x0 - half, box.y0 - half, box.x1 + half, box.y1 + half});
    };
    const Box start = b;
    const auto draw_back = [&](Pt a, Pt e, double half) {
        for (int step = 0; step < 16 * ps.s && meets(b, a, e, half); ++step) {
            const Pt c{(b.x0 + b.x1) / 2.0, (b.y0 + b.y1) / 2.0};
            const double vx = e.x - a.x, vy = e.y - a.y, L2 = vx * vx + vy * vy;
            const double t = L2 > 0.0 ? std::clamp(((c.x - a.x) * vx + (c.y - a.y) * vy) / L2, 0.0, 1.0) : 0.0;
            const Pt q{a.x + t * vx, a.y + t * vy};
            const double w = std::max(b.x1 - b.x0, 1e-9), h = std::max(b.y1 - b.y0, 1e-9);
            if (std::fabs(q.x - c.x) / w >= std::fabs(q.y - c.y) / h)
                (q.x > c.x ? b.x1 : b.x0) += q.x > c.x ? -0.5 : 0.5;
            else
                (q.y > c.y ? b.y1 : b.y0) += q.y > c.y ? -0.5 : 0.5;
        }
    };
    for (const auto& [a, e] : ps.ends) draw_back(a, e, ps.lw / 2.0 + 0.5);
    if (ps.scene.deformed) {
        const double half = width_of(2.5, ps.s) / 2.0 + 0.5;
        for (const std::vector<Pt>& curve : ps.scene.deformed->curves)
            for (std::size_t k = 1; k < curve.size(); ++k) draw_back(ps.view.p(curve[k - 1]), ps.view.p(curve[k]), half);
    }
    // (A letter through a member keeps its whole backing: it is left as
    // placed.  A deformed shape's deflected strokes are twice a member's
    // width, and a letter's box beside one across its corner is drawn
    // back a pixel further.)
    const double most = (ps.scene.deformed ? 4.0 : 3.0) * ps.s;
    if (b.x0 - start.x0 > most || start.x1 - b.x1 > most || b.y0 - start.y0 > most || start.y1 - b.y1 > most) return start;
    return b;
}

}  // namespace

void joint_letters(Pass& ps, bool early) {
    const double s = ps.s;
    // Joints closer than two letters' room get smaller letters, down to
    // 8 px.
    // The joints in pixels, and their order from left to right: a pair
    // further apart across than the closest pair so far is no closer, so
    // each joint is measured only against those right of it within that.
    // (A shape drawn apart from where its joints stand, as a cable's
    // drawn shape under its loaded one, has its joints drawn and named
    // where they stand.)
    // A magnified deformed shape (one with a scale) is drawn over the
    // structure as it stands: each joint's dot is drawn where its members
    // carry it, but every letter names the joint where it stands, on the
    // undeflected outline, so that all of them are read from one place.
    const bool magnified = ps.scene.deformed && ps.scene.deformed->scale > 0.0;
    const auto drawn_at = [&ps](const SceneNode& n) {
        if (ps.scene.deformed)
            if (const auto it = ps.scene.deformed->joints_at.find(n.key); it != ps.scene.deformed->joints_at.end())
                return ps.view.p(it->second);
        return ps.view.p(n.x, n.y);
    };
    const auto at_key = [&ps, magnified](const std::string& key) {
        if (ps.scene.deformed && !magnified)
            if (const auto it = ps.scene.deformed->joints_at.find(key); it != ps.scene.deformed->joints_at.end())
                return ps.view.p(it->second);
        return ps.view.p(ps.view.at_node(key));
    };
    const auto at = [&ps, &drawn_at, magnified](const SceneNode& n) {
        return magnified ? ps.view.p(n.x, n.y) : drawn_at(n);
    };
    const std::size_t count = ps.scene.nodes.size();
    std::vector<Pt> px(count);
    for (std::size_t a = 0; a < count; ++a) px[a] = at(ps.scene.nodes[a]);
    std::vector<std::size_t> by_x(count);
    for (std::size_t a = 0; a < count; ++a) by_x[a] = a;
    // (A joint off the numbers, which has no order, has every pair measured.)
    const bool ordered = std::all_of(px.begin(), px.end(), [](Pt p) { return std::isfinite(p.x); });
    if (ordered)
        std::stable_sort(by_x.begin(), by_x.end(), [&px](std::size_t a, std::size_t b) { return px[a].x < px[b].x; });
    const auto within = [&](std::size_t i, std::size_t j, double across) {
        return !ordered || px[by_x[j]].x - px[by_x[i]].x < across;
    };
    double spacing = 1e300;
    for (std::size_t i = 0; i < count; ++i)
        for (std::size_t j = i + 1; j < count && within(i, j, spacing); ++j) {
            const Pt p = px[by_x[i]], q = px[by_x[j]];
            spacing = std::min(spacing, std::hypot(p.x - q.x, p.y - q.y));
        }
    // Below scale 1 the size is the whole pixels the letters would have at
    // scale 1, times s: the whole pixels of 0.6 × spacing at a small scale
    // make the letters larger beside their joints than at scale 1.
    const double whole = s < 1.0 ? std::trunc(0.6 * spacing / s) * s : std::trunc(0.6 * spacing);
    double size = std::clamp(whole, 8.0 * s, 14.0 * s);
    // Smaller still, down to 8 px, until the longest name fits between two
    // neighbours, so that a row of letters along a chord never stacks.
    std::size_t longest = 0;
    const SceneNode* widest = nullptr;
    for (const SceneNode& n : ps.scene.nodes)
        if (n.key.size() > longest) longest = n.key.size(), widest = &n;
    while (widest != nullptr && size > 8.0 * s &&
           ps.d.advance(widest->key, {std::trunc(size), "serif", "bold"}) + 5.0 * s > spacing)
        size -= 1.0 * s;
    size = std::max(size, 8.0 * s);
    // The first angles are the usual corners and sides; the rest fill in
    // every 15 degrees, for joints crowded by loads, members and the
    // deformed shape.
    static const std::vector<double> ANGLES = [] {
        std::vector<double> out{135, 45, 225, 315, 180, 0, 90, 270, 160, 20, 200, 340};
        for (int deg = 0; deg < 360; deg += 15)
            if (std::find(out.begin(), out.end(), static_cast<double>(deg)) == out.end()) out.push_back(deg);
        return out;
    }();
    // The way to a place at `deg` degrees, (cos, sin): at a whole degree
    // from a table made once (every place tried at every joint is at one
    // but a truss chord joint's open side).
    static const std::array<std::pair<double, double>, 360> WHOLE_DEGREES = [] {
        std::array<std::pair<double, double>, 360> out{};
        for (int deg = 0; deg < 360; ++deg) {
            const double th = static_cast<double>(deg) * PI / 180.0;
            out[static_cast<std::size_t>(deg)] = {std::cos(th), std::sin(th)};
        }
        return out;
    }();
    const auto way_to = [](double deg) {
        if (deg >= 0.0 && deg < 360.0 && deg == std::floor(deg)) return WHOLE_DEGREES[static_cast<std::size_t>(deg)];
        const double th = deg * PI / 180.0;
        return std::pair{std::cos(th), std::sin(th)};
    };
    const std::set<std::string> hinges = hinge_joints(ps.scene);
    // (The dots are drawn once, with the letters placed after the values.)
    for (const SceneNode& n : ps.scene.nodes) {
        if (early || hinges.count(n.key) != 0) continue;  // its circle marks it
        const Pt J = drawn_at(n);
        const double r = 3.0 * s;
        ps.d.ellipse({J.x - r, J.y - r, J.x + r, J.y + r}, ps.ctx.palette.ink, std::nullopt, 1.0);
    }
    // The pass that finds the marks places no letters: a letter is no mark.
    if (ps.ctx.collecting) return;
    // Along a chord whose joints are closer than a letter's width, every
    // second letter takes a second row further out, so the row never
    // overprints.
    std::map<std::string, bool> second_row;
    if (widest != nullptr) {
        const Box wb = ps.d.text_box({0.0, 0.0}, "mm", widest->key, {std::trunc(size), "serif", "bold"});
        std::map<long, std::vector<std::pair<double, std::string>>> rows;
        for (const SceneNode& n : ps.scene.nodes) {
            const Pt J = at(n);
            rows[std::lround(J.y)].push_back({J.x, n.key});
        }
        for (auto& [y, row] : rows) {
            std::sort(row.begin(), row.end());
            bool tight = false;
            for (std::size_t k = 0; k + 1 < row.size(); ++k)
                if (row[k + 1].first - row[k].first < wb.x1 - wb.x0 + 5.0 * s) tight = true;
            if (tight)
                for (std::size_t k = 0; k < row.size(); ++k) second_row[row[k].second] = k % 2 == 1;
        }
    }
    const double row_step = [&] {
        const Box hb = ps.d.text_box({0.0, 0.0}, "mm", "A", {std::trunc(size), "serif", "bold"});
        return hb.y1 - hb.y0 + 6.0 * s;
    }();
    // The members at each joint, in the scene's order.
    std::map<std::string_view, std::vector<const SceneMember*>> at_joint;
    for (const SceneMember& m : ps.scene.members) {
        at_joint[m.i].push_back(&m);
        if (m.j != m.i) at_joint[m.j].push_back(&m);
    }
    // A pass drawn again for the short load labels puts the letters where
    // the first pass put them: nothing drawn before them differs.
    // Those placed before a diagram's values are placed there; the others
    // after the values.
    const bool split = ps.scene.diagram && !ps.ctx.letters_first.empty();
    if (ps.ctx.letters && !split && !ps.ctx.letters->empty() && ps.ctx.letters->size() == ps.scene.nodes.size()) {
        for (std::size_t k = 0; k < ps.scene.nodes.size(); ++k) {
            const SceneNode& n = ps.scene.nodes[k];
            const Rgb color = ps.hl.count("point:" + n.key) != 0 ? ps.ctx.palette.hil : ps.ctx.palette.ink;
            const auto& [P, b, font] = (*ps.ctx.letters)[k];
            if (font.size == 0.0) {
                ++ps.ctx.letters_left_out;
                continue;
            }
            ps.ctx.placed.push_back(b);
            took_text(ps.ctx, b, n.key);
            ps.d.rectangle(letter_backing(ps, b), WHITE);
            ps.d.text(P, "mm", n.key, font, color);
        }
        return;
    }
    // The joints near each joint: those a letter placed beside it could sit
    // nearer to than to its own, within the reach along both axes; each
    // joint's list in the joints' order, and again from left to right with
    // the joints' x (a test of the joints as near a point as its own looks
    // only at those within that distance across).  Found the first time a
    // joint asks, through cells of the reach (the joints inside a large
    // frame, whose letters are left out at once, never ask); whether one is
    // as near a letter's place as its own, through smaller cells round it.
    const double reach = 100.0 * s;
    std::unordered_map<std::int64_t, std::vector<std::size_t>> cells;
    const auto cell_of = [reach](double v) { return static_cast<std::int64_t>(std::floor(v / reach)); };
    const auto cell_key = [](std::int64_t cx, std::int64_t cy) { return cx * 4194304 + cy; };
    // And smaller cells, for the joints near a letter's place.
    const double close_cell = 24.0 * s;
    std::unordered_map<std::int64_t, std::vector<std::size_t>> close_cells;
    const auto close_of = [close_cell](double v) { return static_cast<std::int64_t>(std::floor(v / close_cell)); };
    const bool cellular = std::isfinite(reach) && std::isfinite(close_cell) && close_cell > 0.0 &&
                          std::all_of(px.begin(), px.end(), [&](Pt p) {
                              return !std::isfinite(p.x) || !std::isfinite(p.y) ||
                                     (std::fabs(p.x / close_cell) < 1e6 && std::fabs(p.y / close_cell) < 1e6);
                          });
    if (cellular)
        for (std::size_t a = 0; a < count; ++a)
            if (std::isfinite(px[a].x) && std::isfinite(px[a].y)) {
                cells[cell_key(cell_of(px[a].x), cell_of(px[a].y))].push_back(a);
                close_cells[cell_key(close_of(px[a].x), close_of(px[a].y))].push_back(a);
            }
    std::vector<std::optional<std::vector<std::size_t>>> around_of(count);
    std::vector<std::optional<std::vector<std::pair<double, std::size_t>>>> around_x_of(count);
    const auto near_enough = [&](std::size_t a, std::size_t b) {
        return a != b && std::fabs(px[a].x - px[b].x) < reach && std::fabs(px[a].y - px[b].y) < reach;
    };
    const auto around = [&](std::size_t a) -> const std::vector<std::size_t>& {
        if (!around_of[a]) {
            std::vector<std::size_t> near;
            if (!cellular) {
                for (std::size_t b = 0; b < count; ++b)
                    if (near_enough(a, b)) near.push_back(b);
            } else if (std::isfinite(px[a].x) && std::isfinite(px[a].y)) {
                // (The cells a hair wider than the reach either way: no
                // rounding leaves a joint within it out.)
                const double wide = 1.01 * reach + 1.0;
                for (std::int64_t cx = cell_of(px[a].x - wide); cx <= cell_of(px[a].x + wide); ++cx)
                    for (std::int64_t cy = cell_of(px[a].y - wide); cy <= cell_of(px[a].y + wide); ++cy)
                        if (const auto it = cells.find(cell_key(cx, cy)); it != cells.end())
                            for (const std::size_t b : it->second)
                                if (near_enough(a, b)) near.push_back(b);
                std::sort(near.begin(), near.end());
            }
            around_of[a] = std::move(near);
        }
        return *around_of[a];
    };
    const auto around_x = [&](std::size_t a) -> const std::vector<std::pair<double, std::size_t>>& {
        if (!around_x_of[a]) {
            std::vector<std::pair<double, std::size_t>> list;
            for (const std::size_t o : around(a)) list.push_back({px[o].x, o});
            std::sort(list.begin(), list.end());
            around_x_of[a] = std::move(list);
        }
        return *around_x_of[a];
    };
    // Those of joint `ni` whose x may lie within `reach` of x (a hair more:
    // each is then tested as before).
    const auto across_from = [&](std::size_t ni, double x, double reach, const auto& f) {
        const auto& list = around_x(ni);
        const double lo = x - reach - 1.0, hi = x + reach + 1.0;
        if (!(lo <= hi)) {
            for (const auto& [ox, o] : list)
                if (f(o)) return true;
            return false;
        }
        for (auto it = std::lower_bound(list.begin(), list.end(), std::pair{lo, std::size_t{0}});
             it != list.end() && it->first <= hi; ++it)
            if (f(it->second)) return true;
        return false;
    };
    // The bands of a force diagram, which a letter keeps beside rather
    // than over (a white box on a band hides the value it shows).
    // (Found through a grid of their extents, and each tested by its rows
    // of edges, sorted out the first time a letter's place comes near it:
    // a large frame has a band on every member, each of many stations, and
    // most of its letters are left out before their places are counted.)
    const std::vector<std::vector<Pt>> fills = diagram_fills(ps);
    draw::placement::Indexed<Box> fill_extents;
    std::vector<std::optional<box_grid::RowedPolygon>> bands(fills.size());
    for (const std::vector<Pt>& poly : fills) {
        Box e{1e300, 1e300, -1e300, -1e300};
        for (const Pt& q : poly) e = {std::min(e.x0, q.x), std::min(e.y0, q.y), std::max(e.x1, q.x), std::max(e.y1, q.y)};
        fill_extents.push_back(e);
    }
    // (`enough`: whether a cost of that much for the bands already makes
    // the place no better than the best so far; the count stops there.)
    // (A band met by the box's white margin to within half a pixel, not
    // only by its inside: a letter's white box shows on a band it grazes.)
    const auto on_fill = [&](const Box& given, const auto& enough) {
        const Box b = grow(given, 0.5, 0.5);
        int met = 0;
        fill_extents.visit(b, [&](std::uint32_t k) {
            if (!bands[k]) bands[k].emplace(fills[k]);
            if (!bands[k]->meets(b)) return false;
            ++met;
            return enough(0.5 * met);
        });
        return 0.5 * met;
    };
    // Whether a line passes through a box (crossings(…, 1) != 0).  A box
    // holding whole a pixel that holds one of the points seg_hits_box tries
    // along a line has that line through it: once a figure has asked often
    // (a large frame's joints, each of whose places has a line through it),
    // the pixels of those points answer most places at once.
    std::optional<box_grid::CoverMask> lined;
    std::size_t line_asks = 0;
    const auto line_through = [&](const Box& b) {
        if (!lined && ++line_asks > 4096) {
            lined.emplace(static_cast<int>(std::ceil(std::max(0.0, static_cast<double>(ps.view.width)))),
                          static_cast<int>(std::ceil(std::max(0.0, static_cast<double>(ps.view.height)))));
            for (const auto& [a, c] : ps.ctx.segments)
                for (int kk = 0; kk <= 16; ++kk) {
                    const double t = kk / 16.0;
                    lined->point({a.x + t * (c.x - a.x), a.y + t * (c.y - a.y)});
                }
            lined->finish();
        }
        return (lined && lined->covers(b)) || draw::placement::crossings(ps.ctx.segments, b, 1) != 0;
    };
    // A chain hung between its ends (a cable): no joint joins three members,
    // every inner one bends by less than 45 degrees, and each bent one lies
    // below the line between its neighbours.  Its joints stand in one row a
    // segment apart: a letter between two of them reads as either's unless
    // it is plainly nearer its own, every other joint half as far again
    // from it; so each inner joint's letter goes first to the open side of
    // its bend, square to the cable, below it where the cable runs
    // straight.
    const bool hung = [&] {
        if (ps.scene.members.size() < 2 || at_joint.size() < 3) return false;
        bool bent = false;
        for (const auto& [key, meets] : at_joint) {
            if (meets.size() > 2) return false;
            if (meets.size() < 2) continue;
            const Pt J = at_key(std::string(key));
            const Pt a = at_key(meets[0]->i == key ? meets[0]->j : meets[0]->i);
            const Pt b = at_key(meets[1]->i == key ? meets[1]->j : meets[1]->i);
            const double la = std::hypot(a.x - J.x, a.y - J.y), lb = std::hypot(b.x - J.x, b.y - J.y);
            if (!(la > 0.0) || !(lb > 0.0)) return false;
            // (The cosine of the angle between the two members: -1 in line.)
            const double cos_ab = ((a.x - J.x) * (b.x - J.x) + (a.y - J.y) * (b.y - J.y)) / (la * lb);
            if (cos_ab > -std::cos(PI / 4.0)) return false;
            // Below the line from a to b: y grows downwards on the canvas.
            const double chord_y = a.x == b.x ? (a.y + b.y) / 2.0 : a.y + (b.y - a.y) * (J.x - a.x) / (b.x - a.x);
            if (cos_ab > -1.0 + 1e-6) {
                if (J.y < chord_y) return false;
                bent = true;
            }
        }
        return bent;
    }();
    const double clear_by = hung ? 1.5 : 1.0;
    // Under a spread load a hung chain's sag is written under it, tied by a
    // leader up to its line's foot: the letters keep off the way down from
    // there, room for the sag's symbol across it, and where they can off
    // the room its whole value takes there.
    std::optional<Box> sag_way, sag_room;
    if (hung && std::any_of(ps.scene.loads.begin(), ps.scene.loads.end(),
                            [](const SceneLoad& ld) { return ld.member && (ld.w1 || ld.w2); }))
        for (const SceneDimension& dim : ps.scene.dimensions) {
            if (dim.axis != k::SAG || !dim.at || ps.view.node.count(dim.i) == 0 || ps.view.node.count(dim.j) == 0)
                continue;
            const double x = sag_line(ps.ctx, ps.view, dim, s).x, low = ps.view.p(0.0, dim.from).y;
            const double half = ps.d.advance(dim.label, {11.0 * s, "serif", "regular"}) / 2.0 + 3.0 * s;
            sag_way = Box{x - 5.0 * s, low, x + 5.0 * s, low + 40.0 * s};
            sag_room = Box{x - half, low, x + half, low + 40.0 * s};
        }
    const auto box_meets = [](const std::optional<Box>& o, const Box& b) {
        return o && b.x0 < o->x1 && b.x1 > o->x0 && b.y0 < o->y1 && b.y1 > o->y0;
    };
    const auto on_sag_way = [&](const Box& b) { return box_meets(sag_way, b); };

    // Whether a letter's place lies on a mark: one the marks' pass found,
    // or a moment's ring where the pass before this one drew it (the marks'
    // pass, which writes no names, may have drawn it elsewhere).  Its own
    // joint's dot is no mark to it, so long as the letter itself (the box
    // without its 2 px × s margin) keeps off it: a letter stands right
    // beside its dot.
    // A member's outline, drawn along its line a pixel or so (times s)
    // either side, is to a letter one of the member's own edges: the box
    // keeps its 2 px (times s) margin off it, as off a symbol, and a pixel
    // more off the line itself, as off every other mark.  (Right beside a
    // bottom chord's joint, over a bearing's ground, that pixel more off
    // the outline took the last place by the dot.)
    const auto outline_edge = [&](Pt p, Pt q) {
        const double off_line = 0.5 * s, within = 1.6 * s;
        const Box reach{std::min(p.x, q.x) - within, std::min(p.y, q.y) - within, std::max(p.x, q.x) + within,
                        std::max(p.y, q.y) + within};
        return ps.ctx.segments.visit(reach, [&](std::uint32_t k) {
            const auto& seg = ps.ctx.segments[k];
            const auto& a = seg.first;
            const auto& c = seg.second;
            const double L = std::hypot(c.x - a.x, c.y - a.y);
            if (!(L > 0.0)) return false;
            const auto beside = [&](Pt r) {
                const double along = ((r.x - a.x) * (c.x - a.x) + (r.y - a.y) * (c.y - a.y)) / L;
                const double across = std::fabs((r.x - a.x) * (c.y - a.y) - (r.y - a.y) * (c.x - a.x)) / L;
                return across >= off_line && across <= within && along >= -within && along <= L + within;
            };
            return beside(p) && beside(q);
        });
    };
    // (The outlines among the marks met are told apart after the marks'
    // search: a store's search asks no other store meanwhile.)
    std::vector<std::pair<Pt, Pt>> met;
    const auto on_a_mark = [&](const Box& b, const Box& own_dot) {
        const Box t{b.x0 - s, b.y0 - s, b.x1 + s, b.y1 + s};
        met.clear();
        const bool marked = ps.ctx.marks.visit(t, [&](std::uint32_t k) {
            const auto& [p, q] = ps.ctx.marks[k];
            if (!draw::placement::seg_hits_box(p, q, t)) return false;
            if (draw::placement::seg_hits_box(p, q, b)) return true;
            met.push_back({p, q});
            return false;
        });
        if (marked ||
            std::any_of(met.begin(), met.end(), [&](const auto& m) { return !outline_edge(m.first, m.second); }))
            return true;
        // (And the dots but its own, as on_mark_but.)
        return ps.ctx.discs.visit(t, [&](std::uint32_t k) {
                   const Box& d = ps.ctx.discs[k];
                   return d.x0 < t.x1 && t.x0 < d.x1 && d.y0 < t.y1 && t.y0 < d.y1 &&
                          !(d.x0 == own_dot.x0 && d.y0 == own_dot.y0 && d.x1 == own_dot.x1 && d.y1 == own_dot.y1);
               });
    };
    const auto marked_at = [&](const Box& b, const Box& own_dot) {
        const Box bare{b.x0 + 2.0 * s, b.y0 + 2.0 * s, b.x1 - 2.0 * s, b.y1 - 2.0 * s};
        if (bare.x0 < own_dot.x1 && own_dot.x0 < bare.x1 && bare.y0 < own_dot.y1 && own_dot.y0 < bare.y1) return true;
        if (fills.empty() ? on_a_mark(b, own_dot) : on_mark(ps.ctx, b)) return true;
        const Box t{b.x0 - s, b.y0 - s, b.x1 + s, b.y1 + s};
        return std::any_of(ps.ctx.rings_before.begin(), ps.ctx.rings_before.end(),
                           [&](const std::pair<Pt, Pt>& q) { return draw::placement::seg_hits_box(q.first, q.second, t); });
    };
    // The joints that forces hang from.
    std::set<std::string> hanging;
    for (const SceneLoad& ld : ps.scene.loads)
        if (ld.node && ld.stack == 0 && joint_arrow(ps.scene, ps.view.node, ld, ps.view.joint_members) == JointArrow::pull)
            hanging.insert(*ld.node);
    // The letters placed so far, and whether joint `key`'s letter at a
    // place (its box grown by 2 px × s) would put a truss section's force
    // as named at the cut in the row of the letters, where it reads as a
    // joint's name or the letter as beside another joint ("N F_LO", "L
    // F_LN P"): beside the name on its line, or the other side of it from
    // a letter placed before that stood in no row with it alone.  (By a
    // joint of its own member, the name, which holds the joint's letter,
    // names that joint with it: those letters make no row with it.)  A
    // name some letters placed before already row is not held against
    // every place of the next.
    std::vector<std::pair<Box, std::string>> placed_letters;
    std::vector<Box> others;
    const auto rows_a_cut_name = [&](const std::string& key, const Box& b) {
        if (ps.cut_names.empty()) return false;
        return std::any_of(ps.cut_names.begin(), ps.cut_names.end(), [&](const auto& name) {
            const auto m = ps.members.find(name.second);
            const auto own = [&](const std::string& k) {
                return m != ps.members.end() && (m->second->i == k || m->second->j == k);
            };
            if (own(key)) return false;
            others.clear();
            others.push_back(b);
            if (detail::in_a_letter_row(others, name.first, s)) return true;
            others.clear();
            for (const auto& [box, k] : placed_letters)
                if (!own(k)) others.push_back(box);
            if (detail::in_a_letter_row(others, name.first, s)) return false;
            others.push_back(b);
            return detail::in_a_letter_row(others, name.first, s);
        });
    };
    for (const SceneNode& n : ps.scene.nodes) {
        detail::stop_point();
        if (split && early != (ps.ctx.letters_first.count(n.key) != 0)) continue;
        const std::size_t ni = static_cast<std::size_t>(&n - ps.scene.nodes.data());
        const Pt J = px[ni];
        const Box own_dot{J.x - 3.0 * s, J.y - 3.0 * s, J.x + 3.0 * s, J.y + 3.0 * s};
        const Rgb color = ps.hl.count("point:" + n.key) != 0 ? ps.ctx.palette.hil : ps.ctx.palette.ink;
        // A letter over another label is the worst, then one over a mark;
        // where no place is free at the letter's size, a smaller size down
        // to 8 px is tried before a place on a mark is taken.
        // Where three or more members leave the joint on one side (a chord
        // joint of a truss), its letter goes to the open side first, a
        // little further out rather than round to a neighbour's side.
        Pt inward{0.0, 0.0};
        int meeting = 0;
        static const std::vector<const SceneMember*> NONE;
        const auto meets = at_joint.find(n.key);
        for (const SceneMember* mp : meets == at_joint.end() ? NONE : meets->second) {
            const SceneMember& m = *mp;
            ++meeting;
            const Pt o = at_key(m.i == n.key ? m.j : m.i);
            const double L = std::hypot(o.x - J.x, o.y - J.y);
            if (L > 0.0) inward = inward + (1.0 / L) * (o - J);
        }
        double pull = meeting >= 3 ? std::hypot(inward.x, inward.y) : 0.0;
        if (hung && meeting == 2 && meets != at_joint.end()) {
            // (Square to the cable where it runs straight: the members' sum
            // is then nothing, and the way below it stands for it.)
            const auto& two = meets->second;
            const Pt a = at_key(two[0]->i == n.key ? two[0]->j : two[0]->i);
            const Pt b = at_key(two[1]->i == n.key ? two[1]->j : two[1]->i);
            const double run = std::max(std::hypot(b.x - a.x, b.y - a.y), 1e-9);
            Pt down{-(b.y - a.y) / run, (b.x - a.x) / run};
            if (down.y < 0.0) down = -1.0 * down;
            const double bend = std::hypot(inward.x, inward.y);
            inward = bend > 1e-3 ? (1.0 / bend) * inward : -1.0 * down;
            pull = 1.0;
        }
        std::vector<std::pair<double, double>> places;  // (distance, angle)
        const bool outer = second_row.count(n.key) != 0 && second_row.at(n.key);
        // The places right by the dot first, all round it, and only then
        // further out, a ring at a time: a letter a ring further off than
        // a free place by its dot reads as another joint's.  In each ring
        // the usual corners and sides first, then every 15 degrees.
        // A crowded figure, which leaves out a letter with no free place,
        // tries only the usual places: a joint with none of them free has
        // no room for its letter.
        static const std::array<double, 7> RINGS{13.0, 17.0, 20.0, 24.0, 28.0, 31.0, 34.0};
        static const std::array<double, 4> USUAL_RINGS{13.0, 20.0, 28.0, 34.0};
        const auto add_ring = [&](double dist, std::size_t angles) {
            for (std::size_t k = 0; k < angles; ++k) places.push_back({dist, ANGLES[k]});
        };
        // (A force diagram's letters keep their usual places first, every
        // 15 degrees only after them: right by the dot the bands begin.)
        const bool banded = !fills.empty();
        if (ps.ctx.leave_out) {
            for (double dist : USUAL_RINGS) add_ring(dist, 12);
        } else if (banded) {
            for (double dist : USUAL_RINGS) add_ring(dist, 12);
            for (double dist : RINGS)
                for (std::size_t k = 0; k < ANGLES.size(); ++k)
                    if (k >= 12 || std::find(USUAL_RINGS.begin(), USUAL_RINGS.end(), dist) == USUAL_RINGS.end())
                        places.push_back({dist, ANGLES[k]});
        } else {
            for (double dist : RINGS) add_ring(dist, ANGLES.size());
            // A deformed shape drawn larger, to be brought back to its size
            // on the page, has the original shape that much further off its
            // joints (a letter's place above a chord's joint, past the
            // original chord, as at the page's size): its letters take the
            // rings as far out, in the page's pixels, once the usual ones
            // are taken.
            if (ps.scene.deformed && ps.ctx.drawn_larger > 1.0)
                for (double dist : RINGS)
                    if (dist * ps.ctx.drawn_larger > RINGS.back()) add_ring(dist * ps.ctx.drawn_larger, ANGLES.size());
        }
        if (outer) places.push_back({13.0 + row_step / s, 0.0});
        if (pull > 0.5) {
            // A chord joint's letter goes to its open side first, in each
            // ring; a second row's letter to its row first, nearest the
            // open side.
            const double open = std::atan2(inward.y, -inward.x) * 180.0 / PI;
            if (outer) places.back().second = open;
            const double wanted = outer || banded ? 13.0 + (outer ? row_step / s : 0.0) : 13.0;
            auto cost = [&](const std::pair<double, double>& q) {
                const double off = std::fabs(std::remainder(q.second - open, 360.0));
                return outer || banded ? std::fabs(q.first - wanted) + 0.5 * off : 1000.0 * q.first + off;
            };
            // (Each place's cost found once, not at every comparison.)
            std::vector<std::pair<double, std::pair<double, double>>> keyed;
            keyed.reserve(places.size());
            for (const auto& q : places) keyed.push_back({cost(q), q});
            std::stable_sort(keyed.begin(), keyed.end(),
                             [](const auto& p, const auto& q) { return p.first < q.first; });
            for (std::size_t k = 0; k < places.size(); ++k) places[k] = keyed[k].second;
        }
        std::optional<std::pair<double, std::tuple<Pt, Box, FontSpec>>> best;
        double best_fill = 0.0;  // the part of best's cost for lying on a band
        bool best_on_bands = false;  // whether best lies over a band's fill
        // Where a letter with any cost is left out and no band adds to a
        // cost, the letter takes the first free place or none: the search
        // only asks whether each place is free, and stops at the first
        // mark or label that says it is not.
        const bool free_or_none =
            fills.empty() && (ps.ctx.leave_out || ps.scene.deformed || hanging.count(n.key) != 0);
        // Whether a letter at a place (its box grown by 2 px × s) stands on
        // the line of a value placed before it less than an em from it.
        const auto runs_on_a_value = [&](const Box& b) {
            return draw::placement::runs_into(ps.ctx, {b.x0 + 2.0 * s, b.y0 + 2.0 * s, b.x1 - 2.0 * s, b.y1 - 2.0 * s},
                                              false);
        };
        // Whether another joint is as near a box's centre as its own (in a
        // hung chain, less than half as far again).
        const auto ambiguous_at = [&](const Box& b) {
            const Pt c{(b.x0 + b.x1) / 2.0, (b.y0 + b.y1) / 2.0};
            const double own = clear_by * std::hypot(c.x - J.x, c.y - J.y);
            // A hung chain's shape drawn apart from its loaded one: the
            // letter names the loaded joint, so is nearer it than the same
            // joint as drawn.  (Not half as far again: that is for the
            // other joints, a segment off; the joint as drawn may lie a
            // few pixels off, where no place would be that much nearer.)
            if (hung && ps.scene.deformed) {
                const Pt D = ps.view.p(ps.view.at_node(n.key));
                if (std::hypot(D.x - J.x, D.y - J.y) > 1.0 &&
                    std::hypot(c.x - D.x, c.y - D.y) < std::hypot(c.x - J.x, c.y - J.y) + 1.0)
                    return true;
            }
            // (A joint as far along either axis is no nearer.)
            const auto nearer = [&](std::size_t o) {
                return std::fabs(c.x - px[o].x) < own + 1.0 && std::fabs(c.y - px[o].y) < own + 1.0 &&
                       std::hypot(c.x - px[o].x, c.y - px[o].y) < own + 1.0;
            };
            // Among the joints near its own, through the small cells round
            // the box's centre (a hair wider than the distance either way).
            if (cellular && std::isfinite(c.x) && std::isfinite(c.y) && std::isfinite(own) &&
                std::fabs(c.x / close_cell) < 1e6 && std::fabs(c.y / close_cell) < 1e6 && own < 1e6 * close_cell) {
                const double wide = 1.01 * (own + 1.0) + 1.0;
                for (std::int64_t cx = close_of(c.x - wide); cx <= close_of(c.x + wide); ++cx)
                    for (std::int64_t cy = close_of(c.y - wide); cy <= close_of(c.y + wide); ++cy)
                        if (const auto it = close_cells.find(cell_key(cx, cy)); it != close_cells.end())
                            for (const std::size_t o : it->second)
                                if (near_enough(ni, o) && nearer(o)) return true;
                return false;
            }
            return across_from(ni, c.x, own + 1.0, nearer);
        };
        // Whether a letter at a place stands across a cut's line from its
        // joint: on the other part, where it reads as a joint of that part
        // (a truss section's discarded joint beside the section line).
        const auto across_the_cut = [&](const Box& b) {
            if (ps.faint == nullptr) return false;
            return ps.faint->ahead(J) * ps.faint->ahead({(b.x0 + b.x1) / 2.0, (b.y0 + b.y1) / 2.0}) < 0.0;
        };
        // How much of a place a letter placed before the values shares with
        // where the values it is to keep off stood (square pixels).
        const auto kept_off = [&](const Box& b) {
            if (!early) return 0.0;
            double area = 0.0;
            for (const Box& v : ps.ctx.letters_keep_off)
                area += std::max(0.0, std::min(b.x1, v.x1) - std::max(b.x0, v.x0)) *
                        std::max(0.0, std::min(b.y1, v.y1) - std::max(b.y0, v.y0));
            return area;
        };
        // A force diagram's letters are all of one size: a smaller one
        // tucked into a band's corner reads as a lesser mark.
        const double smallest = ps.scene.diagram ? size : 8.0 * s;
        // A document figure's letter with no place by its joint (on its
        // last drawing) takes the nearest free place farther off that a
        // leader from its joint reaches: off the bands and the cut's other
        // part, not on a value's line, and, where it stands so near that no
        // leader is drawn, nearer its own joint than any other.
        const auto on_a_leader = [&](bool at_its_size = false) {
            if (!ps.ctx.document || !ps.ctx.letters_on_leaders) return false;
            const Box structure = structure_box(ps.view);
            const auto refuse = [&](const Box& b) {
                const Box margin = grow(b, 2.0 * s, 2.0 * s);
                if (on_sag_way(margin) || across_the_cut(margin) || runs_on_a_value(margin)) return true;
                if (!fills.empty() && on_fill(margin, [](double) { return true; }) > 0.0) return true;
                const Box bg = grow(b, 3.0, 2.0);
                const double led = std::hypot(std::max({bg.x0 - J.x, 0.0, J.x - bg.x1}),
                                              std::max({bg.y0 - J.y, 0.0, J.y - bg.y1}));
                return led <= 14.0 * s && ambiguous_at(margin);
            };
            for (double sz = size; sz >= (at_its_size ? size : smallest); sz -= 1.0 * s) {
                const FontSpec font{std::trunc(sz), "serif", "bold"};
                const std::optional<LeaderFit> f =
                    leader_place(ps.ctx, ps.d, J, n.key, font, structure, refuse, {}, false, false, at_its_size ? 3 : 1);
                if (!f) continue;
                const Box b = f->fit.box;
                draw_leader(ps.ctx, ps.d, *f, color);
                ++ps.ctx.letters_led;
                ps.ctx.placed.push_back(b);
                took_text(ps.ctx, b, n.key);
                ps.d.rectangle(letter_backing(ps, b), WHITE);
                ps.d.text(f->fit.point, "mm", n.key, font, color);
                return true;
            }
            return false;
        };
        // A letter whose best place has a line through it is left out (and
        // in a crowded figure, one whose best place lies on a label or by
        // another joint); so where every place of a diagram's letter (of
        // its one size) does, by a millionth at least, the letter is left
        // out whatever the bands under its places, and they are not
        // counted.  (A large frame's joints inside it, each place over
        // scores of bands.)
        // What that test finds of each place at the first size (whether a
        // line crosses it, whether it lies on a mark; -1 not known), which
        // the search below takes rather than asking again.
        std::vector<signed char> crossed, marked;
        if (!fills.empty() && !free_or_none && smallest == size) {
            const TextMetrics metrics = ps.d.measurer().metrics({std::trunc(size), "serif", "bold"}, n.key);
            bool clear_somewhere = false;
            crossed.assign(places.size(), -1);
            marked.assign(places.size(), -1);
            for (std::size_t i = 0; i < places.size(); ++i) {
                const auto [dist, deg] = places[i];
                const auto [cos_th, sin_th] = way_to(deg);
                const Pt P{J.x + dist * s * cos_th, J.y - dist * s * sin_th};
                Box b = place_text(metrics, P, "mm").box;
                if (ps.ctx.leave_out &&
                    std::hypot(std::max({b.x0 - J.x, 0.0, J.x - b.x1}), std::max({b.y0 - J.y, 0.0, J.y - b.y1})) > 26.0 * s)
                    continue;
                b = {b.x0 - 2.0 * s, b.y0 - 2.0 * s, b.x1 + 2.0 * s, b.y1 + 2.0 * s};
                if (on_sag_way(b)) continue;
                crossed[i] = line_through(b) ? 1 : 0;
                if (crossed[i] != 0) continue;
                marked[i] = marked_at(b, own_dot) ? 1 : 0;
                if (marked[i] != 0) continue;
                if (ps.ctx.leave_out && (ambiguous_at(b) || 1e4 * overlap(ps.ctx, b, 1.0) >= 1e-6)) continue;
                clear_somewhere = true;
                break;
            }
            if (!clear_somewhere) {
                if (on_a_leader()) continue;
                ++ps.ctx.letters_left_out;
                ps.ctx.letters_missed.push_back(n.key);
                if (ps.ctx.letters) ps.ctx.letters->push_back({J, Box{}, FontSpec{0.0, "serif", "bold"}});
                continue;
            }
        }
        // A letter right beside its dot at a smaller size reads as that
        // joint's better than one at its full size a row away: where no
        // place within 14 px (times s) of the dot (3 px times s round the
        // joint) is free at the full size, the smaller sizes are tried
        // there before any place further out.  (Not a force diagram's
        // letter, of one size, nor a crowded figure's, which keeps to its
        // joint's usual places, nor one of a second row.)
        const bool near_round = !banded && !ps.ctx.leave_out && !outer;
        for (int round = near_round ? 0 : 1; round < 2; ++round) {
            const bool by_the_dot = round == 0;
            if (!by_the_dot && near_round) {
                if (best && best->first == 0.0) break;
                best.reset();
                best_fill = 0.0;
                best_on_bands = false;
            }
            for (double sz = size; sz >= smallest && !(best && best->first == 0.0); sz -= 1.0 * s) {
                const FontSpec font{std::trunc(sz), "serif", "bold"};
                const TextMetrics metrics = ps.d.measurer().metrics(font, n.key);
                // Further out only where the near places are taken (a fixed
                // support's moment arc circles its joint).
                {
                    // (What the test above found holds at its size only.)
                    const bool first_size = sz == size && !crossed.empty();
                    for (std::size_t i = 0; i < places.size(); ++i) {
                        const auto [dist, deg] = places[i];
                        const auto [cos_th, sin_th] = way_to(deg);
                        const Pt P{J.x + dist * s * cos_th, J.y - dist * s * sin_th};
                        Box b = place_text(metrics, P, "mm").box;
                        // (The first round only beside the dot.)
                        if (by_the_dot && std::hypot(std::max({b.x0 - J.x, 0.0, J.x - b.x1}),
                                                     std::max({b.y0 - J.y, 0.0, J.y - b.y1})) > 17.0 * s)
                            continue;
                        // A crowded figure, which leaves out a letter rather
                        // than overprint, keeps each letter by its joint.
                        if (ps.ctx.leave_out && std::hypot(std::max({b.x0 - J.x, 0.0, J.x - b.x1}),
                                                           std::max({b.y0 - J.y, 0.0, J.y - b.y1})) > 26.0 * s)
                            continue;
                        b = {b.x0 - 2.0 * s, b.y0 - 2.0 * s, b.x1 + 2.0 * s, b.y1 + 2.0 * s};
                        if (on_sag_way(b)) continue;
                        if (free_or_none) {
                            if (line_through(b) || ambiguous_at(b) || across_the_cut(b) ||
                                draw::placement::overlap_below(ps.ctx, b, 1.0, std::numeric_limits<double>::min()) !=
                                    0.0 ||
                                marked_at(b, own_dot) || runs_on_a_value(b))
                                continue;
                            best = {0.0, {P, b, font}};
                            break;
                        }
                        // The overlap first, then the crossings, each only as
                        // far as the best so far: a place that reaches it
                        // cannot be better.
                        const double over = 1e4 * (best ? draw::placement::overlap_below(ps.ctx, b, 1.0, best->first)
                                                        : overlap(ps.ctx, b, 1.0)) +
                                            1e4 * kept_off(b);
                        if (best && over >= best->first) continue;
                        // A letter reads as its own joint's where no other joint
                        // is as near it: a place nearer another joint costs less
                        // than one on a line, and in a deformed shape, whose
                        // letters may be left out, it is never taken.
                        const bool ambiguous = ambiguous_at(b);
                        // One an em or less along the line of a value reads as
                        // part of it ("4.83 H", "−5.86 B"): as bad as one with
                        // a line through it, and left out where no place is
                        // better.
                        // One across a cut's line is as bad as one on a line.
                        // (One on the room of the sag's value costs less.)
                        // One that puts a cut's force in the row of the
                        // letters costs less than one nearer another joint:
                        // a figure that leaves out a letter with any cost
                        // does not ask it.
                        const double fixed_part = (ambiguous ? 5.0 : 0.0) + (runs_on_a_value(b) ? 10.0 : 0.0) +
                                                  (!ps.ctx.leave_out && rows_a_cut_name(n.key, b) ? 4.0 : 0.0) +
                                                  (across_the_cut(b) ? 10.0 : 0.0) +
                                                  (box_meets(sag_room, b) ? 3.0 : 0.0) + over;
                        if (best && fixed_part >= best->first) continue;
                        // Crossings that make up what is left of the bound (a
                        // hair more, for its rounding).
                        const double left = best ? (best->first - fixed_part) / 10.0 * (1.0 + 1e-9) : 0.0;
                        const int enough = best && left < 1e9 ? std::max(1, static_cast<int>(std::ceil(left)))
                                                              : std::numeric_limits<int>::max();
                        const signed char was_crossed = first_size ? crossed[i] : -1;
                        // (One line through it is already enough.)
                        if (was_crossed == 1 && enough <= 1) continue;
                        int crossing = was_crossed == 0 ? 0 : draw::placement::crossings(ps.ctx.segments, b, enough);
                        if (crossing < enough) {
                            const signed char was_marked = first_size ? marked[i] : -1;
                            if (was_marked == 1 || (was_marked == -1 && marked_at(b, own_dot))) ++crossing;
                        }
                        if (crossing >= enough) continue;
                        // (A place far from the joint costs less than one on a
                        // band, and more than one beside its joint: the letter
                        // keeps clear of the bands, by its joint where it can.)
                        const bool far = std::hypot((b.x0 + b.x1) / 2.0 - J.x, (b.y0 + b.y1) / 2.0 - J.y) > 20.0 * s;
                        const double lines_part = 10.0 * crossing + fixed_part;
                        // (No count of the bands makes a place that costs as much
                        // without them any better.)
                        if (best && !fills.empty() && lines_part + (far ? 0.25 : 0.0) >= best->first) continue;
                        // (The bands counted only until the place can be no
                        // better than the best: more of them costs no less.)
                        const auto band_bound = [&](double met) {
                            return best && lines_part + (far ? 0.25 + met : met) >= best->first;
                        };
                        const double on_bands = fills.empty() ? 0.0 : on_fill(b, band_bound);
                        const double fill = fills.empty() ? 0.0 : far ? 0.25 + on_bands : on_bands;
                        const double hits = lines_part + fill;
                        if (!best || hits < best->first) {
                            best = {hits, {P, b, font}};
                            best_fill = fill;
                            best_on_bands = on_bands > 0.0;
                        }
                        if (hits == 0.0) break;
                    }
                }
            }
        }
        // A crowded figure leaves out a letter with no free place, even at
        // its smallest size, rather than write it over another mark; so
        // does a deformed shape, whose letters are only a guide (the
        // structure's figure gives them all).  The figure says how many.
        // Nor is a letter put where another joint is plainly nearer it than
        // its own: it would read as that joint's.
        const bool misread = best && [&] {
            const Box& b = std::get<1>(best->second);
            const Pt c{(b.x0 + b.x1) / 2.0, (b.y0 + b.y1) / 2.0};
            const double own = std::hypot(c.x - J.x, c.y - J.y);
            for (const std::size_t o : around(ni))
                if (std::fabs(c.x - px[o].x) + 1.0 < own && std::fabs(c.y - px[o].y) + 1.0 < own &&
                    std::hypot(c.x - px[o].x, c.y - px[o].y) + 1.0 < own)
                    return true;
            return false;
        }();
        // So does a joint with a force hanging from it in a row too close for
        // the letters beside the arrows (the bottom chord of a long truss);
        // and any figure leaves out a letter that would lie over another
        // label or have a line run through it (the joint at the middle of a
        // small K panel), rather than print it where it cannot be read.
        if (!best ||
            ((ps.ctx.leave_out || ps.scene.deformed || hanging.count(n.key) != 0) && best->first - best_fill > 0.0) ||
            best->first - best_fill >= 10.0 || misread) {
            if (on_a_leader()) continue;
            ++ps.ctx.letters_left_out;
            ps.ctx.letters_missed.push_back(n.key);
            if (ps.ctx.letters) ps.ctx.letters->push_back({J, Box{}, FontSpec{0.0, "serif", "bold"}});
            continue;
        }
        const auto& [P, b, font] = best->second;
        // A letter a size down reads as a lesser mark: a document figure's
        // letter with no free place by its joint at its size takes one
        // farther off on a leader at that size (searched on finer rings,
        // for a narrow way out between the members and marks round the
        // joint), where there is one, and is written smaller only where
        // there is none.
        if (font.size < std::trunc(size)) {
            if (on_a_leader(true)) continue;
            ++ps.ctx.letters_shrunk;
        }
        if (ps.ctx.letters) ps.ctx.letters->push_back(best->second);
        // A document figure's letter over a band where a place by its
        // joint off the bands, clear of every line and mark, is taken only
        // by a label placed before it (a diagram's value), which would
        // keep off the letter placed first.
        if (best_on_bands && ps.ctx.document) {
            const TextMetrics metrics = ps.d.measurer().metrics(font, n.key);
            for (const auto& [dist, deg] : places) {
                const auto [cos_th, sin_th] = way_to(deg);
                const Box at = place_text(metrics, {J.x + dist * s * cos_th, J.y - dist * s * sin_th}, "mm").box;
                if (ps.ctx.leave_out && std::hypot(std::max({at.x0 - J.x, 0.0, J.x - at.x1}),
                                                   std::max({at.y0 - J.y, 0.0, J.y - at.y1})) > 26.0 * s)
                    continue;
                const Box q = grow(at, 2.0 * s, 2.0 * s);
                if (on_sag_way(q) || box_meets(sag_room, q) || across_the_cut(q) || line_through(q) ||
                    marked_at(q, own_dot) || ambiguous_at(q) || on_fill(q, [](double) { return true; }) > 0.0)
                    continue;
                if (overlap(ps.ctx, q, 1.0) > 0.0 || runs_on_a_value(q)) {
                    ps.ctx.letters_on_bands.push_back(n.key);
                    break;
                }
            }
        }
        ps.ctx.placed.push_back(b);
        placed_letters.emplace_back(b, n.key);
        took_text(ps.ctx, b, n.key);
        ps.d.rectangle(letter_backing(ps, b), WHITE);
        ps.d.text(P, "mm", n.key, font, color);
    }
}

}  // namespace ui_tk::figure_render::pass
