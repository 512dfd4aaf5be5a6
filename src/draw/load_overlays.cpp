#include "draw/load_overlays.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <iterator>
#include <limits>
#include <numbers>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <tuple>

#include "core/text.hpp"
#include "core/numtext.hpp"
#include "draw/hit_test.hpp"
#include "draw/placement.hpp"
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
// The backings of the joint names, drawn by the label pass.
constexpr const char* JOINT_NAME_BACK_TAG = "joint_name_back";

const Font MAGNITUDE_FONT{"Segoe UI", 9, true};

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
    // Unit canvas directions from each supported joint to its support's glyph.
    std::unordered_map<Id, std::vector<std::array<double, 2>>> joint_glyphs;
    std::map<std::int64_t, double> lanes;
    // The arrows of the distributed load drawn last and of the one before
    // it (rounded to the hundredth of a pixel the canvas keeps, with their
    // items), and their colours: an arrow the same as one of the load just
    // before (the shared end of two members in a line) is that item, tagged
    // by both loads.
    struct DrawnArrow {
        std::array<long long, 4> at;
        long long item;
    };
    std::vector<DrawnArrow> arrows_before, arrows_now;
    std::string color_before, color_now;
    void begin_load() {
        arrows_before = std::move(arrows_now);
        arrows_now.clear();
        color_before = std::move(color_now);
        color_now.clear();
    }

    // A magnitude label, drawn once the labels are placed.
    void text(double x, double y, const std::string& s, const std::string& color, const std::vector<std::string>& tags,
              std::optional<std::string> text_anchor = std::nullopt) {
        ItemOptions o;
        o.text = s;
        o.fill = color;
        o.font = MAGNITUDE_FONT;
        o.tags = tags;
        o.anchor = std::move(text_anchor);
        labels.pending.push_back({x, y, std::move(o), {anchor.x, anchor.y}, owner});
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
    void arrow(const Pt& tip, double dx, double dy, const DisplayLoad& d, const std::string& color,
               const std::vector<std::string>& tags, std::optional<Pt> tail_at = std::nullopt) {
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
        if (std::abs(ux) < 0.5) {
            // A steep arrow: the label is centred on its line, beyond the free end.
            text(end.x + 0.25 * n * ox, end.y + 0.25 * n * oy, label, color, tags);
            return;
        }
        // A label centred on a flat arrow would lie over its shaft: it starts
        // just beyond the free end, on the far side from the shaft.
        text(end.x + 4.0 * ox, end.y + 4.0 * oy, label, color, tags,
             std::string(oy < -0.5 ? "s" : oy > 0.5 ? "n" : "") + (ox < 0.0 ? "e" : "w"));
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

    void joint_point(const DisplayLoad& d, const Pt& p, const std::string& color, const std::vector<std::string>& tags) {
        const double len = point_arrow_length(val(d.load.P_kN));
        const auto [dx, dy] = point_arrow_vector(d.load, len);
        const auto lane_it = lanes.find(d.load.id);
        const double lane = lane_it == lanes.end() ? 0.0 : lane_it->second;
        const double n = std::max(std::hypot(dx, dy), 1.0);
        Pt tip{p.x - dy / n * lane * LANE_SPACING, p.y + dx / n * lane * LANE_SPACING};
        // An arrow drawn along a member at its joint would read as that
        // member, and one over the joint's support glyph hides it: it comes
        // from the other side of the joint where that side is free, else it
        // stands beside them.
        const Id joint = d.load.node_id.value_or(0);
        if (n > 1.0) {
            const double ux = dx / n, uy = dy / n;
            if (taken_along(joint, -ux, -uy)) {
                if (!taken_along(joint, ux, uy)) return arrow(tip, dx, dy, d, color, tags, tip);
                tip = {tip.x - uy * SIDE_STEP, tip.y + ux * SIDE_STEP};
            }
        }
        arrow(tip, dx, dy, d, color, tags);
    }

    void member_point(const DisplayLoad& d, const MemberRow& m, const std::string& color,
                      const std::vector<std::string>& tags) {
        const double len = point_arrow_length(val(d.load.P_kN));
        const auto [dx, dy] = point_arrow_vector(d.load, len);
        const double L = world_length(m);
        const double x = d.load.x ? *d.load.x : L / 2.0;
        const Pt p = on_member(ctx.view, m, x / L);
        const auto s_it = stack.point.find(d.load.id);
        const double s = s_it == stack.point.end() ? 0.0 : s_it->second;
        arrow({p.x - dx / len * s, p.y - dy / len * s}, dx, dy, d, color, tags);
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

    void distributed(const DisplayLoad& d, const MemberRow& m, const std::string& color,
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

void Pass::distributed(const DisplayLoad& d, const MemberRow& m, const std::string& color,
                       const std::vector<std::string>& tags) {
    const logic::Load& l = d.load;
    const std::string type = l.type.value_or("");
    double w1 = 0.0, w2 = 0.0;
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
    const double representative = (w1 + w2) / 2.0;
    const Pt a = on_canvas(ctx.view, m.x0, m.y0), b = on_canvas(ctx.view, m.x1, m.y1);
    const double wl = world_length(m);
    const double start = std::clamp(val(l.start), 0.0, wl);
    const double end = std::clamp(l.end ? *l.end : wl, start, wl);
    const double q0 = start / wl, q1 = end / wl;
    const double fvx = b.x - a.x, fvy = b.y - a.y;
    const double sx0 = a.x + fvx * q0, sy0 = a.y + fvy * q0;
    const double sx1 = sx0 + fvx * (q1 - q0), sy1 = sy0 + fvy * (q1 - q0);
    const double vx = sx1 - sx0, vy = sy1 - sy0;
    // The arrows point where the analysis applies the load: its angle, else
    // its direction word (down when it has none), so a load kept vertical on
    // an inclined member is drawn vertical, not across the member.
    const double angle = l.angle_global_deg ? *l.angle_global_deg : direction_word_angle_deg(l.axis_dir).value_or(-90.0);
    const double t = angle * std::numbers::pi / 180.0;
    double nx = std::cos(t), ny = -std::sin(t);
    if (representative < 0) {
        nx = -nx;
        ny = -ny;
    }
    const auto s_it = stack.distributed.find(l.id);
    const double stack_offset = s_it == stack.distributed.end() ? 0.0 : s_it->second;
    const double peak = std::max(max_peak, PEAK_FLOOR);
    double max_height = DIST_BASE;
    color_now = color;
    std::vector<double> top;
    ItemOptions ao;
    ao.fill = color;
    ao.width = 1;
    ao.arrow = "last";
    ao.tags = tags;
    // Five arrows where the span has room for them on the screen, else
    // three (ends and middle), else the two ends: arrows closer than about
    // 12 px would merge.  The outline keeps its five points.
    const double on_screen = std::hypot(vx, vy);
    const int every = on_screen >= 48.0 ? 1 : on_screen >= 24.0 ? 2 : 4;
    int sample = 0;
    for (double f : {0.0, 0.25, 0.5, 0.75, 1.0}) {
        const bool arrowed = sample++ % every == 0;
        double x = sx0 + vx * f, y = sy0 + vy * f;
        const double intensity = type == "parabola" ? w1 * 4.0 * f * (1.0 - f) : w1 + (w2 - w1) * f;
        const double height = DIST_BASE + DIST_SCALE * std::abs(intensity) / peak;
        max_height = std::max(max_height, height);
        x -= nx * stack_offset;
        y -= ny * stack_offset;
        const double tx = x - nx * height, ty = y - ny * height;
        top.push_back(tx);
        top.push_back(ty);
        if (!arrowed) continue;
        const auto hundredths = [](double v) { return std::llround(v * 100.0); };
        const std::array<long long, 4> at{hundredths(tx), hundredths(ty), hundredths(x), hundredths(y)};
        std::optional<long long> item;
        if (color_before == color && tags.size() >= 2 && std::isfinite(tx) && std::isfinite(ty) &&
            std::isfinite(x) && std::isfinite(y) && std::abs(tx) + std::abs(ty) + std::abs(x) + std::abs(y) < 1e9) {
            for (const DrawnArrow& a : arrows_before)
                if (a.at == at && ctx.canvas.add_tag(a.item, tags.back())) {
                    item = a.item;
                    break;
                }
        }
        if (!item) item = ctx.canvas.create(ItemKind::Line, {tx, ty, x, y}, ao);
        arrows_now.push_back({at, *item});
        arrow_mark(tx, ty, x, y, 3.5);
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
    if (type == "trapezoid") {
        text(top[0] - nx * 10, top[1] - ny * 10, label(w1), color, tags);
        text(top[last] - nx * 10, top[last + 1] - ny * 10, label(w2), color, tags);
    } else if (type == "triangle") {
        const bool peak_at_start = std::abs(w1) >= std::abs(w2);
        const std::size_t i = peak_at_start ? 0 : last;
        text(top[i] - nx * 10, top[i + 1] - ny * 10, label(peak_at_start ? w1 : w2), color, tags);
    } else {
        const double dd = stack_offset + max_height + 16.0;
        text(sx0 + vx * 0.5 - nx * dd, sy0 + vy * 0.5 - ny * dd, label(w1), color, tags);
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

bool overlaps(const Box& b, const Box& p) {
    return b[0] < p[2] + 2 && p[0] < b[2] + 2 && b[1] < p[3] && p[1] < b[3];
}

namespace pl = placement;

pl::Box to_pl(const Box& b) { return {b[0], b[1], b[2], b[3]}; }

// Whether segment s passes through the closed box: at once where their
// bounds lie apart, else exactly.
bool runs_through(const pl::Seg& s, const pl::Box& b) {
    if (std::max(s.first.x, s.second.x) < b.x0 || std::min(s.first.x, s.second.x) > b.x1 ||
        std::max(s.first.y, s.second.y) < b.y0 || std::min(s.first.y, s.second.y) > b.y1)
        return false;
    return pl::seg_meets_box(s.first, s.second, b);
}

// Where lines run over a region, in cells of INK_CELL pixels: a cell is
// inked where a line passes through it a hair inside its edges, and a
// table of sums over the cells tells at a glance whether a box holds an
// inked cell whole (a line then certainly runs through the box).
constexpr double INK_CELL = 4.0;
class InkMap {
public:
    InkMap() = default;
    // The lines over the region [0, w] × [0, h] pixels.
    InkMap(double w, double h, const std::vector<const pl::Indexed<pl::Seg>*>& lines) {
        if (!(w > 0.0 && h > 0.0 && w < 1e5 && h < 1e5)) return;
        cols_ = static_cast<std::int64_t>(std::ceil(w / INK_CELL));
        rows_ = static_cast<std::int64_t>(std::ceil(h / INK_CELL));
        std::vector<std::uint8_t> inked(static_cast<std::size_t>(cols_ * rows_), 0);
        for (const auto* in : lines)
            for (const pl::Seg& s : *in) ink(s, inked);
        // sum_[(r) * (cols + 1) + c]: the inked cells left of column c and
        // above row r.
        sum_.assign(static_cast<std::size_t>((cols_ + 1) * (rows_ + 1)), 0);
        for (std::int64_t r = 0; r < rows_; ++r) {
            std::uint32_t across = 0;
            const std::uint32_t* above = sum_.data() + r * (cols_ + 1);
            std::uint32_t* row = sum_.data() + (r + 1) * (cols_ + 1);
            const std::uint8_t* cells = inked.data() + r * cols_;
            for (std::int64_t c = 0; c < cols_; ++c) {
                across += cells[c];
                row[c + 1] = above[c + 1] + across;
            }
        }
    }
    // Whether an inked cell lies wholly inside `b`.
    bool within(const pl::Box& b) const {
        if (sum_.empty()) return false;
        // Cells c0 … c1 − 1 and r0 … r1 − 1, within the map.
        const double x0 = b.x0 / INK_CELL, y0 = b.y0 / INK_CELL, x1 = b.x1 / INK_CELL, y1 = b.y1 / INK_CELL;
        if (!(x0 < x1 && y0 < y1 && x1 > 0.0 && y1 > 0.0 && x0 < double(cols_) && y0 < double(rows_))) return false;
        const std::int64_t c0 = x0 <= 0.0 ? 0 : -pl::detail::floor_int(-x0);
        const std::int64_t r0 = y0 <= 0.0 ? 0 : -pl::detail::floor_int(-y0);
        const std::int64_t c1 = x1 >= double(cols_) ? cols_ : pl::detail::floor_int(x1);
        const std::int64_t r1 = y1 >= double(rows_) ? rows_ : pl::detail::floor_int(y1);
        if (!(c0 < c1 && r0 < r1)) return false;
        const std::int64_t W = cols_ + 1;
        return sum_[r1 * W + c1] - sum_[r0 * W + c1] - sum_[r1 * W + c0] + sum_[r0 * W + c0] > 0;
    }

private:
    // Inks the cells the segment passes through HAIR inside their edges,
    // column by column.
    void ink(const pl::Seg& s, std::vector<std::uint8_t>& inked) const {
        constexpr double HAIR = 1e-3;
        const double ax = s.first.x / INK_CELL, ay = s.first.y / INK_CELL;
        const double bx = s.second.x / INK_CELL, by = s.second.y / INK_CELL;
        if (!(std::isfinite(ax) && std::isfinite(ay) && std::isfinite(bx) && std::isfinite(by))) return;
        const double lo = std::max(std::min(ax, bx), 0.0), hi = std::min(std::max(ax, bx), double(cols_));
        if (!(lo <= hi)) return;
        const double dx = bx - ax, dy = by - ay;
        for (std::int64_t c = static_cast<std::int64_t>(lo); c < cols_ && double(c) <= hi; ++c) {
            // The part of the segment over the column, a hair inside it.
            double t0 = 0.0, t1 = 1.0;
            const double x0 = double(c) + HAIR, x1 = double(c + 1) - HAIR;
            if (dx == 0.0) {
                if (ax < x0 || ax > x1) continue;
            } else {
                const double u = (x0 - ax) / dx, v = (x1 - ax) / dx;
                t0 = std::max(0.0, std::min(u, v));
                t1 = std::min(1.0, std::max(u, v));
                if (t0 > t1) continue;
            }
            const double ya = ay + t0 * dy, yb = ay + t1 * dy;
            // Rows r with r + 1 − HAIR >= the part's least y and r + HAIR
            // <= its greatest.
            const double least = std::min(ya, yb), most = std::max(ya, yb);
            if (most < 0.0 || least > double(rows_)) continue;
            const std::int64_t top = std::max<std::int64_t>(-pl::detail::floor_int(1.0 - HAIR - least), 0);
            const std::int64_t bottom = std::min<std::int64_t>(pl::detail::floor_int(most - HAIR), rows_ - 1);
            for (std::int64_t r = top; r <= bottom; ++r) inked[static_cast<std::size_t>(r * cols_ + c)] = 1;
        }
    }

    std::int64_t cols_ = 0, rows_ = 0;
    std::vector<std::uint32_t> sum_;
};

// The settled boxes and the member lines, each in a grid of cells, so that
// a place tried looks only at what lies near it.
struct Room {
    pl::Indexed<pl::Box> placed;
    pl::Indexed<pl::Seg> segments;
    // The canvas a label is kept inside (none: no edge).
    std::optional<Box> inside;
    // The marks of the loads in a grid of their own, with the load of each
    // and the marks of each load, which tell whose a label reads as.
    pl::Indexed<pl::Seg> load_marks;
    std::vector<std::int64_t> mark_owner;
    std::unordered_map<std::int64_t, std::vector<std::uint32_t>> own_marks;
    std::unordered_map<std::int64_t, Box> own_extent;  // the box round each load's marks

    // Adds the mark to `pending`, which becomes load_marks once all are in.
    void add_load_mark(const Segment& s, std::int64_t owner, std::vector<pl::Seg>& pending) {
        own_marks[owner].push_back(static_cast<std::uint32_t>(pending.size()));
        const Box b{std::min(s[0], s[2]), std::min(s[1], s[3]), std::max(s[0], s[2]), std::max(s[1], s[3])};
        const auto [it, fresh] = own_extent.try_emplace(owner, b);
        if (!fresh)
            it->second = {std::min(it->second[0], b[0]), std::min(it->second[1], b[1]), std::max(it->second[2], b[2]),
                          std::max(it->second[3], b[3])};
        pending.push_back({{s[0], s[1]}, {s[2], s[3]}});
        mark_owner.push_back(owner);
    }
    static Segment seg(const pl::Seg& s) { return {s.first.x, s.first.y, s.second.x, s.second.y}; }
    // How far apart two boxes lie, the larger of the gaps across and up:
    // at most the gap between the box and anything inside the other.
    static double apart(const Box& a, double x0, double y0, double x1, double y1) {
        return std::max({x0 - a[2], a[0] - x1, y0 - a[3], a[1] - y1, 0.0});
    }
    // The gap between `b` and the nearest mark of `owner`: 0 for a load
    // without marks, which owns every place.
    // A load's marks and the box round them, looked up once per label.
    struct Own {
        const std::vector<std::uint32_t>* marks = nullptr;
        Box extent{};
    };
    Own own_of(std::int64_t owner) const {
        const auto it = own_marks.find(owner);
        if (it == own_marks.end()) return {};
        return {&it->second, own_extent.at(owner)};
    }
    double own_gap(const Box& b, const Own& of) const {
        if (!of.marks) return 0.0;
        double own = std::numeric_limits<double>::infinity();
        // Out of reach of the box round its marks: out of reach of each.
        const Box& e = of.extent;
        if (apart(b, e[0], e[1], e[2], e[3]) > LABEL_REACH) return own;
        for (const std::uint32_t k : *of.marks) {
            const pl::Seg& s = load_marks[k];
            const double x0 = std::min(s.first.x, s.second.x), x1 = std::max(s.first.x, s.second.x);
            const double y0 = std::min(s.first.y, s.second.y), y1 = std::max(s.first.y, s.second.y);
            if (apart(b, x0, y0, x1, y1) >= own) continue;  // no nearer than the nearest so far
            own = std::min(own, box_gap(b, seg(s)));
        }
        return own;
    }
    // Whether a mark of another load than `owner` lies nearer `b` than `own`.
    bool nearer_other(const Box& b, std::int64_t owner, double own) const {
        return load_marks.visit({b[0] - own, b[1] - own, b[2] + own, b[3] + own}, [&](std::uint32_t k) {
            if (mark_owner[k] == owner) return false;
            const pl::Seg& s = load_marks[k];
            if (apart(b, std::min(s.first.x, s.second.x), std::min(s.first.y, s.second.y), std::max(s.first.x, s.second.x),
                      std::max(s.first.y, s.second.y)) >= own - 1e-6)
                return false;
            return box_gap(b, seg(s)) < own - 1e-6;
        });
    }
    // The box round the marks of `owner`, if it has any.
    std::optional<Box> extent(std::int64_t owner) const {
        const auto it = own_marks.find(owner);
        if (it == own_marks.end() || it->second.empty()) return std::nullopt;
        Box e{std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(),
              -std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
        for (const std::uint32_t k : it->second) {
            const pl::Seg& s = load_marks[k];
            e = {std::min({e[0], s.first.x, s.second.x}), std::min({e[1], s.first.y, s.second.y}),
                 std::max({e[2], s.first.x, s.second.x}), std::max({e[3], s.first.y, s.second.y})};
        }
        return e;
    }

    // The member lines and load marks as inked cells (none: not made).
    InkMap ink;

    bool blocked(const Box& b) const {
        // Exactly, not by samples: a long member crossing a label between
        // two samples would run through its text.
        const pl::Box grown{b[0] - 2, b[1] - 1, b[2] + 2, b[3] + 1};
        // A line that certainly runs through the box, at a glance.
        if (ink.within(grown)) return true;
        const Box f{b[0], b[1], b[2], b[3]};
        if (placed.visit({b[0] - 2, b[1], b[2] + 2, b[3]}, [&](std::uint32_t k) {
                const pl::Box& p = placed[k];
                return overlaps(f, {p.x0, p.y0, p.x1, p.y1});
            }))
            return true;
        const auto through = [&](const pl::Indexed<pl::Seg>& in) {
            return in.visit(grown, [&](std::uint32_t k) { return runs_through(in[k], grown); });
        };
        return through(segments) || through(load_marks);
    }
    // The shift in x and y that brings a box wholly inside the canvas with
    // its backing (a box wider or taller than the canvas keeps its left or
    // top edge in): a box lying partly on it, or any box of a load that
    // acts on the canvas; other boxes stay.
    std::array<double, 2> kept_inside(const Box& b, bool load_on_canvas) const {
        if (!inside) return {0.0, 0.0};
        const Box& c = *inside;
        if (!load_on_canvas && (b[2] < c[0] || b[0] > c[2] || b[3] < c[1] || b[1] > c[3])) return {0.0, 0.0};
        auto shift = [](double lo, double hi, double c0, double c1) {
            if (hi - lo > c1 - c0 || lo < c0) return c0 - lo;
            return hi > c1 ? c1 - hi : 0.0;
        };
        return {shift(b[0] - 2, b[2] + 2, c[0], c[2]), shift(b[1] - 1, b[3] + 1, c[1], c[3])};
    }
};

// The places round a load's marks (their box `e`) that a label of w × h
// tries once the steps from its own place are taken: below, above, right
// and left of the middle, then along each side, then the four corners, each
// `GAP` px off the marks, and its backing too at the sides.
std::vector<Box> places_round(const Box& e, double w, double h) {
    constexpr double GAP = 2.0;
    const double cx = (e[0] + e[2]) / 2.0, cy = (e[1] + e[3]) / 2.0;
    const double below = e[3] + GAP, above = e[1] - GAP - h, right = e[2] + GAP + 2.0, left = e[0] - GAP - 2.0 - w;
    std::vector<Box> out;
    auto at = [&](double x0, double y0) { out.push_back({x0, y0, x0 + w, y0 + h}); };
    at(cx - w / 2, below);
    at(cx - w / 2, above);
    at(right, cy - h / 2);
    at(left, cy - h / 2);
    for (const double t : {0.25, 0.75}) {
        const double x = e[0] + (e[2] - e[0]) * t, y = e[1] + (e[3] - e[1]) * t;
        at(x - w / 2, below);
        at(x - w / 2, above);
        at(right, y - h / 2);
        at(left, y - h / 2);
    }
    for (const double y : {e[1], e[3] - h}) {
        at(right, y);
        at(left, y);
    }
    at(right, below);
    at(left, below);
    at(right, above);
    at(left, above);
    return out;
}

// The first free place of a label: its own, then 1…8 steps of its height +
// 2 up and down in turn, each kept inside the canvas; for a label of a load
// (`owner`) only a place where it reads as that load's, and where those 17
// give none, the places round the load's marks.  None when every place is
// taken.
std::optional<std::array<double, 2>> place_one(const Room& room, const Box& box, bool load_on_canvas = false,
                                               std::optional<std::int64_t> owner = std::nullopt) {
    const Room::Own own_marks = owner ? room.own_of(*owner) : Room::Own{};
    auto free_at = [&](const Box& tried) -> std::optional<std::array<double, 2>> {
        const auto [dx, dy] = room.kept_inside(tried, load_on_canvas);
        const Box b{tried[0] + dx, tried[1] + dy, tried[2] + dx, tried[3] + dy};
        // Whose it reads as: its own load's marks within reach (the box
        // round them first, the cheapest test), then room, then its own
        // marks one by one and no other load's mark nearer.
        if (own_marks.marks && Room::apart(b, own_marks.extent[0], own_marks.extent[1], own_marks.extent[2],
                                           own_marks.extent[3]) > LABEL_REACH)
            return std::nullopt;
        if (room.blocked(b)) return std::nullopt;
        const double own = owner ? room.own_gap(b, own_marks) : 0.0;
        if (!(own <= LABEL_REACH) || (owner && room.nearer_other(b, *owner, own))) return std::nullopt;
        return std::array<double, 2>{b[0] - box[0], b[1] - box[1]};
    };
    const double h = box[3] - box[1] + 2.0;
    for (int k = 0; k <= 16; ++k) {
        const int step = k == 0 ? 0 : (k % 2 == 1 ? -(k + 1) / 2 : k / 2);
        if (const auto at = free_at({box[0], box[1] + step * h, box[2], box[3] + step * h})) return at;
    }
    if (!owner) return std::nullopt;
    const auto e = room.extent(*owner);
    if (!e) return std::nullopt;
    for (const Box& tried : places_round(*e, box[2] - box[0], box[3] - box[1]))
        if (const auto at = free_at(tried)) return at;
    return std::nullopt;
}

// The box behind a label, 2 px wider and 1 px taller on each side: dark
// by default, or `fill`.
void back(CanvasOps& canvas, const Box& b, const std::vector<std::string>& tags,
          const std::string& fill = LABEL_BACKING_COLOR) {
    ItemOptions o;
    o.fill = fill;
    o.outline = "";
    o.tags = tags;
    canvas.create(ItemKind::Rectangle, {b[0] - 2, b[1] - 1, b[2] + 2, b[3] + 1}, o);
}

// The box a label's text takes at its point, from the size of the text
// measured once on the canvas (a temporary item, centred) and its anchor.
struct TextSizes {
    CanvasOps& canvas;
    std::unordered_map<std::string, std::optional<Box>> sizes;  // text → box about its centre

    std::optional<Box> box(const PendingLabel& l) {
        auto [it, fresh] = sizes.try_emplace(l.options.text);
        if (fresh) {
            ItemOptions probe = l.options;
            probe.anchor.reset();
            probe.tags = {LOAD_PROBE_TAG};
            const long long id = canvas.create(ItemKind::Text, {0.0, 0.0}, probe);
            it->second = canvas.bbox(std::to_string(id));
            canvas.remove(std::to_string(id));
        }
        if (!it->second) return std::nullopt;
        const Box& c = *it->second;
        const double w = c[2] - c[0], h = c[3] - c[1];
        const std::string a = l.options.anchor.value_or("");
        const double left = a.find('e') != std::string::npos   ? l.x - w
                            : a.find('w') != std::string::npos ? l.x
                                                               : l.x + c[0];
        const double top = a.find('s') != std::string::npos   ? l.y - h
                           : a.find('n') != std::string::npos ? l.y
                                                              : l.y + c[1];
        return Box{left, top, left + w, top + h};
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

double box_gap(const Box& b, const Segment& s) {
    const pl::Pt a{s[0], s[1]}, c{s[2], s[3]};
    if (pl::seg_meets_box(a, c, to_pl(b))) return 0.0;
    // Apart: the least of the ends' distances to the box and the corners'
    // distances to the segment, compared squared.
    auto point_box = [&](double x, double y) {
        const double dx = std::max({b[0] - x, 0.0, x - b[2]}), dy = std::max({b[1] - y, 0.0, y - b[3]});
        return dx * dx + dy * dy;
    };
    const double vx = c.x - a.x, vy = c.y - a.y, L2 = vx * vx + vy * vy;
    auto point_seg = [&](double x, double y) {
        const double t = L2 > 0.0 ? std::clamp(((x - a.x) * vx + (y - a.y) * vy) / L2, 0.0, 1.0) : 0.0;
        const double dx = x - a.x - t * vx, dy = y - a.y - t * vy;
        return dx * dx + dy * dy;
    };
    return std::sqrt(std::min({point_box(a.x, a.y), point_box(c.x, c.y), point_seg(b[0], b[1]), point_seg(b[2], b[1]),
                               point_seg(b[0], b[3]), point_seg(b[2], b[3])}));
}

bool reads_as_own(const Box& box, const std::vector<Segment>& own, const std::vector<Segment>& others) {
    double d = std::numeric_limits<double>::infinity();
    for (const Segment& s : own) d = std::min(d, box_gap(box, s));
    if (!(d <= LABEL_REACH)) return false;
    return std::none_of(others.begin(), others.end(), [&](const Segment& s) { return box_gap(box, s) < d - 1e-6; });
}

bool box_hits_segments(const Box& b, const std::vector<Segment>& segments) {
    for (const auto& [ax, ay, bx, by] : segments) {
        if (std::max(ax, bx) < b[0] || std::min(ax, bx) > b[2] || std::max(ay, by) < b[1] || std::min(ay, by) > b[3]) {
            continue;
        }
        for (int k = 0; k <= 20; ++k) {
            const double t = k / 20.0;
            const double px = ax + (bx - ax) * t, py = ay + (by - ay) * t;
            if (b[0] <= px && px <= b[2] && b[1] <= py && py <= b[3]) return true;
        }
    }
    return false;
}

std::vector<std::optional<double>> place_labels(const std::vector<Box>& placed, const std::vector<Box>& labels,
                                                const std::vector<Segment>& segments) {
    Room room;
    for (const auto& b : placed) room.placed.push_back(to_pl(b));
    for (const auto& [ax, ay, bx, by] : segments) room.segments.push_back({{ax, ay}, {bx, by}});
    std::vector<std::optional<double>> out;
    for (const auto& box : labels) {
        const auto shift = place_one(room, box);
        out.push_back(shift ? std::optional<double>((*shift)[1]) : std::nullopt);
        if (shift) room.placed.push_back({box[0], box[1] + (*shift)[1], box[2], box[3] + (*shift)[1]});
    }
    return out;
}

std::string left_out_note(std::size_t n) {
    return core::num::integer(static_cast<std::int64_t>(n)) + (n == 1 ? " load label" : " load labels") +
           " left out for room: zoom in to see them.";
}

namespace {

// Backs the joint names and adds their boxes to `settled`.  A name that a load's
// mark runs through moves to the first other corner of its joint that no
// member or load mark runs through, no support glyph covers and no other
// name takes; where none is, it stays.  With `backs` (the backings the
// last pass on this canvas left), backings that are the same are kept.
void settle_joint_names(CanvasOps& canvas, const DrawingStore* dg, const ViewState& view, const Room& room,
                        const pl::Indexed<pl::Box>& glyphs, std::vector<pl::Box>& settled, KeptItems* backs) {
    const std::vector<long long> names = canvas.find_withtag("joint_name");
    std::vector<std::pair<long long, Box>> boxes;
    boxes.reserve(names.size());
    std::vector<pl::Box> name_boxes;
    name_boxes.reserve(names.size());
    for (const long long id : names)
        if (const auto b = canvas.bbox(std::to_string(id))) {
            boxes.push_back({id, *b});
            name_boxes.push_back(to_pl(*b));
        }
    const pl::Indexed<pl::Box> taken = name_boxes;  // entered at once
    std::unordered_set<std::uint64_t> joints;
    if (dg)
        for (const auto& n : dg->nodes) {
            const CanvasInt p = to_canvas(view, n.x, n.y);
            joints.insert(pl::detail::cell_key(p[0], p[1]));
        }
    const auto crossed_by = [](const pl::Indexed<pl::Seg>& in, const pl::Box& b) {
        return in.visit(b, [&](std::uint32_t k) { return runs_through(in[k], b); });
    };
    const auto meets = [](const pl::Indexed<pl::Box>& in, const pl::Box& b, std::optional<std::uint32_t> self) {
        return in.visit(b, [&](std::uint32_t k) {
            const pl::Box& o = in[k];
            return k != self && b.x0 < o.x1 && o.x0 < b.x1 && b.y0 < o.y1 && o.y0 < b.y1;
        });
    };
    pl::Indexed<pl::Box> moved;
    // A name is drawn in a colour that stands out from the canvas, so its
    // backing is the canvas's own colour (a dark box would hide a dark name
    // on a light canvas).
    std::string background = canvas_background(canvas);
    if (background.empty()) background = LABEL_BACKING_COLOR;
    std::vector<KeptItems::Item> backings;
    backings.reserve(boxes.size());
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        auto& [id, b] = boxes[i];
        if (crossed_by(room.load_marks, to_pl(b))) {
            const std::vector<double> at = canvas.coords(id);
            // Its joint: the one at a corner's offset from the name.
            std::optional<std::array<double, 2>> joint;
            for (const auto& c : JOINT_NAME_PLACES) {
                const double jx = at.size() >= 2 ? at[0] - c[0] : 0.0, jy = at.size() >= 2 ? at[1] - c[1] : 0.0;
                if (at.size() >= 2 && joints.count(pl::detail::cell_key(std::int64_t(std::llround(jx)), std::int64_t(std::llround(jy))))) {
                    joint = std::array<double, 2>{jx, jy};
                    break;
                }
            }
            for (const auto& c : JOINT_NAME_PLACES) {
                if (!joint) break;
                const double dx = (*joint)[0] + c[0] - at[0], dy = (*joint)[1] + c[1] - at[1];
                if (dx == 0.0 && dy == 0.0) continue;
                const pl::Box nb{b[0] + dx, b[1] + dy, b[2] + dx, b[3] + dy};
                if (crossed_by(room.segments, nb) || crossed_by(room.load_marks, nb) || meets(glyphs, nb, std::nullopt) ||
                    meets(taken, nb, std::uint32_t(i)) || meets(moved, nb, std::nullopt))
                    continue;
                canvas.move(std::to_string(id), dx, dy);
                b = {nb.x0, nb.y0, nb.x1, nb.y1};
                moved.push_back(nb);
                break;
            }
        }
        settled.push_back(to_pl(b));
        ItemOptions o;
        o.fill = background;
        o.outline = "";
        o.tags = {"entities", JOINT_NAME_BACK_TAG};
        backings.push_back({ItemKind::Rectangle, {b[0] - 2, b[1] - 1, b[2] + 2, b[3] + 1}, std::move(o), {}});
    }
    // The backings on top, in the names' order (those of the last pass
    // that are the same kept), then the names over them, in one step each.
    put_items(canvas, JOINT_NAME_BACK_TAG, std::move(backings), backs);
    if (!names.empty()) canvas.raise("joint_name");
}

}  // namespace

namespace {

// Old load ids paired one for one with new ones.
class OwnerPairing {
public:
    // Pairs `was` with `now`; false where either is paired otherwise.
    bool pair(std::int64_t was, std::int64_t now) {
        const auto [f, fresh] = now_of_.try_emplace(was, now);
        if (!fresh) return f->second == now;
        const auto [b, unseen] = was_of_.try_emplace(now, was);
        return unseen || b->second == was;
    }
    // Pairs the owners of two lists of the same length, item for item.
    bool pair_all(const std::vector<std::int64_t>& was, const std::vector<std::int64_t>& now) {
        if (was.size() != now.size()) return false;
        now_of_.reserve(was.size() / 4 + 1);
        was_of_.reserve(was.size() / 4 + 1);
        for (std::size_t k = 0; k < was.size(); ++k) {
            // Runs of marks of one load cost one look-up.
            if (k > 0 && was[k] == was[k - 1] && now[k] == now[k - 1]) continue;
            if (!pair(was[k], now[k])) return false;
        }
        return true;
    }
    std::int64_t now_of(std::int64_t was) const { return now_of_.at(was); }

private:
    std::unordered_map<std::int64_t, std::int64_t> now_of_, was_of_;
};

}  // namespace

// What a label pass was made from and what it made, for the next pass.
struct LabelRoom {
    // The member edges, support ticks and marks of no load, and their grid.
    std::vector<pl::Seg> edges;
    pl::Indexed<pl::Seg> segments;
    // The load marks and their owners, their grid and the marks of each load.
    bool owned = false;
    std::vector<Segment> marks;
    std::vector<std::int64_t> owners;
    pl::Indexed<pl::Seg> load_marks;
    std::vector<std::int64_t> mark_owner;
    std::unordered_map<std::int64_t, std::vector<std::uint32_t>> own_marks;
    std::unordered_map<std::int64_t, Box> own_extent;
    // The canvas, the boxes settled before the labels, each label as it
    // was placed (in turn) and where it went (none: left out).
    std::optional<Box> inside;
    std::vector<pl::Box> settled;
    struct Label {
        Box box;
        bool on_canvas = false;
        std::optional<std::int64_t> owner;
        bool operator==(const Label&) const = default;
    };
    std::vector<Label> labels;
    std::vector<std::optional<std::array<double, 2>>> shifts;
};

std::size_t separate_load_labels(CanvasOps& canvas, const DrawingStore* dg, const ViewState& view,
                                 const LabelMarks& marks, LoadOverlayMemo* memo) {
    // The joint names' backings of the last pass are kept where the same
    // (see settle_joint_names); without a memo they go now.
    if (!memo) canvas.remove(JOINT_NAME_BACK_TAG);
    canvas.remove(LOAD_NOTE_TAG);
    // The last pass's room, taken: a pass that fails leaves none.
    std::shared_ptr<LabelRoom> last = memo ? std::move(memo->labels) : nullptr;
    Room room;
    const auto [w, h] = canvas.size();
    if (w > 1 && h > 1) room.inside = Box{0.0, 0.0, double(w), double(h)};
    // The member bands' edges, the support ticks and the marks of no load,
    // entered at once.
    std::vector<pl::Seg> edges;
    try {
        if (dg) {
            // Each member as its band's two edges, as render draws it.
            const double half = std::max(0.2, std::min(2.0, 0.6 * view.zoom));
            edges.reserve(3 * dg->members.size());
            for (const auto& m : dg->members) {
                const CanvasInt a = to_canvas(view, m.x0, m.y0), b = to_canvas(view, m.x1, m.y1);
                const double ax = double(a[0]), ay = double(a[1]), bx = double(b[0]), by = double(b[1]);
                const double L = std::hypot(bx - ax, by - ay);
                const double nx = L > 0.0 ? -(by - ay) / L * half : 0.0, ny = L > 0.0 ? (bx - ax) / L * half : 0.0;
                edges.push_back({{ax, ay}, {bx, by}});
                edges.push_back({{ax + nx, ay + ny}, {bx + nx, by + ny}});
                edges.push_back({{ax - nx, ay - ny}, {bx - nx, by - ny}});
            }
        }
    } catch (const std::exception&) {
        edges.clear();
    }
    pl::Indexed<pl::Box> glyphs;
    // The joints' squares, the support glyphs and the joint names, the
    // room's first boxes, entered at once.
    std::vector<pl::Box> settled;
    if (dg) {
        // The joints' squares and the support glyphs are kept clear too.
        const double s = std::clamp(std::nearbyint(0.6 * view.zoom), 1.0, 4.0) + 1.0;  // with its outline
        std::unordered_map<Id, CanvasInt> at;
        at.reserve(dg->nodes.size());
        for (const auto& n : dg->nodes) {
            const CanvasInt p = to_canvas(view, n.x, n.y);
            at.emplace(n.id, p);
            settled.push_back({double(p[0]) - s, double(p[1]) - s, double(p[0]) + s, double(p[1]) + s});
        }
        for (const auto& sup : dg->supports) {
            const auto it = at.find(sup.node);
            if (it == at.end()) continue;
            const double x = double(it->second[0]), y = double(it->second[1]);
            settled.push_back(to_pl(support_glyph_extent(view.zoom, x, y, sup.type, sup.angle)));
            // A name keeps off the glyph's body and its tick.
            glyphs.push_back(to_pl(support_glyph_extent(view.zoom, x, y, sup.type, sup.angle, false)));
            const auto tick = support_direction_tick(view.zoom, x, y, sup.angle);
            edges.push_back({{tick[0], tick[1]}, {tick[2], tick[3]}});
        }
    }
    // The loads' marks with their loads where each has one, else as marks
    // of no load, which labels only keep off.
    const bool owned = marks.owners.size() == marks.marks.size();
    if (!owned)
        for (const auto& [ax, ay, bx, by] : marks.marks) edges.push_back({{ax, ay}, {bx, by}});
    // Each grid made again only where what it holds changed.
    const bool same_edges = last && last->edges == edges;
    if (same_edges) room.segments = std::move(last->segments);
    else room.segments = edges;
    // The marks' grid stays where they lie as before, whoever owns them
    // (the same loads under new ids).
    const bool same_lines = last && last->owned == owned && last->marks == marks.marks;
    const bool same_marks = same_lines && last->owners == marks.owners;
    // The same marks under other owners, one for one (the same loads under
    // new ids): the last pass's marks of each load are this one's under its
    // new id.
    OwnerPairing renamed;
    const bool same_but_owners = same_lines && owned && !same_marks && renamed.pair_all(last->owners, marks.owners);
    if (same_marks) {
        room.load_marks = std::move(last->load_marks);
        room.mark_owner = std::move(last->mark_owner);
        room.own_marks = std::move(last->own_marks);
        room.own_extent = std::move(last->own_extent);
    } else if (same_but_owners) {
        room.load_marks = std::move(last->load_marks);
        room.mark_owner = marks.owners;
        room.own_marks.reserve(last->own_marks.size());
        for (auto& [was, list] : last->own_marks) room.own_marks.emplace(renamed.now_of(was), std::move(list));
        room.own_extent.reserve(last->own_extent.size());
        for (const auto& [was, box] : last->own_extent) room.own_extent.emplace(renamed.now_of(was), box);
    } else if (owned) {
        std::vector<pl::Seg> owned_marks;
        owned_marks.reserve(marks.marks.size());
        for (std::size_t k = 0; k < marks.marks.size(); ++k)
            room.add_load_mark(marks.marks[k], marks.owners[k], owned_marks);
        if (same_lines) room.load_marks = std::move(last->load_marks);
        else room.load_marks = owned_marks;  // entered at once
    }
    settle_joint_names(canvas, dg, view, room, glyphs, settled, memo ? &memo->joint_backs : nullptr);
    room.placed = settled;
    std::vector<const PendingLabel*> labels;
    labels.reserve(marks.pending.size());
    for (const auto& l : marks.pending) labels.push_back(&l);
    std::stable_sort(labels.begin(), labels.end(), [](const PendingLabel* a, const PendingLabel* b) {
        return std::pair{a->y, a->x} < std::pair{b->y, b->x};
    });
    TextSizes sizes{canvas, {}};
    // Each label as it is placed, in turn; the places of the last pass
    // where everything they were found from is the same.
    std::vector<std::pair<const PendingLabel*, LabelRoom::Label>> placing;
    placing.reserve(labels.size());
    for (const PendingLabel* label : labels) {
        const auto box = sizes.box(*label);
        if (!box) continue;
        const bool on_canvas = room.inside && label->load_at[0] >= 0.0 && label->load_at[1] >= 0.0 &&
                               label->load_at[0] <= (*room.inside)[2] && label->load_at[1] <= (*room.inside)[3];
        placing.push_back({label, {*box, on_canvas, owned ? label->owner : std::nullopt}});
    }
    auto next = memo ? std::make_shared<LabelRoom>() : nullptr;
    if (next) next->labels.reserve(placing.size());
    for (const auto& [label, key] : placing)
        if (next) next->labels.push_back(key);
    // A label's place depends on its load only through which marks and
    // labels share it: under a one-for-one renaming of the loads the last
    // pass's places hold.
    const auto same_labels = [&] {
        if (same_marks) return last->labels == next->labels;
        if (last->labels.size() != next->labels.size()) return false;
        for (std::size_t i = 0; i < next->labels.size(); ++i) {
            const LabelRoom::Label &was = last->labels[i], &now = next->labels[i];
            if (was.box != now.box || was.on_canvas != now.on_canvas || was.owner.has_value() != now.owner.has_value())
                return false;
            if (was.owner && !renamed.pair(*was.owner, *now.owner)) return false;
        }
        return true;
    };
    const bool same_places = same_edges && (same_marks || same_but_owners) && last->inside == room.inside &&
                             last->settled == settled && same_labels();
    if (!same_places && room.inside)
        room.ink = InkMap((*room.inside)[2], (*room.inside)[3], {&room.segments, &room.load_marks});
    std::size_t left_out = 0;
    for (std::size_t i = 0; i < placing.size(); ++i) {
        const PendingLabel* label = placing[i].first;
        const LabelRoom::Label& key = placing[i].second;
        const auto shift = same_places ? last->shifts[i] : place_one(room, key.box, key.on_canvas, key.owner);
        if (next) next->shifts.push_back(shift);
        if (!shift) {
            // No room within the bounded search: the label is not drawn,
            // its arrows are, and the note below counts it.
            ++left_out;
            continue;
        }
        const auto [dx, dy] = *shift;
        const Box& box = key.box;
        const Box moved{box[0] + dx, box[1] + dy, box[2] + dx, box[3] + dy};
        if (!same_places) room.placed.push_back(to_pl(moved));
        // The backing first, so that the text lies over it.
        back(canvas, moved, label->options.tags);
        canvas.create(ItemKind::Text, {label->x + dx, label->y + dy}, label->options);
    }
    if (left_out > 0 && room.inside) {
        // Not a load's item: a load pick, the load bounds and the label
        // search pass it by.
        ItemOptions o = text_item(left_out_note(left_out), "#fbbf24", MAGNITUDE_FONT, "se");
        o.tags = {LOAD_NOTE_TAG};
        const Box& c = *room.inside;
        const PendingLabel note{c[2] - 8.0, c[3] - 8.0, o, {c[2] - 8.0, c[3] - 8.0}, std::nullopt};
        if (const auto b = sizes.box(note)) back(canvas, *b, o.tags);
        canvas.create(ItemKind::Text, {note.x, note.y}, o);
    }
    if (next) {
        next->edges = std::move(edges);
        next->segments = std::move(room.segments);
        next->owned = owned;
        next->marks = marks.marks;
        next->owners = marks.owners;
        next->load_marks = std::move(room.load_marks);
        next->mark_owner = std::move(room.mark_owner);
        next->own_marks = std::move(room.own_marks);
        next->own_extent = std::move(room.own_extent);
        next->inside = room.inside;
        next->settled = std::move(settled);
        memo->labels = std::move(next);
        if (same_places) ++memo->labels_kept;
    }
    return left_out;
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

}  // namespace

void draw_load_overlays(LoadOverlayContext& ctx) {
    DimensionRefresh finish{ctx};
    ctx.canvas.remove(LOAD_NOTE_TAG);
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
    try {
        draw_noted(inner, ctx.memo);
    } catch (...) {
        ctx.library.swap(inner.library);
        ctx.canvas.remove(LOAD_TAG);
        if (ctx.memo) *ctx.memo = LoadOverlayMemo{};
        throw;
    }
    ctx.library.swap(inner.library);
    noted.finish(ctx.memo);
    if (ctx.memo) ctx.memo->joint_backs.canvas = nullptr;
}

namespace {

void draw_noted(LoadOverlayContext& ctx, LoadOverlayMemo* memo) {
    Pass pass{ctx, {}, 0.0, {}, {}, {}, {}, 0, {}, {}, {}, {}, {}, {}};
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

    std::optional<std::int64_t> selected_id;
    if (ctx.sets.selected_load_id) selected_id = core::num::parse_integer(*ctx.sets.selected_load_id);
    const std::string base_color =
        ctx.view.load_color && !ctx.view.load_color->empty() ? *ctx.view.load_color : std::string(DEFAULT_LOAD_COLOR);

    for (const auto& d : shown) {
        const logic::Load& l = d.load;
        const bool selected = (selected_id && *selected_id == l.id) || ctx.dg.sel_loads.count(l.id) > 0;
        const std::string cat = lower(l.category.value_or(""));
        std::string color = cat == "seismic" ? SEISMIC_LOAD_COLOR : cat == "wind" ? WIND_LOAD_COLOR : base_color;
        if (selected) color = SELECTED_LOAD_COLOR;
        const std::vector<std::string> tags{LOAD_TAG, "load_" + core::num::integer(l.id)};
        pass.owner = l.id;
        pass.begin_load();
        const std::string scope = l.scope.value_or(""), type = l.type.value_or("");
        if (scope == "node") {
            const auto it = l.node_id ? pass.nodes.find(*l.node_id) : pass.nodes.end();
            if (it == pass.nodes.end()) continue;
            if (type == "point") pass.joint_point(d, it->second, color, tags);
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
                pass.member_point(d, *m, color, tags);
            } else if (is_distributed(type)) {
                pass.distributed(d, *m, color, tags);
            }
        }
    }
    separate_load_labels(ctx.canvas, &ctx.dg, ctx.view, pass.labels, memo);
}

}  // namespace

}  // namespace draw
