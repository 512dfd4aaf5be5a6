#include "draw/load_overlays.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <functional>
#include <iterator>
#include <numbers>
#include <set>
#include <unordered_map>
#include <tuple>

#include "core/text.hpp"
#include "core/numtext.hpp"
#include "draw/hit_test.hpp"
#include "draw/load_spacing.hpp"
#include "draw/render.hpp"
#include "logic/load_categories.hpp"
#include "logic/load_combinations.hpp"
#include "logic/session.hpp"

namespace draw {

namespace {

constexpr double DIST_BASE = 8.0, DIST_SCALE = 42.0, DIST_GAP = 28.0, PEAK_FLOOR = 1e-9;
constexpr double POINT_LIFT_MAX = 24.0, POINT_GROWTH = 46.0;
constexpr double MOMENT_LABEL_LIFT = 12.0, MOMENT_GROWTH = 42.0;
constexpr double LANE_SPACING = 20.0;
// How far an arrow that would lie along members on both sides of its joint
// stands beside them, pixels.
constexpr double SIDE_STEP = 10.0;
constexpr double MOMENT_RADIUS = 22.0, MOMENT_SHAFT = 10.0;
// How far a point load's arrow drawn where a distributed load's arrow
// would stand reaches past that arrow's tail, pixels: its tail stands out
// over the line across the distributed load's arrows.
constexpr double POINT_PAST_OUTLINE = 16.0;
// How near a point load's head stands to a distributed load's arrow's
// head for the two to be drawn as one, pixels, and how nearly they point
// the same way (the cosine of 5 degrees).
constexpr double HEADS_TOGETHER = 3.0;
const double SAME_WAY = std::cos(5.0 * std::numbers::pi / 180.0);
using core::text::lower;

double val(const std::optional<double>& v) { return v && *v != 0.0 ? *v : 0.0; }

std::string category_key(const logic::Load& l) {
    return l.category && !l.category->empty() ? *l.category : std::string("Dead");
}

bool is_distributed(const std::string& t) { return t == "udl" || t == "triangle" || t == "trapezoid" || t == "parabola"; }

std::int64_t member_key(const logic::Load& l) { return l.member_id && *l.member_id != 0 ? *l.member_id : -1; }

// The members by id, the first row of an id winning as in a scan.
using MemberIndex = std::unordered_map<Id, const MemberRow*>;
MemberIndex index_members(const std::vector<MemberRow>& members) {
    MemberIndex out;
    out.reserve(members.size());
    for (const auto& m : members) out.emplace(m.id, &m);
    return out;
}
const MemberRow* find_member(const MemberIndex& members, const std::optional<std::int64_t>& id) {
    if (!id) return nullptr;
    const auto it = members.find(*id);
    return it == members.end() ? nullptr : it->second;
}

struct Pt {
    double x, y;
};

// The two edges of the head Tk draws at `tip` of a line coming from `from`
// (its default shape: 10 px back along the line, `half` px to each side).
std::array<Segment, 2> arrow_head(double fx, double fy, double tx, double ty, double half) {
    const double n = std::hypot(tx - fx, ty - fy);
    if (!(n > 0.0)) return {Segment{tx, ty, tx, ty}, Segment{tx, ty, tx, ty}};
    const double ux = (tx - fx) / n, uy = (ty - fy) / n, back = std::min(10.0, n);
    const double bx = tx - ux * back, by = ty - uy * back;
    return {Segment{tx, ty, bx - uy * half, by + ux * half}, Segment{tx, ty, bx + uy * half, by - ux * half}};
}

// The marks of a moment symbol drawn by draw_moment_symbol at (x, y),
// turned by `turn_deg`: its arc as chords of 12.5 degrees, the short shaft
// and its head.
std::vector<Segment> moment_symbol_marks(double x, double y, std::optional<double> magnitude, double turn_deg = 0.0) {
    const bool clockwise = magnitude.value_or(0.0) >= 0.0;
    const double start = (clockwise ? 315.0 : 45.0) + turn_deg, extent = clockwise ? -300.0 : 300.0;
    const double r = MOMENT_RADIUS, deg = std::numbers::pi / 180.0;
    std::vector<Segment> out;
    constexpr int CHORDS = 24;
    for (int k = 0; k < CHORDS; ++k) {
        const double a0 = (start + extent * k / CHORDS) * deg, a1 = (start + extent * (k + 1) / CHORDS) * deg;
        out.push_back({x + r * std::cos(a0), y - r * std::sin(a0), x + r * std::cos(a1), y - r * std::sin(a1)});
    }
    const double end = (start + extent) * deg;
    const double sign = extent > 0 ? 1.0 : -1.0;
    const double tx = -std::sin(end) * sign, ty = -std::cos(end) * sign;
    const double px = x + r * std::cos(end), py = y - r * std::sin(end);
    out.push_back({px - MOMENT_SHAFT * tx, py - MOMENT_SHAFT * ty, px, py});
    for (const Segment& h : arrow_head(px - MOMENT_SHAFT * tx, py - MOMENT_SHAFT * ty, px, py, 4.0)) out.push_back(h);
    return out;
}

Pt on_canvas(const ViewState& v, double wx, double wy) { return {wx * v.zoom - v.origin[0], wy * v.zoom - v.origin[1]}; }

double world_length(const MemberRow& m) {
    const double len = std::hypot(m.x1 - m.x0, m.y1 - m.y0);
    return len == 0.0 ? 1.0 : len;
}

Pt on_member(const ViewState& v, const MemberRow& m, double ratio) {
    return on_canvas(v, m.x0 + (m.x1 - m.x0) * ratio, m.y0 + (m.y1 - m.y0) * ratio);
}

// One pass's shared values.
struct Pass {
    LoadOverlayContext& ctx;
    std::map<Id, Pt> nodes;
    double max_peak = 0.0;
    StackOffsets stack;
    // The definitions in the library by id: a placement's defined direction.
    std::unordered_map<std::int64_t, const logic::Load*> definitions;
    // The arrow shafts and glyph lines drawn, and where each label's load
    // acts; `anchor` is the point of the load being drawn.
    LabelMarks labels;
    Pt anchor{0.0, 0.0};
    // The load being drawn: its marks and labels are its own.
    std::int64_t owner = 0;
    // Unit canvas directions of the members leaving each joint.
    std::unordered_map<Id, std::vector<std::array<double, 2>>> joint_members;
    // Those of them under a distributed load shown.
    std::unordered_map<Id, std::vector<std::array<double, 2>>> joint_loaded;
    // Unit canvas directions from each supported joint to its support's glyph.
    std::unordered_map<Id, std::vector<std::array<double, 2>>> joint_glyphs;
    std::map<std::int64_t, double> lanes;
    // A point load's arrow as it is drawn: its head at `tip` and its
    // vector, or, hanging from its joint, its tail at `tail_at` instead.
    // `lane`: its place among arrows drawn side by side at one point (0:
    // alone), which puts a steep one's label beside its free end, on the
    // outer side.
    struct PointPlan {
        Pt tip{0.0, 0.0};
        double dx = 0.0, dy = 0.0;
        std::optional<Pt> tail_at;
        double lane = 0.0;
        // The unit directions of the members through the point it acts at.
        std::vector<std::array<double, 2>> through;
        // The point it acts at, before any shift.
        Pt at{0.0, 0.0};
    };
    // The point loads' arrows by their place among the loads drawn, worked
    // out before any load is drawn; how long each is drawn (0: its own
    // length); and the heads of those that push on their point, in cells
    // of HEAD_CELL px.
    static constexpr double HEAD_CELL = 4.0;
    std::vector<std::optional<PointPlan>> points;
    std::vector<double> point_reach;
    std::unordered_map<std::int64_t, std::vector<std::size_t>> heads;
    static std::optional<std::int64_t> head_cell(double x, double y) {
        if (!(std::abs(x) < 1e12 && std::abs(y) < 1e12)) return std::nullopt;
        const auto cx = static_cast<std::int64_t>(std::floor(x / HEAD_CELL));
        const auto cy = static_cast<std::int64_t>(std::floor(y / HEAD_CELL));
        return static_cast<std::int64_t>(static_cast<std::uint64_t>(cx) * 0x9E3779B97F4A7C15ULL ^
                                         static_cast<std::uint64_t>(cy));
    }
    void plan_point(std::size_t k, const PointPlan& plan) { points[k] = plan; }
    // The heads of the planned arrows that push on their point, by cell.
    void index_heads() {
        heads.clear();
        for (std::size_t k = 0; k < points.size(); ++k)
            if (points[k] && !points[k]->tail_at)
                if (const auto c = head_cell(points[k]->tip.x, points[k]->tip.y)) heads[*c].push_back(k);
    }
    void spread_coincident_points();
    // The point load whose arrow pushes with its head at (x, y), pointing
    // the way (ux, uy) within 5 degrees, if any: the first drawn.
    std::optional<std::size_t> point_at(double x, double y, double ux, double uy) const {
        std::optional<std::size_t> found;
        for (const double ex : {-HEADS_TOGETHER, 0.0, HEADS_TOGETHER})
            for (const double ey : {-HEADS_TOGETHER, 0.0, HEADS_TOGETHER}) {
                const auto c = head_cell(x + ex, y + ey);
                const auto it = c ? heads.find(*c) : heads.end();
                if (it == heads.end()) continue;
                for (const std::size_t k : it->second) {
                    const PointPlan& p = *points[k];
                    const double n = std::hypot(p.dx, p.dy);
                    if (found && *found <= k) continue;
                    if (n > 0.0 && std::hypot(p.tip.x - x, p.tip.y - y) <= HEADS_TOGETHER &&
                        (p.dx * ux + p.dy * uy) / n >= SAME_WAY)
                        found = k;
                }
            }
        return found;
    }
    // The distributed loads' arrows drawn so far, by colour and place
    // (rounded to the hundredth of a pixel the canvas keeps), with their
    // items: an arrow the same as one drawn before (the shared end of two
    // loads of one intensity there) is that item, tagged by both loads.
    std::map<std::pair<std::string, std::array<long long, 4>>, long long> drawn_arrows;
    // Each distributed load's stations, by its place among the loads
    // drawn: shares of the way along its span through which its outline
    // runs, and at each the share where its arrow stands (none: no arrow).
    struct Stations {
        std::vector<double> at;
        std::vector<std::optional<double>> arrow;
    };
    std::vector<std::optional<Stations>> spread = {};
    void plan_distributed(const std::vector<DisplayLoad>& shown, const MemberIndex& members);

    // A magnitude label, drawn once the labels are placed.
    // `side`: the side of its load it belongs on (see PendingLabel).
    void text(double x, double y, const std::string& s, const std::string& color, const std::vector<std::string>& tags,
              std::optional<std::string> text_anchor = std::nullopt,
              std::optional<std::array<double, 4>> side = std::nullopt,
              std::vector<std::array<double, 2>> across = {}) {
        ItemOptions o;
        o.text = s;
        o.fill = color;
        o.font = MAGNITUDE_FONT;
        o.tags = tags;
        o.anchor = std::move(text_anchor);
        labels.pending.push_back({x, y, std::move(o), {anchor.x, anchor.y}, owner, side, std::move(across)});
    }
    // A mark of the load being drawn, which labels keep off and which
    // tells whose a label is.
    void mark(const Segment& s) {
        labels.marks.push_back(s);
        labels.owners.push_back(owner);
    }
    // A line with its head at (bx, by), `half` the head's half-width.
    void arrow_mark(double ax, double ay, double bx, double by, double half) {
        mark({ax, ay, bx, by});
        for (const Segment& h : arrow_head(ax, ay, bx, by, half)) mark(h);
    }

    // An arrow of (dx, dy) ending at `tip`, its label beyond the tail; with
    // `tail_at` the arrow starts at that point instead and its label lies
    // beyond the head.
    // `members`: the unit directions of the members through the point the
    // load acts at.
    void arrow(const Pt& tip, double dx, double dy, const DisplayLoad& d, const std::string& color,
               const std::vector<std::string>& tags, std::optional<Pt> tail_at = std::nullopt, double lane = 0.0,
               const std::vector<std::array<double, 2>>& members = {}) {
        const Pt head = tail_at ? Pt{tail_at->x + dx, tail_at->y + dy} : tip;
        ItemOptions o;
        o.fill = color;
        o.width = 2;
        o.arrow = "last";
        o.tags = tags;
        ctx.canvas.create(ItemKind::Line, {head.x - dx, head.y - dy, head.x, head.y}, o);
        arrow_mark(head.x - dx, head.y - dy, head.x, head.y, 4.0);
        anchor = tail_at ? *tail_at : tip;
        // The arrow shows the way the load acts; its label gives the size.
        const std::string label = format_magnitude(d, std::abs(val(d.load.P_kN)), "kN");
        const double n = std::hypot(dx, dy);
        const double ux = n > 0.0 ? dx / n : 0.0, uy = n > 0.0 ? dy / n : 1.0;
        // The free end of the arrow and the way out from it.
        const Pt end = tail_at ? head : Pt{tip.x - dx, tip.y - dy};
        const double ox = tail_at ? ux : -ux, oy = tail_at ? uy : -uy;
        // Its label belongs on the arrow's side of the point where the load
        // acts, toward the free end.
        const std::array<double, 4> side{anchor.x, anchor.y, ox, oy};
        // The members across its side: those not along the arrow.
        std::vector<std::array<double, 2>> across;
        for (const auto& u : members) {
            double mx = -u[1], my = u[0];
            const double toward = mx * ox + my * oy;
            if (std::fabs(toward) < 0.3) continue;
            if (toward < 0.0) mx = -mx, my = -my;
            across.push_back({mx, my});
        }
        if (std::abs(ux) < 0.5 && lane != 0.0) {
            // A steep arrow beside others at its point: the label beside its
            // free end, on the side away from them.
            const double sx = -uy * (lane < 0.0 ? -1.0 : 1.0);
            text(end.x + 4.0 * sx, end.y, label, color, tags, std::string(sx > 0.0 ? "w" : "e"), side, across);
            return;
        }
        if (std::abs(ux) < 0.5) {
            // A steep arrow: the label is centred on its line, beyond the free end.
            text(end.x + 0.25 * n * ox, end.y + 0.25 * n * oy, label, color, tags, std::nullopt, side, across);
            return;
        }
        // A label centred on a flat arrow would lie over its shaft: it starts
        // just beyond the free end, on the far side from the shaft.
        text(end.x + 4.0 * ox, end.y + 4.0 * oy, label, color, tags,
             std::string(oy < -0.5 ? "s" : oy > 0.5 ? "n" : "") + (ox < 0.0 ? "e" : "w"), side, across);
    }

    // Whether some member leaves the joint within 10° of direction (ux, uy).
    bool member_along(const std::vector<std::array<double, 2>>& dirs, double ux, double uy) const {
        const double cos10 = std::cos(10.0 * std::numbers::pi / 180.0);
        return std::any_of(dirs.begin(), dirs.end(), [&](const auto& u) { return u[0] * ux + u[1] * uy > cos10; });
    }

    // Whether the arrow's shaft on the side (ux, uy) of joint `id` would run
    // along one of its members or over its support's glyph (which is wide:
    // within 40° of the way to the glyph).
    bool taken_along(Id id, double ux, double uy) const {
        if (const auto m = joint_members.find(id); m != joint_members.end() && member_along(m->second, ux, uy))
            return true;
        const auto g = joint_glyphs.find(id);
        if (g == joint_glyphs.end()) return false;
        const double cos40 = std::cos(40.0 * std::numbers::pi / 180.0);
        return std::any_of(g->second.begin(), g->second.end(),
                           [&](const auto& u) { return u[0] * ux + u[1] * uy > cos40; });
    }

    PointPlan joint_point(const DisplayLoad& d, const Pt& p) const {
        const double len = point_arrow_length(val(d.load.P_kN));
        const auto [dx, dy] = point_arrow_vector(d.load, len);
        const auto lane_it = lanes.find(d.load.id);
        const double lane = lane_it == lanes.end() ? 0.0 : lane_it->second;
        const double n = std::max(std::hypot(dx, dy), 1.0);
        Pt tip{p.x - dy / n * lane * LANE_SPACING, p.y + dx / n * lane * LANE_SPACING};
        // An arrow drawn along a member at its joint would read as that
        // member, and one over the joint's support glyph hides it.  A steep
        // one then comes from the other side of the joint where that side is
        // free, else it stands beside them.  A level one keeps its head at
        // the joint, pushing, and stands just above the members and the
        // glyph (below them where the side above is taken): drawn from the
        // joint it would point past the point the load acts at.
        const Id joint = d.load.node_id.value_or(0);
        if (n > 1.0) {
            const double ux = dx / n, uy = dy / n;
            if (taken_along(joint, -ux, -uy)) {
                const bool level = std::abs(uy) < 0.5;
                // A level one whose tail would stand among the arrows of a
                // distributed load on the member along it, its label with
                // them, pulls from the joint instead where that side is free.
                const auto under = joint_loaded.find(joint);
                const bool among = level && under != joint_loaded.end() && member_along(under->second, -ux, -uy);
                if ((!level || among) && !taken_along(joint, ux, uy)) {
                    const auto m = joint_members.find(joint);
                    return {tip, dx, dy, tip, lane,
                            m == joint_members.end() ? std::vector<std::array<double, 2>>{} : m->second, p};
                }
                // The side (−uy, ux), or the other one for a level arrow
                // whose side it is not above the joint or is taken.
                double sx = -uy, sy = ux;
                if (level && (sy > 0.0 || taken_along(joint, sx, sy)) && !taken_along(joint, uy, -ux)) {
                    sx = uy;
                    sy = -ux;
                }
                tip = {tip.x + sx * SIDE_STEP, tip.y + sy * SIDE_STEP};
            }
        }
        const auto m = joint_members.find(joint);
        return {tip, dx, dy, std::nullopt, lane,
                m == joint_members.end() ? std::vector<std::array<double, 2>>{} : m->second, p};
    }

    PointPlan member_point(const DisplayLoad& d, const MemberRow& m) const {
        const double len = point_arrow_length(val(d.load.P_kN));
        const auto [dx, dy] = point_arrow_vector(d.load, len);
        const double L = world_length(m);
        const double x = d.load.x ? *d.load.x : L / 2.0;
        const Pt p = on_member(ctx.view, m, x / L);
        const auto s_it = stack.point.find(d.load.id);
        const double s = s_it == stack.point.end() ? 0.0 : s_it->second;
        std::vector<std::array<double, 2>> through;
        const double mx = (m.x1 - m.x0) * ctx.view.zoom, my = (m.y1 - m.y0) * ctx.view.zoom, ml = std::hypot(mx, my);
        if (ml > 0.0) through.push_back({mx / ml, my / ml});
        return {{p.x - dx / len * s, p.y - dy / len * s}, dx, dy, std::nullopt, 0.0, std::move(through), p};
    }

    // The k-th load drawn, a point load, as planned: as long as asked for
    // where a distributed load's arrow it is drawn over is longer.
    void point(std::size_t k, const DisplayLoad& d, const std::string& color, const std::vector<std::string>& tags) {
        if (k >= points.size() || !points[k]) return;
        const PointPlan& p = *points[k];
        double dx = p.dx, dy = p.dy;
        const double n = std::hypot(dx, dy);
        if (n > 0.0 && point_reach[k] > n) {
            dx *= point_reach[k] / n;
            dy *= point_reach[k] / n;
        }
        arrow(p.tip, dx, dy, d, color, tags, p.tail_at, p.lane, p.through);
    }

    // How far a moment symbol at `p` turned by `turn_deg` keeps off the
    // marks of the loads drawn before it (the distributed loads' arrows and
    // outlines), less the half widths of their strokes: below 0 where they
    // touch.
    double moment_clearance(const Pt& p, std::optional<double> magnitude, double turn_deg) const {
        const auto apart = [](const Segment& a, const Segment& b) {
            const Pt p0{a[0], a[1]}, p1{a[2], a[3]}, q0{b[0], b[1]}, q1{b[2], b[3]};
            const auto side = [](Pt o, Pt u, Pt v) { return (u.x - o.x) * (v.y - o.y) - (u.y - o.y) * (v.x - o.x); };
            if ((side(q0, q1, p0) > 0.0) != (side(q0, q1, p1) > 0.0) && (side(p0, p1, q0) > 0.0) != (side(p0, p1, q1) > 0.0))
                return 0.0;
            const auto to = [](Pt c, Pt u, Pt v) {
                const double vx = v.x - u.x, vy = v.y - u.y, L2 = vx * vx + vy * vy;
                const double t = L2 > 0.0 ? std::clamp(((c.x - u.x) * vx + (c.y - u.y) * vy) / L2, 0.0, 1.0) : 0.0;
                return std::hypot(c.x - u.x - t * vx, c.y - u.y - t * vy);
            };
            return std::min({to(p0, q0, q1), to(p1, q0, q1), to(q0, p0, p1), to(q1, p0, p1)});
        };
        const double reach = MOMENT_RADIUS + MOMENT_SHAFT + 8.0;
        double least = 1e300;
        const std::vector<Segment> mine = moment_symbol_marks(p.x, p.y, magnitude, turn_deg);
        for (std::size_t k = 0; k < labels.marks.size(); ++k) {
            const Segment& m = labels.marks[k];
            if (k < labels.owners.size() && labels.owners[k] == owner) continue;
            if (std::max(m[0], m[2]) < p.x - reach || std::min(m[0], m[2]) > p.x + reach ||
                std::max(m[1], m[3]) < p.y - reach || std::min(m[1], m[3]) > p.y + reach)
                continue;
            for (const Segment& s : mine) least = std::min(least, apart(s, m));
        }
        // (Half the arc's width and half an outline's.)
        return least - 2.0;
    }

    // A moment at a joint where a distributed load ends: its symbol as
    // usual, open on the right, where that keeps 3 px off the load's
    // arrows and outline; else turned round the joint, in steps of 5
    // degrees either way, the least turn that does, so that its opening
    // takes the load's end arrow (or the outline where it comes down into
    // the ring) and the arc crosses neither.  Where no turn does, as usual.
    double moment_turn(const Pt& p, std::optional<double> magnitude) const {
        if (moment_clearance(p, magnitude, 0.0) >= 3.0) return 0.0;
        for (int step = 1; step <= 36; ++step)
            for (const double turn : {5.0 * step, -5.0 * step})
                if (moment_clearance(p, magnitude, turn) >= 3.0) return turn;
        return 0.0;
    }

    void moment(const DisplayLoad& d, const Pt& p, double lift, const std::string& color,
                const std::vector<std::string>& tags, bool at_joint = false) {
        const double turn = at_joint ? moment_turn(p, d.load.M_kNm) : 0.0;
        draw_moment_symbol(ctx.canvas, p.x, p.y, d.load.M_kNm, color, tags, turn);
        for (const Segment& s : moment_symbol_marks(p.x, p.y, d.load.M_kNm, turn)) mark(s);
        anchor = p;
        text(p.x + 28.0, p.y - 20.0 - lift, format_magnitude(d, std::abs(val(d.load.M_kNm)), "kN.m"), color, tags);
    }

    void distributed(std::size_t k, const DisplayLoad& d, const MemberRow& m, const std::string& color,
                     const std::vector<std::string>& tags);

    // defined_direction over the library, by its index.
    std::optional<std::string> defined_axis(const logic::Load& l) const {
        if (l.definition_id) {
            const auto it = definitions.find(*l.definition_id);
            if (it != definitions.end()) return it->second->axis_dir;
        }
        return l.axis_dir;
    }
};

// Point loads whose arrows would be drawn one over another (two cases at
// a joint, a joint's load and a member's at its end there: acting at one
// point within 1.5 px, pointing the same way within 5 degrees, on one line
// within 1.5 px, overlapping along it) stand side by side instead,
// LANE_SPACING apart across the first's arrow and centred on where they
// act, in the order drawn.  A group is the loads at its first load's
// point: arrows of neighbouring joints that overlap on a crowded view (a
// row of level loads longer than the bays) stay at their own joints, and
// so does a joint a pixel from the next at a far zoom.  The arrows are
// compared within cells round the points they act at, never all pairs.
void Pass::spread_coincident_points() {
    constexpr double CELL = 8.0, TOGETHER = 1.5;
    std::unordered_map<std::int64_t, std::vector<std::size_t>> cells;
    const auto cell_of = [](double x, double y) -> std::optional<std::array<std::int64_t, 2>> {
        if (!(std::abs(x) < 1e12 && std::abs(y) < 1e12)) return std::nullopt;
        return std::array<std::int64_t, 2>{static_cast<std::int64_t>(std::floor(x / CELL)),
                                           static_cast<std::int64_t>(std::floor(y / CELL))};
    };
    const auto key = [](std::int64_t cx, std::int64_t cy) {
        return static_cast<std::int64_t>(static_cast<std::uint64_t>(cx) * 0x9E3779B97F4A7C15ULL ^ static_cast<std::uint64_t>(cy));
    };
    // The head of each arrow as drawn.
    const auto head_of = [&](const PointPlan& p) {
        return p.tail_at ? Pt{p.tail_at->x + p.dx, p.tail_at->y + p.dy} : p.tip;
    };
    const auto on_one_another = [&](const PointPlan& a, const PointPlan& b) {
        if (std::hypot(a.at.x - b.at.x, a.at.y - b.at.y) > TOGETHER) return false;
        const double na = std::hypot(a.dx, a.dy), nb = std::hypot(b.dx, b.dy);
        if (!(na > 0.0 && nb > 0.0) || (a.dx * b.dx + a.dy * b.dy) / (na * nb) < SAME_WAY) return false;
        const double ux = a.dx / na, uy = a.dy / na;
        const Pt ha = head_of(a), hb = head_of(b), tb{hb.x - b.dx, hb.y - b.dy};
        if (std::fabs((hb.x - ha.x) * uy - (hb.y - ha.y) * ux) > TOGETHER ||
            std::fabs((tb.x - ha.x) * uy - (tb.y - ha.y) * ux) > TOGETHER)
            return false;
        const double t0 = (hb.x - ha.x) * ux + (hb.y - ha.y) * uy, t1 = (tb.x - ha.x) * ux + (tb.y - ha.y) * uy;
        return std::min(t0, t1) < 0.0 && std::max(t0, t1) > -na;
    };
    // Each group's loads, by its first; the groups' firsts by the cell of
    // the point they act at.
    std::map<std::size_t, std::vector<std::size_t>> groups;
    for (std::size_t k = 0; k < points.size(); ++k) {
        if (!points[k]) continue;
        const Pt at = points[k]->at;
        const auto c = cell_of(at.x, at.y);
        if (!c) continue;
        std::optional<std::size_t> lead;
        for (std::int64_t ex = -1; ex <= 1 && !lead; ++ex)
            for (std::int64_t ey = -1; ey <= 1 && !lead; ++ey) {
                const auto it = cells.find(key((*c)[0] + ex, (*c)[1] + ey));
                if (it == cells.end()) continue;
                for (const std::size_t j : it->second)
                    if (on_one_another(*points[j], *points[k])) {
                        lead = j;
                        break;
                    }
            }
        if (lead) {
            groups[*lead].push_back(k);
        } else {
            groups[k].push_back(k);
            cells[key((*c)[0], (*c)[1])].push_back(k);
        }
    }
    for (const auto& [first, group] : groups) {
        if (group.size() < 2) continue;
        const PointPlan& lead = *points[group.front()];
        const double n = std::hypot(lead.dx, lead.dy);
        const double sx = -lead.dy / n, sy = lead.dx / n;
        const double middle = (double(group.size()) - 1.0) / 2.0;
        for (std::size_t i = 0; i < group.size(); ++i) {
            PointPlan& p = *points[group[i]];
            const double lane = double(i) - middle, ox = sx * lane * LANE_SPACING, oy = sy * lane * LANE_SPACING;
            p.tip = {p.tip.x + ox, p.tip.y + oy};
            if (p.tail_at) p.tail_at = Pt{p.tail_at->x + ox, p.tail_at->y + oy};
            p.lane = lane;
        }
    }
}

// A distributed load's span and direction as drawn on the canvas.
struct Span {
    double w1 = 0.0, w2 = 0.0, representative = 0.0;
    double sx0 = 0.0, sy0 = 0.0, vx = 0.0, vy = 0.0, nx = 0.0, ny = 1.0;
};
Span span_of(const ViewState& view, const logic::Load& l, const MemberRow& m) {
    Span out;
    const std::string type = l.type.value_or("");
    double& w1 = out.w1;
    double& w2 = out.w2;
    if (type == "udl") {
        w1 = w2 = val(l.w_kNpm);
    } else if (type == "triangle") {
        std::tie(w1, w2) = logic::triangular_end_intensities(l);
    } else if (type == "trapezoid") {
        w1 = val(l.w1_kNpm);
        w2 = val(l.w2_kNpm);
    } else {
        w1 = w2 = val(l.wmax_kNpm);
    }
    out.representative = (w1 + w2) / 2.0;
    const Pt a = on_canvas(view, m.x0, m.y0), b = on_canvas(view, m.x1, m.y1);
    const double wl = world_length(m);
    const double start = std::clamp(val(l.start), 0.0, wl);
    const double end = std::clamp(l.end ? *l.end : wl, start, wl);
    const double q0 = start / wl, q1 = end / wl;
    const double fvx = b.x - a.x, fvy = b.y - a.y;
    out.sx0 = a.x + fvx * q0;
    out.sy0 = a.y + fvy * q0;
    out.vx = a.x + fvx * q0 + fvx * (q1 - q0) - out.sx0;
    out.vy = a.y + fvy * q0 + fvy * (q1 - q0) - out.sy0;
    // The arrows point where the analysis applies the load: its angle, else
    // its direction word (down when it has none), so a load kept vertical on
    // an inclined member is drawn vertical, not across the member.
    const double angle = l.angle_global_deg ? *l.angle_global_deg : direction_word_angle_deg(l.axis_dir).value_or(-90.0);
    const double t = angle * std::numbers::pi / 180.0;
    out.nx = std::cos(t);
    out.ny = -std::sin(t);
    if (out.representative < 0) {
        out.nx = -out.nx;
        out.ny = -out.ny;
    }
    return out;
}

// A distributed load's intensity a share f of the way along its span.
double intensity_at(const std::string& type, const Span& sp, double f) {
    return type == "parabola" ? sp.w1 * 4.0 * f * (1.0 - f) : sp.w1 + (sp.w2 - sp.w1) * f;
}

// The canvas's arrows of distributed loads are spaced alike: one spacing
// near ARROW_STEP px for every load shown, each load (or a run of loads
// continuing one another along a line, where that puts every joint between
// them on an arrow) a whole number of spaces with an arrow at each end.
constexpr double ARROW_STEP = 38.0;
// How far inside its own load an end arrow stands where another load ends
// at the same point with an arrow of another height (two loads of
// different intensity meeting at a joint), pixels: the two arrows then
// stand apart, each read as its own load's, their heads clear of each
// other.
constexpr double END_INSET = 5.0;

void Pass::plan_distributed(const std::vector<DisplayLoad>& shown, const MemberIndex& members) {
    namespace ls = load_spacing;
    spread.assign(shown.size(), std::nullopt);
    std::vector<std::size_t> of;  // the place of each piece's load
    std::vector<ls::Piece> pieces;
    std::vector<std::string> types;
    const double peak = std::max(max_peak, PEAK_FLOOR);
    for (std::size_t k = 0; k < shown.size(); ++k) {
        const logic::Load& l = shown[k].load;
        const std::string type = l.type.value_or("");
        if (l.scope != std::optional<std::string>("member") || !is_distributed(type)) continue;
        const MemberRow* m = find_member(members, l.member_id);
        if (!m) continue;
        const Span sp = span_of(ctx.view, l, *m);
        const auto s_it = stack.distributed.find(l.id);
        const double so = s_it == stack.distributed.end() ? 0.0 : s_it->second;
        const double ax = sp.sx0 - sp.nx * so, ay = sp.sy0 - sp.ny * so;
        const auto height = [&](double f) { return DIST_BASE + DIST_SCALE * std::abs(intensity_at(type, sp, f)) / peak; };
        pieces.push_back({{ax, ay}, {ax + sp.vx, ay + sp.vy}, {sp.nx, sp.ny}, height(0.0), height(1.0), type != "parabola"});
        of.push_back(k);
        types.push_back(type);
    }
    if (pieces.empty()) return;
    const auto [W, H] = ctx.canvas.size();
    const double most = std::max(2.0 * (double(W) + double(H)), 4000.0);
    const auto length = [&](std::size_t i) {
        return std::hypot(pieces[i].b[0] - pieces[i].a[0], pieces[i].b[1] - pieces[i].a[1]);
    };
    const auto runs = ls::runs_of(pieces);
    double longest = 0.0;
    for (const auto& run : runs) {
        double total = 0.0;
        for (const auto& [i, e] : run) total += length(i);
        longest = std::max(longest, total);
    }
    const double pitch = ls::pitch_for(longest, ARROW_STEP, most);
    std::vector<ls::Stations> at(pieces.size());
    const auto on_its_own = [&](std::size_t i) {
        const int n = std::max(types[i] == "parabola" ? 4 : 1, ls::spaces_in(length(i), pitch, ARROW_STEP, most));
        ls::Stations st;
        for (int j = 0; j <= n; ++j) {
            st.at.push_back(j == n ? 1.0 : double(j) / n);
            st.arrows.push_back(true);
        }
        return st;
    };
    for (const auto& run : runs) {
        if (run.size() > 1) {
            std::vector<double> lengths;
            std::vector<bool> from_b;
            for (const auto& [i, e] : run) {
                lengths.push_back(length(i));
                from_b.push_back(e != 0);
            }
            bool on_joints = false;
            auto st = ls::run_stations(lengths, from_b, pitch, ARROW_STEP, most, &on_joints);
            if (on_joints) {
                // Every joint on a station: the pieces' arrows there are
                // drawn too (the same arrow where their tops meet).
                for (std::size_t q = 0; q < run.size(); ++q) {
                    st[q].arrows.front() = st[q].arrows.back() = true;
                    at[run[q].first] = std::move(st[q]);
                }
                continue;
            }
        }
        for (const auto& [i, e] : run) at[i] = on_its_own(i);
    }
    // The ends of the pieces by cell of 1 px: an end arrow meets another
    // piece's end arrow of another height, pointing the same way.
    std::map<std::pair<long long, long long>, std::vector<std::pair<std::size_t, int>>> ends;
    const auto cell = [](const std::array<double, 2>& p) {
        return std::pair{std::llround(std::floor(p[0])), std::llround(std::floor(p[1]))};
    };
    for (std::size_t i = 0; i < pieces.size(); ++i)
        if (std::isfinite(pieces[i].a[0]) && std::isfinite(pieces[i].a[1]) && std::abs(pieces[i].a[0]) < 1e9 &&
            std::abs(pieces[i].a[1]) < 1e9 && std::abs(pieces[i].b[0]) < 1e9 && std::abs(pieces[i].b[1]) < 1e9)
            for (const int e : {0, 1}) ends[cell(e == 0 ? pieces[i].a : pieces[i].b)].emplace_back(i, e);
    const auto beside_another = [&](std::size_t i, int e) {
        const auto p = e == 0 ? pieces[i].a : pieces[i].b;
        const double h = e == 0 ? pieces[i].height_a : pieces[i].height_b;
        const auto [cx, cy] = cell(p);
        for (long long x = cx - 1; x <= cx + 1; ++x)
            for (long long y = cy - 1; y <= cy + 1; ++y) {
                const auto g = ends.find({x, y});
                if (g == ends.end()) continue;
                for (const auto& [j, f] : g->second) {
                    if (j == i) continue;
                    const auto q = f == 0 ? pieces[j].a : pieces[j].b;
                    const double hq = f == 0 ? pieces[j].height_a : pieces[j].height_b;
                    if (std::hypot(q[0] - p[0], q[1] - p[1]) <= 0.5 &&
                        pieces[i].dir[0] * pieces[j].dir[0] + pieces[i].dir[1] * pieces[j].dir[1] >= SAME_WAY &&
                        std::fabs(hq - h) > 0.5)
                        return true;
                }
            }
        return false;
    };
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        Stations out;
        const ls::Stations& st = at[i];
        const double len = length(i);
        for (std::size_t q = 0; q < st.at.size(); ++q) {
            out.at.push_back(st.at[q]);
            if (!st.arrows[q]) {
                out.arrow.push_back(std::nullopt);
                continue;
            }
            double t = st.at[q];
            // (Inset only where the load is long enough for it to read.)
            if (len > 4.0 * END_INSET) {
                if (q == 0 && beside_another(i, 0)) t = END_INSET / len;
                else if (q + 1 == st.at.size() && beside_another(i, 1)) t = 1.0 - END_INSET / len;
            }
            out.arrow.push_back(t);
        }
        spread[of[i]] = std::move(out);
    }
}

void Pass::distributed(std::size_t k, const DisplayLoad& d, const MemberRow& m, const std::string& color,
                       const std::vector<std::string>& tags) {
    const logic::Load& l = d.load;
    const std::string type = l.type.value_or("");
    const Span sp = span_of(ctx.view, l, m);
    const double w1 = sp.w1, w2 = sp.w2, representative = sp.representative;
    const double sx0 = sp.sx0, sy0 = sp.sy0, vx = sp.vx, vy = sp.vy, nx = sp.nx, ny = sp.ny;
    const auto s_it = stack.distributed.find(l.id);
    const double stack_offset = s_it == stack.distributed.end() ? 0.0 : s_it->second;
    const double peak = std::max(max_peak, PEAK_FLOOR);
    double max_height = DIST_BASE;
    std::vector<double> top;
    ItemOptions ao;
    ao.fill = color;
    ao.width = 1;
    ao.arrow = "last";
    ao.tags = tags;
    if (k >= spread.size() || !spread[k]) return;
    const Stations& st = *spread[k];
    const auto height_at = [&](double f) { return DIST_BASE + DIST_SCALE * std::abs(intensity_at(type, sp, f)) / peak; };
    for (std::size_t q = 0; q < st.at.size(); ++q) {
        const double f = st.at[q];
        const double height = height_at(f);
        max_height = std::max(max_height, height);
        const double bx = sx0 + vx * f - nx * stack_offset, by = sy0 + vy * f - ny * stack_offset;
        top.push_back(bx - nx * height);
        top.push_back(by - ny * height);
        if (!st.arrow[q]) continue;
        const double g = *st.arrow[q], h = g == f ? height : height_at(g);
        const double x = sx0 + vx * g - nx * stack_offset, y = sy0 + vy * g - ny * stack_offset;
        const double tx = x - nx * h, ty = y - ny * h;
        // Where a point load pushes with its head where this arrow's would
        // be, pointing the same way (a load at the tip of a loaded
        // cantilever), one arrow over the other would read as one load: the
        // point load's is drawn in this one's stead, reaching past its tail
        // so that it stands out over the line across the arrows.
        if (const auto p = point_at(x, y, nx, ny)) {
            point_reach[*p] = std::max(point_reach[*p], h + POINT_PAST_OUTLINE);
            continue;
        }
        const auto hundredths = [](double v) { return std::llround(v * 100.0); };
        const bool keyed = tags.size() >= 2 && std::isfinite(tx) && std::isfinite(ty) && std::isfinite(x) &&
                           std::isfinite(y) && std::abs(tx) + std::abs(ty) + std::abs(x) + std::abs(y) < 1e9;
        std::optional<long long> item;
        std::pair<std::string, std::array<long long, 4>> key{color, {0, 0, 0, 0}};
        if (keyed) {
            key.second = {hundredths(tx), hundredths(ty), hundredths(x), hundredths(y)};
            if (const auto it = drawn_arrows.find(key); it != drawn_arrows.end() && ctx.canvas.add_tag(it->second, tags.back()))
                item = it->second;
        }
        if (!item) {
            item = ctx.canvas.create(ItemKind::Line, {tx, ty, x, y}, ao);
            if (keyed) drawn_arrows.emplace(key, *item);
        }
        arrow_mark(tx, ty, x, y, 3.5);
    }
    // A point load pushing near an end of this load the way its arrows
    // point (at a joint, beside another load there) stands among them: its
    // arrow reaches past the line over them there, so that it and its
    // label stand out over the load.
    if (const double len = std::hypot(vx, vy); len > 0.0) {
        const double reach = 2.0 * LANE_SPACING + HEADS_TOGETHER;
        for (const double f : {0.0, 1.0}) {
            const double ex = sx0 + vx * f - nx * stack_offset, ey = sy0 + vy * f - ny * stack_offset;
            const auto c0 = head_cell(ex - reach, ey - reach), c1 = head_cell(ex + reach, ey + reach);
            if (!c0 || !c1) continue;
            const auto cells = static_cast<long long>(std::ceil(2.0 * reach / HEAD_CELL)) + 1;
            for (long long i = 0; i <= cells; ++i)
                for (long long j = 0; j <= cells; ++j) {
                    const auto c = head_cell(ex - reach + double(i) * HEAD_CELL, ey - reach + double(j) * HEAD_CELL);
                    const auto it = c ? heads.find(*c) : heads.end();
                    if (it == heads.end()) continue;
                    for (const std::size_t p : it->second) {
                        const PointPlan& pl = *points[p];
                        const double n = std::hypot(pl.dx, pl.dy);
                        if (!(n > 0.0) || (pl.dx * nx + pl.dy * ny) / n < SAME_WAY ||
                            std::hypot(pl.tip.x - ex, pl.tip.y - ey) > reach)
                            continue;
                        const double along = ((pl.tip.x - (sx0 - nx * stack_offset)) * vx +
                                              (pl.tip.y - (sy0 - ny * stack_offset)) * vy) / (len * len);
                        if (along < -1e-9 || along > 1.0 + 1e-9) continue;
                        point_reach[p] = std::max(point_reach[p], height_at(along) + POINT_PAST_OUTLINE);
                    }
                }
        }
    }
    ItemOptions oo;
    oo.fill = color;
    oo.width = 2;
    oo.smooth = type == "parabola";
    oo.tags = tags;
    ctx.canvas.create(ItemKind::Line, top, oo);
    for (std::size_t k = 0; k + 3 < top.size(); k += 2)
        mark({top[k], top[k + 1], top[k + 2], top[k + 3]});
    anchor = {sx0 + vx * 0.5, sy0 + vy * 0.5};
    const std::size_t last = top.size() - 2;
    // A load turned across an inclined member by its placement says so.
    const std::string across =
        load_turned_across_member(m, l, defined_axis(l)) ? " " + std::string(ACROSS_MEMBER) : "";
    // The arrows show the way the load acts: a label gives the size, with a
    // minus sign only where the intensity acts against the arrows.
    const double along = representative < 0 ? -1.0 : 1.0;
    auto label = [&](double value) { return format_magnitude(d, along * value, "kN/m") + across; };
    // Its labels belong on the arrows' side of the member, where their
    // tails are (either side of a load along its member).
    std::optional<std::array<double, 4>> tails;
    if (const double L = std::hypot(vx, vy); L > 0.0) {
        double mx = -vy / L, my = vx / L;
        const double toward = -(mx * nx + my * ny);
        if (toward < 0.0) mx = -mx, my = -my;
        if (std::fabs(toward) > 0.1) tails = std::array<double, 4>{sx0, sy0, mx, my};
    }
    if (type == "trapezoid") {
        text(top[0] - nx * 10, top[1] - ny * 10, label(w1), color, tags, std::nullopt, tails);
        text(top[last] - nx * 10, top[last + 1] - ny * 10, label(w2), color, tags, std::nullopt, tails);
    } else if (type == "triangle") {
        const bool peak_at_start = std::abs(w1) >= std::abs(w2);
        const std::size_t i = peak_at_start ? 0 : last;
        text(top[i] - nx * 10, top[i + 1] - ny * 10, label(peak_at_start ? w1 : w2), color, tags, std::nullopt, tails);
    } else {
        const double dd = stack_offset + max_height + 16.0;
        text(sx0 + vx * 0.5 - nx * dd, sy0 + vy * 0.5 - ny * dd, label(w1), color, tags, std::nullopt, tails);
    }
}

// Step 11: the dimensions are redrawn clear of the loads, whatever happened
// before; its own failures are dropped.
struct DimensionRefresh {
    LoadOverlayContext& ctx;
    ~DimensionRefresh() {
        if (!ctx.view.dimensions_visible) return;
        try {
            ctx.canvas.remove("dimension");
            RenderContext r{ctx.dg, ctx.view, ctx.canvas, ctx.units, std::nullopt, {}};
            draw_structure_dimensions(r);
            // The loads over the dimensions: an extension line that runs
            // through the loads passes under a label's backing, not
            // through its text.
            ctx.canvas.raise(LOAD_TAG);
            ctx.canvas.raise(LOAD_NOTE_TAG);
        } catch (...) {
        }
    }
};

}  // namespace

const core::Value* active_combination(const LoadSetState& sets) {
    if (!sets.active_load_combination_id) return nullptr;
    const std::size_t i = *sets.active_load_combination_id;
    if (i >= sets.generated_load_combinations.size()) return nullptr;
    return &sets.generated_load_combinations[i];
}

DisplayLoad display_load_from_record(const core::Value& record) {
    const std::int64_t id = logic::load_combinations::copy_id(record);
    core::Value copy = record;
    copy["id"] = std::int64_t{1};
    DisplayLoad d;
    d.load = *logic::load_from_record(copy);
    d.load.id = id;
    if (const auto* v = record.find("_combination_name"); v && v->is_text()) d.combination_name = v->as_text();
    if (const auto* v = record.find("_combined_source_label"); v && v->is_text()) d.combined_source_label = v->as_text();
    return d;
}

std::vector<DisplayLoad> shown_loads(const LoadSetState& sets, const std::vector<logic::LoadPtr>& library) {
    std::vector<DisplayLoad> out;
    const core::Value* combo = active_combination(sets);
    if (combo && sets.show_load_combinations_only && combo->is_map()) {
        const core::Value* list = combo->find("display_loads");
        if (!list) list = combo->find("loads");
        if (list && list->is_list()) {
            for (const auto& rec : list->as_list()) out.push_back(display_load_from_record(rec));
        }
        return out;
    }
    const bool pattern_on = sets.live_pattern_active();
    const std::set<std::int64_t> pattern = sets.active_pattern_load_ids();
    for (const auto& l : library) {
        if (!l) continue;
        const std::string cat = l->category.value_or("Dead");
        if (pattern_on && cat == "Live" && !pattern.count(l->id)) continue;
        if (pattern_on && sets.generated_pattern_show_live_only && cat != "Live") continue;
        const auto vis = sets.load_category_visibility.find(category_key(*l));
        if (vis != sets.load_category_visibility.end() && !vis->second) continue;
        out.push_back({*l, "", std::nullopt});
    }
    return out;
}

double distributed_peak(const logic::Load& l) {
    const std::string t = l.type.value_or("");
    if (t == "udl") return std::abs(val(l.w_kNpm));
    if (t == "triangle" || t == "parabola") return std::abs(val(l.wmax_kNpm));
    if (t == "trapezoid") return std::max(std::abs(val(l.w1_kNpm)), std::abs(val(l.w2_kNpm)));
    return 0.0;
}

std::string format_magnitude(const DisplayLoad& d, double value, const std::string& unit, bool opposite) {
    double v = value == 0.0 ? 0.0 : value;
    if (opposite) v = -std::abs(v);
    const std::string category = d.combined_source_label
                                     ? *d.combined_source_label
                                     : logic::displayed_load_category(d.load.category.value_or("Dead"));
    const std::string prefix = d.combination_name.empty() ? "" : d.combination_name + " \u2022 ";
    return prefix + category + " = " + core::num::general(v, 6) + " " + unit;
}

int load_priority(const std::string& t) {
    if (t == "udl") return 0;
    if (t == "trapezoid") return 1;
    if (t == "parabola") return 2;
    if (t == "triangle") return 3;
    if (t == "point") return 5;
    return 4;
}

double point_arrow_length(double p) { return std::max(20.0, std::min(90.0, 14.0 + 6.0 * std::sqrt(std::abs(p)))); }

std::array<double, 2> point_arrow_vector(const logic::Load& l, double len) {
    double dx = 0.0, dy = len;
    if (l.angle_global_deg) {
        const double t = *l.angle_global_deg * std::numbers::pi / 180.0;
        dx = len * std::cos(t);
        dy = -len * std::sin(t);
    } else {
        const std::string axis = lower(l.axis_dir.value_or(""));
        if (axis == "up") {
            dx = 0.0;
            dy = -len;
        } else if (axis == "left") {
            dx = -len;
            dy = 0.0;
        } else if (axis == "right") {
            dx = len;
            dy = 0.0;
        }
    }
    if (val(l.P_kN) < 0.0) {
        dx = -dx;
        dy = -dy;
    }
    return {dx, dy};
}

StackOffsets stack_offsets(const std::vector<DisplayLoad>& loads, const std::vector<MemberRow>& members,
                           double max_peak) {
    StackOffsets out;
    std::set<Id> ids;
    for (const auto& m : members) ids.insert(m.id);
    // The loads of each member in one walk, in the order given.
    std::unordered_map<std::int64_t, std::vector<const logic::Load*>> by_member;
    for (const auto& d : loads) {
        if (d.load.scope == std::optional<std::string>("member")) by_member[member_key(d.load)].push_back(&d.load);
    }
    for (const Id mid : ids) {
        const auto found = by_member.find(mid);
        if (found == by_member.end()) continue;
        std::vector<const logic::Load*>& on = found->second;
        std::stable_sort(on.begin(), on.end(), [](const logic::Load* a, const logic::Load* b) {
            return std::pair{load_priority(lower(a->type.value_or(""))), a->id} <
                   std::pair{load_priority(lower(b->type.value_or(""))), b->id};
        });
        double outward = 0.0;
        for (const auto* l : on) {
            const std::string t = lower(l->type.value_or(""));
            if (is_distributed(t)) {
                out.distributed[l->id] = outward;
                outward += DIST_BASE + DIST_SCALE * distributed_peak(*l) / std::max(max_peak, PEAK_FLOOR) + DIST_GAP;
            } else if (t == "point") {
                out.point[l->id] = outward > 0.0 ? std::min(POINT_LIFT_MAX, outward) : 0.0;
                outward += POINT_GROWTH;
            } else {
                out.other[l->id] = outward + MOMENT_LABEL_LIFT;
                outward += MOMENT_GROWTH;
            }
        }
    }
    return out;
}

std::map<std::int64_t, double> lateral_point_display_lanes(const std::vector<DisplayLoad>& loads) {
    // (joint, keyed by angle?, angle, axis word)
    using Key = std::tuple<std::optional<std::int64_t>, bool, double, std::string>;
    std::vector<std::pair<Key, std::vector<const logic::Load*>>> groups;
    for (const auto& d : loads) {
        const logic::Load& l = d.load;
        if (l.scope != std::optional<std::string>("node") || l.type != std::optional<std::string>("point")) continue;
        const std::string cat = lower(l.category.value_or(""));
        if (cat != "seismic" && cat != "wind") continue;
        Key key = l.angle_global_deg
                      ? Key{l.node_id, true, core::num::round_to(core::num::floor_mod(*l.angle_global_deg, 360.0), 3), ""}
                      : Key{l.node_id, false, 0.0, lower(l.axis_dir.value_or(""))};
        auto it = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == key; });
        if (it == groups.end()) {
            groups.push_back({key, {}});
            it = groups.end() - 1;
        }
        it->second.push_back(&l);
    }
    std::map<std::int64_t, double> lanes;
    for (auto& [key, members] : groups) {
        auto rank = [](const logic::Load* l) { return lower(l->category.value_or("")) == "seismic" ? 0 : 1; };
        std::stable_sort(members.begin(), members.end(), [&](const logic::Load* a, const logic::Load* b) {
            return std::pair{rank(a), a->id} < std::pair{rank(b), b->id};
        });
        const double middle = (double(members.size()) - 1.0) / 2.0;
        for (std::size_t i = 0; i < members.size(); ++i) lanes[members[i]->id] = double(i) - middle;
    }
    return lanes;
}

void draw_moment_symbol(CanvasOps& canvas, double x, double y, std::optional<double> magnitude,
                        const std::string& color, const std::vector<std::string>& tags, double turn_deg) {
    const bool clockwise = magnitude.value_or(0.0) >= 0.0;
    const double start = (clockwise ? 315.0 : 45.0) + turn_deg, extent = clockwise ? -300.0 : 300.0;
    ItemOptions a;
    a.start = start;
    a.extent = extent;
    a.style = "arc";
    a.outline = color;
    a.width = 2;
    a.tags = tags;
    const double r = MOMENT_RADIUS;
    canvas.create(ItemKind::Arc, {x - r, y - r, x + r, y + r}, a);
    const double end = (start + extent) * std::numbers::pi / 180.0;
    const double sign = extent > 0 ? 1.0 : -1.0;
    const double tx = -std::sin(end) * sign, ty = -std::cos(end) * sign;
    const double px = x + r * std::cos(end), py = y - r * std::sin(end);
    ItemOptions l;
    l.fill = color;
    l.width = 2;
    l.arrow = "last";
    l.tags = tags;
    canvas.create(ItemKind::Line, {px - MOMENT_SHAFT * tx, py - MOMENT_SHAFT * ty, px, py}, l);
}


namespace {

// The canvas a pass draws its load items on: an item tagged as a load's is
// noted rather than drawn, everything else (the joint names' backings, the
// probes that measure a text, every query) goes to the canvas itself.  The
// noted items are drawn, or the last pass's same items kept, by `finish`.
class NotedLoads : public CanvasOps {
public:
    explicit NotedLoads(CanvasOps& base) : base_(base) {}

    long long create(ItemKind kind, const std::vector<double>& coords, const ItemOptions& options) override {
        if (std::find(options.tags.begin(), options.tags.end(), LOAD_TAG) == options.tags.end()) {
            if (!settled_from_) settled_from_ = items_.size();
            return base_.create(kind, coords, options);
        }
        items_.push_back({kind, coords, options, {}});
        return -static_cast<long long>(items_.size());
    }
    bool add_tag(long long id, const std::string& tag) override {
        if (id >= 0) return base_.add_tag(id, tag);
        if (!base_.can_add_tag()) return false;
        items_[static_cast<std::size_t>(-id - 1)].added_tags.push_back(tag);
        return true;
    }
    bool can_add_tag() const override { return base_.can_add_tag(); }
    void remove(const std::string& tag_or_id) override { base_.remove(tag_or_id); }
    std::optional<Box> bbox(const std::string& tag_or_id) override { return base_.bbox(tag_or_id); }
    std::vector<long long> find_overlapping(double x0, double y0, double x1, double y1) override {
        return base_.find_overlapping(x0, y0, x1, y1);
    }
    std::vector<std::string> gettags(long long id) override { return base_.gettags(id); }
    void tag_lower(const std::string& tag_or_id, const std::string& below) override { base_.tag_lower(tag_or_id, below); }
    std::string cget(const std::string& option) override { return base_.cget(option); }
    std::array<int, 2> size() override { return base_.size(); }
    void move(const std::string& tag_or_id, double dx, double dy) override { base_.move(tag_or_id, dx, dy); }
    void raise(const std::string& tag_or_id) override {
        // Kept backings of the joint names are raised where new ones would
        // be drawn: their place in the stacking of the loads.
        if (!settled_from_ && tag_or_id == JOINT_NAME_BACK_TAG) settled_from_ = items_.size();
        base_.raise(tag_or_id);
    }
    std::vector<long long> find_withtag(const std::string& tag) override { return base_.find_withtag(tag); }
    std::string type(long long id) override { return base_.type(id); }
    std::vector<double> coords(long long id) override { return base_.coords(id); }
    std::string arrow(long long id) override { return base_.arrow(id); }
    bool recolor(const std::string& tag, const std::string& fill, const std::optional<std::string>& outline) override {
        return base_.recolor(tag, fill, outline);
    }

    // The noted items on the canvas, the memo's used again where they can
    // be (see put_items).  Then the stacking a pass drawing straight onto
    // the canvas leaves: the joint names' backings and the names over the
    // marks drawn before them and under the labels, the note on top.
    void finish(LoadOverlayMemo* memo) {
        // A shared item takes the tags of its later owners when it is made,
        // after its own and in the order added (as tagging it after would
        // leave them), in the one call that makes it.
        for (KeptItems::Item& it : items_) {
            if (it.added_tags.empty()) continue;
            it.options.tags.insert(it.options.tags.end(), std::make_move_iterator(it.added_tags.begin()),
                                   std::make_move_iterator(it.added_tags.end()));
            it.added_tags.clear();
        }
        const std::vector<long long> ids = put_items(base_, LOAD_TAG, std::move(items_), memo);
        if (settled_from_) {
            if (*settled_from_ < ids.size()) {
                const std::string below = std::to_string(ids[*settled_from_]);
                base_.tag_lower(JOINT_NAME_BACK_TAG, below);
                base_.tag_lower("joint_name", below);
            } else {
                base_.raise(JOINT_NAME_BACK_TAG);
                base_.raise("joint_name");
            }
        }
        base_.raise(LOAD_NOTE_TAG);
    }

private:
    CanvasOps& base_;
    std::vector<KeptItems::Item> items_;
    // How many load items were noted when the first other item was drawn.
    std::optional<std::size_t> settled_from_;
};

void draw_noted(LoadOverlayContext& ctx, LoadOverlayMemo* memo);

// Puts the joint names the last pass on this canvas moved back where they
// were drawn (those still there).
void put_joint_names_back(CanvasOps& canvas, LoadOverlayMemo& memo) {
    if (memo.names_canvas == &canvas && !memo.moved_names.empty()) {
        for (const long long id : canvas.find_withtag("joint_name"))
            if (const auto it = memo.moved_names.find(id); it != memo.moved_names.end())
                canvas.move(std::to_string(id), -it->second[0], -it->second[1]);
    }
    memo.moved_names.clear();
    memo.names_canvas = nullptr;
}

}  // namespace

void draw_load_overlays(LoadOverlayContext& ctx) {
    DimensionRefresh finish{ctx};
    ctx.canvas.remove(LOAD_NOTE_TAG);
    if (ctx.memo) put_joint_names_back(ctx.canvas, *ctx.memo);
    if (!ctx.sets.loads_visible) {
        ctx.canvas.remove(LOAD_TAG);
        if (ctx.memo) *ctx.memo = LoadOverlayMemo{};
        return;
    }
    NotedLoads noted(ctx.canvas);
    // The joint names' backings go straight to this canvas through the
    // noting one: the last pass's are this canvas's when its load items are.
    if (ctx.memo) ctx.memo->joint_backs.canvas = ctx.memo->canvas == &ctx.canvas ? &noted : nullptr;
    LoadOverlayContext inner{ctx.dg, ctx.view, ctx.sets, noted, {}, ctx.units, nullptr};
    inner.library.swap(ctx.library);
    if (ctx.memo) ctx.memo->names_canvas = &ctx.canvas;
    try {
        draw_noted(inner, ctx.memo);
    } catch (...) {
        ctx.library.swap(inner.library);
        ctx.canvas.remove(LOAD_TAG);
        if (ctx.memo) {
            put_joint_names_back(ctx.canvas, *ctx.memo);
            *ctx.memo = LoadOverlayMemo{};
        }
        throw;
    }
    ctx.library.swap(inner.library);
    noted.finish(ctx.memo);
    if (ctx.memo) ctx.memo->joint_backs.canvas = nullptr;
}

namespace {

void draw_noted(LoadOverlayContext& ctx, LoadOverlayMemo* memo) {
    Pass pass{ctx, {}, 0.0, {}, {}, {}, {}, 0, {}, {}, {}, {}, {}, {}, {}, {}};
    for (const auto& n : ctx.dg.nodes) pass.nodes[n.id] = on_canvas(ctx.view, n.x, n.y);
    {
        // Members name their joints by coinciding end points.
        std::map<std::pair<double, double>, Id> at;
        for (const auto& n : ctx.dg.nodes) at.emplace(std::pair{n.x, n.y}, n.id);
        for (const auto& m : ctx.dg.members) {
            const double vx = (m.x1 - m.x0) * ctx.view.zoom, vy = (m.y1 - m.y0) * ctx.view.zoom;
            const double L = std::hypot(vx, vy);
            if (!(L > 0.0)) continue;
            if (const auto a = at.find({m.x0, m.y0}); a != at.end()) pass.joint_members[a->second].push_back({vx / L, vy / L});
            if (const auto b = at.find({m.x1, m.y1}); b != at.end()) pass.joint_members[b->second].push_back({-vx / L, -vy / L});
        }
        for (const auto& sup : ctx.dg.supports) {
            const auto p = pass.nodes.find(sup.node);
            if (p == pass.nodes.end()) continue;
            const Box g = support_glyph_extent(ctx.view.zoom, p->second.x, p->second.y, sup.type, sup.angle, false);
            const double gx = (g[0] + g[2]) / 2.0 - p->second.x, gy = (g[1] + g[3]) / 2.0 - p->second.y;
            const double L = std::hypot(gx, gy);
            if (L > 1.0) pass.joint_glyphs[sup.node].push_back({gx / L, gy / L});
        }
    }
    const auto& members = ctx.dg.members;
    const MemberIndex member_index = index_members(members);
    for (const auto& l : ctx.library) {
        if (l && !l->definition_id) pass.definitions.emplace(l->id, l.get());
    }
    std::vector<DisplayLoad> shown = shown_loads(ctx.sets, ctx.library);
    {
        std::set<Id> loaded;
        for (const auto& d : shown)
            if (d.load.scope == std::optional<std::string>("member") && is_distributed(d.load.type.value_or("")) &&
                d.load.member_id)
                loaded.insert(*d.load.member_id);
        std::map<std::pair<double, double>, Id> at;
        for (const auto& n : ctx.dg.nodes) at.emplace(std::pair{n.x, n.y}, n.id);
        for (const auto& m : ctx.dg.members) {
            if (!loaded.count(m.id)) continue;
            const double vx = (m.x1 - m.x0) * ctx.view.zoom, vy = (m.y1 - m.y0) * ctx.view.zoom;
            const double L = std::hypot(vx, vy);
            if (!(L > 0.0)) continue;
            if (const auto a = at.find({m.x0, m.y0}); a != at.end()) pass.joint_loaded[a->second].push_back({vx / L, vy / L});
            if (const auto b = at.find({m.x1, m.y1}); b != at.end()) pass.joint_loaded[b->second].push_back({-vx / L, -vy / L});
        }
    }
    for (const auto& d : shown) {
        if (d.load.scope == std::optional<std::string>("member") && find_member(member_index, d.load.member_id)) {
            pass.max_peak = std::max(pass.max_peak, distributed_peak(d.load));
        }
    }
    pass.stack = stack_offsets(shown, members, pass.max_peak);
    {
        // Drawn in order of kind, then id: the keys once per load, the loads
        // moved once (a load is a large record).
        std::vector<std::pair<std::pair<int, std::int64_t>, std::size_t>> order;
        order.reserve(shown.size());
        for (std::size_t k = 0; k < shown.size(); ++k)
            order.push_back({{load_priority(lower(shown[k].load.type.value_or(""))), shown[k].load.id}, k});
        std::stable_sort(order.begin(), order.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<DisplayLoad> sorted;
        sorted.reserve(shown.size());
        for (const auto& [key, k] : order) sorted.push_back(std::move(shown[k]));
        shown = std::move(sorted);
    }
    pass.lanes = lateral_point_display_lanes(shown);
    // The point loads' arrows first: a distributed load's arrow where one
    // stands is left to it.
    pass.points.assign(shown.size(), std::nullopt);
    pass.point_reach.assign(shown.size(), 0.0);
    for (std::size_t k = 0; k < shown.size(); ++k) {
        const logic::Load& l = shown[k].load;
        if (l.type != std::optional<std::string>("point")) continue;
        const std::string scope = l.scope.value_or("");
        if (scope == "node") {
            const auto it = l.node_id ? pass.nodes.find(*l.node_id) : pass.nodes.end();
            if (it != pass.nodes.end()) pass.plan_point(k, pass.joint_point(shown[k], it->second));
        } else if (scope == "member") {
            if (const MemberRow* m = find_member(member_index, l.member_id)) pass.plan_point(k, pass.member_point(shown[k], *m));
        }
    }
    pass.spread_coincident_points();
    pass.index_heads();
    pass.plan_distributed(shown, member_index);

    std::optional<std::int64_t> selected_id;
    if (ctx.sets.selected_load_id) selected_id = core::num::parse_integer(*ctx.sets.selected_load_id);
    const std::string base_color =
        ctx.view.load_color && !ctx.view.load_color->empty() ? *ctx.view.load_color : std::string(DEFAULT_LOAD_COLOR);

    for (std::size_t k = 0; k < shown.size(); ++k) {
        const DisplayLoad& d = shown[k];
        const logic::Load& l = d.load;
        const bool selected = (selected_id && *selected_id == l.id) || ctx.dg.sel_loads.count(l.id) > 0;
        const std::string cat = lower(l.category.value_or(""));
        std::string color = cat == "seismic" ? SEISMIC_LOAD_COLOR : cat == "wind" ? WIND_LOAD_COLOR : base_color;
        if (selected) color = SELECTED_LOAD_COLOR;
        const std::vector<std::string> tags{LOAD_TAG, "load_" + core::num::integer(l.id)};
        pass.owner = l.id;
        const std::string scope = l.scope.value_or(""), type = l.type.value_or("");
        if (scope == "node") {
            const auto it = l.node_id ? pass.nodes.find(*l.node_id) : pass.nodes.end();
            if (it == pass.nodes.end()) continue;
            if (type == "point") pass.point(k, d, color, tags);
            else if (type == "moment") pass.moment(d, it->second, 0.0, color, tags, true);
        } else if (scope == "member") {
            const MemberRow* m = find_member(member_index, l.member_id);
            if (!m) continue;
            if (type == "moment") {
                const double L = world_length(*m);
                const double dist = std::clamp(val(l.x), 0.0, L);
                const auto lift = pass.stack.other.find(l.id);
                pass.moment(d, on_member(ctx.view, *m, dist / L), lift == pass.stack.other.end() ? 0.0 : lift->second,
                            color, tags);
            } else if (type == "point") {
                pass.point(k, d, color, tags);
            } else if (is_distributed(type)) {
                pass.distributed(k, d, *m, color, tags);
            }
        }
    }
    separate_load_labels(ctx.canvas, &ctx.dg, ctx.view, pass.labels, memo);
}

}  // namespace

}  // namespace draw
