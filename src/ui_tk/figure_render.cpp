// The render pass: scene reading, palette, view, line styles and symbols,
// the pass that draws the layers, and the entry points.  The layers are in
// the files of their families (figure_pass.hpp lists them); label
// placement and legends are in figure_labels.cpp.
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

namespace {

// --- reading scene values ---------------------------------------------------

const Value* opt(const Value& rec, const char* key) {
    const Value* v = rec.find(key);
    return (v == nullptr || v->is_null()) ? nullptr : v;
}

std::string text_of(const Value& v) { return v.is_text() ? v.as_text() : v.str(); }

// A text the figure writes for the reader (a value, a load, a dimension) as
// it is measured and drawn: the minus of each negative number in it is the
// text minus "−", as in the text beside the figure; a hyphen in a word or
// a name stays.  Keys, names of joints and members and kinds are read with
// text_of, unchanged.
std::string shown_of(const Value& v) { return solution::numbers::text_minus(text_of(v)); }

using core::truthy;

bool truthy_key(const Value& rec, const char* key, bool absent) {
    const Value* v = rec.find(key);
    return v == nullptr ? absent : truthy(*v);
}

// A real from a number or from text that reads as one.
double number(const Value& v) {
    if (v.is_text()) {
        if (auto r = core::num::parse_real(v.as_text())) return *r;
        throw core::ValueError("could not convert string to float: " + core::repr_text(v.as_text()));
    }
    return v.as_number();
}

std::optional<double> opt_number(const Value& rec, const char* key) {
    const Value* v = opt(rec, key);
    if (v == nullptr) return std::nullopt;
    return number(*v);
}

std::optional<std::string> opt_text(const Value& rec, const char* key) {
    const Value* v = opt(rec, key);
    if (v == nullptr) return std::nullopt;
    return text_of(*v);
}

std::optional<std::string> opt_shown(const Value& rec, const char* key) {
    const Value* v = opt(rec, key);
    if (v == nullptr) return std::nullopt;
    return shown_of(*v);
}

const Value::List& list_or_empty(const Value& rec, const char* key) {
    static const Value::List empty;
    const Value* v = opt(rec, key);
    return v == nullptr ? empty : v->as_list();
}

Pt pair_of(const Value& v) { return Pt{number(v.at(0)), number(v.at(1))}; }

using detail::seg_distance;

// --- palette ------------------------------------------------------------------

std::mutex& palette_mutex() {
    static std::mutex m;
    return m;
}
Palette& last_palette() {
    static Palette p;
    return p;
}
detail::ColourSource& colour_source() {
    static detail::ColourSource src;
    return src;
}

Rgb rgb_of(const std::string& hex) {
    const auto c = utils::preferences::hex_to_rgb(hex);
    return Rgb{static_cast<std::uint8_t>(c[0]), static_cast<std::uint8_t>(c[1]), static_cast<std::uint8_t>(c[2])};
}

std::string preference_colour(const std::string& key) {
    return utils::preferences::get("diagrams", key).as_text();
}

}  // namespace

// ---------------------------------------------------------------------------
// Scene

Scene read_scene(const Value& v) {
    Scene sc;
    for (const Value& n : list_or_empty(v, k::NODES))
        sc.nodes.push_back({text_of(n.get(k::KEY)), number(n.get(k::X)), number(n.get(k::Y))});
    if (const Value* m = v.find(k::MEMBERS)) {
        for (const Value& r : m->as_list()) {
            SceneMember mem{text_of(r.get(k::KEY)), text_of(r.get(k::I)), text_of(r.get(k::J))};
            if (const Value* st = r.find(k::STYLE)) mem.style = text_of(*st);
            mem.release_i = truthy_key(r, k::RELEASE_I, false);
            mem.release_j = truthy_key(r, k::RELEASE_J, false);
            sc.members.push_back(std::move(mem));
        }
    }
    // Styles given beside shared member records take the place of theirs.
    if (const Value* st = opt(v, k::STYLES)) {
        const Value* others = opt(*st, k::OTHERS);
        const Value* listed = opt(*st, k::MEMBERS);
        for (SceneMember& mem : sc.members) {
            const Value* own = listed != nullptr ? listed->find(mem.key) : nullptr;
            if (own != nullptr) {
                mem.style = text_of(*own);
            } else if (others != nullptr) {
                mem.style = text_of(*others);
            }
        }
    }
    for (const Value& r : list_or_empty(v, k::SUPPORTS)) {
        SceneSupport sup{text_of(r.get(k::NODE)), text_of(r.get(k::KIND))};
        if (const Value* a = r.find(k::ANGLE_DEG)) sup.angle_deg = number(*a);
        sc.supports.push_back(std::move(sup));
    }
    for (const Value& r : list_or_empty(v, k::LOADS)) {
        if (!r.is_map()) throw core::TypeError("a load must be a record, got " + std::string(r.type_name()));
        SceneLoad ld;
        ld.type = text_of(r.get(k::TYPE));
        ld.key = opt_text(r, k::KEY);
        ld.node = opt_text(r, k::NODE);
        ld.member = opt_text(r, k::MEMBER);
        ld.a = opt_number(r, k::A);
        ld.b = opt_number(r, k::B);
        ld.p = opt_number(r, k::P);
        ld.dx = opt_number(r, k::DX);
        ld.dy = opt_number(r, k::DY);
        ld.w1 = opt_number(r, k::W1);
        ld.w2 = opt_number(r, k::W2);
        if (auto st = opt_number(r, k::STACK)) ld.stack = trunc_int(*st);
        ld.dashed = truthy_key(r, k::DASHED, false);
        ld.unknown = truthy_key(r, k::UNKNOWN, false);
        if (const Value* l = r.find(k::LABEL)) ld.label = l->is_null() ? std::string("None") : shown_of(*l);
        if (const Value* c = r.find(k::CASE); c != nullptr && truthy(*c)) ld.load_case = text_of(*c);
        sc.loads.push_back(std::move(ld));
    }
    for (const Value& r : list_or_empty(v, k::REACTIONS)) {
        SceneReaction re;
        re.node = text_of(r.get(k::NODE));
        re.key = opt_text(r, k::KEY);
        re.type = opt_text(r, k::TYPE);
        re.label = opt_shown(r, k::LABEL);
        re.value = opt_number(r, k::VALUE);
        re.dx = opt_number(r, k::DX);
        re.dy = opt_number(r, k::DY);
        sc.reactions.push_back(std::move(re));
    }
    for (const Value& r : list_or_empty(v, k::CUTS)) {
        if (!truthy(r)) continue;  // an empty record is skipped
        const Value* m = opt(r, k::MEMBER);
        if (m == nullptr) continue;
        sc.cuts.push_back({text_of(*m), opt_number(r, k::A), opt_text(r, "keep"), opt_text(r, "from")});
    }
    if (const Value* tc = v.find(k::TRUSS_CUT); tc != nullptr && truthy(*tc)) {
        std::vector<std::string> keys;
        for (const Value& m : tc->get(k::MEMBERS).as_list()) keys.push_back(text_of(m));
        sc.truss_cut = std::move(keys);
        for (const Value& j : list_or_empty(*tc, k::SIDE)) sc.truss_side.push_back(text_of(j));
    }
    if (const Value* jt = v.find(k::JOINT); jt != nullptr && jt->is_map()) {
        if (const Value* forces = opt(*jt, k::JOINT_FORCES)) {
            SceneJoint j;
            if (const Value* n = opt(*jt, k::NODE)) j.node = text_of(*n);
            for (const Value& m : list_or_empty(*jt, k::MEMBERS)) {
                JointMember jm;
                if (const Value* mm = opt(m, k::MEMBER)) jm.member = text_of(*mm);
                if (auto a = opt_number(m, k::ANGLE_DEG)) jm.angle_deg = *a;
                jm.value = opt_number(m, k::VALUE);
                jm.text = opt_shown(m, k::TEXT);
                j.members.push_back(std::move(jm));
            }
            for (const Value& f : forces->as_list()) {
                const Pt vec = pair_of(f.get(k::VEC));
                j.forces.push_back({vec.x, vec.y, opt_text(f, k::KIND).value_or(""), shown_of(f.get(k::TEXT))});
            }
            sc.joint = std::move(j);
        }
    }
    for (const Value& h : list_or_empty(v, k::HIGHLIGHTS)) sc.highlights.push_back(text_of(h));
    if (const Value* ax = opt(v, k::AXIAL)) {
        std::map<std::string, double> forces;
        for (const auto& [key, val] : ax->as_map()) forces[key] = number(val);
        sc.axial = std::move(forces);
        if (const Value* t = opt(v, k::AXIAL_TEXTS))
            for (const auto& [key, val] : t->as_map()) sc.axial_texts[key] = shown_of(val);
        sc.axial_unit = opt_text(v, k::AXIAL_UNIT);
    }
    sc.axial_labels = truthy_key(v, k::AXIAL_LABELS, true);
    sc.axial_show_loads = truthy_key(v, k::AXIAL_SHOW_LOADS, false);
    sc.free_body = truthy_key(v, k::FREE_BODY, false);
    for (const Value& n : list_or_empty(v, k::JOINT_NOTES))
        sc.joint_notes.emplace_back(text_of(n.get(k::NODE)), shown_of(n.get(k::TEXT)));
    if (const Value* d = v.find(k::DIAGRAM); d != nullptr && truthy(*d)) {
        SceneDiagram diag;
        diag.quantity_given = opt_text(*d, k::QUANTITY);
        diag.quantity = diag.quantity_given.value_or("M");
        diag.unit = opt_text(*d, k::UNIT);
        for (const Value& m : list_or_empty(*d, k::MEMBERS)) {
            DiagramMember dm;
            dm.member = opt_text(m, k::MEMBER).value_or("");
            dm.i = text_of(m.get(k::I));
            dm.j = text_of(m.get(k::J));
            for (const Value& p : list_or_empty(m, k::POINTS)) {
                const Pt q = pair_of(p);
                dm.points.emplace_back(q.x, q.y);
            }
            for (const Value& l : list_or_empty(m, k::LABELS))
                dm.labels.push_back({number(l.get(k::X)), number(l.get(k::VALUE)), shown_of(l.get(k::TEXT))});
            diag.members.push_back(std::move(dm));
        }
        sc.diagram = std::move(diag);
    }
    if (const Value* d = v.find(k::DEFORMED); d != nullptr && truthy(*d)) {
        SceneDeformed def;
        if (const Value* curves = opt(*d, k::CURVES)) {
            for (const auto& [key, pts] : curves->as_map()) {
                std::vector<Pt> curve;
                for (const Value& p : pts.as_list()) curve.push_back(pair_of(p));
                def.curves.push_back(std::move(curve));
            }
        }
        if (const Value* ext = d->find(k::EXTENT))
            for (const Value& p : ext->as_list()) def.extent.push_back(pair_of(p));
        def.scale = opt_number(*d, k::SCALE).value_or(0.0);
        def.show_scale = truthy_key(*d, k::SHOW_SCALE, true);
        if (const Value* at = opt(*d, k::JOINTS_AT))
            for (const auto& [key, p] : at->as_map()) def.joints_at.insert_or_assign(key, pair_of(p));
        sc.deformed = std::move(def);
    }
    for (const Value& r : list_or_empty(v, k::DIMENSIONS)) {
        sc.dimensions.push_back(
            {text_of(r.get(k::AXIS)), number(r.get(k::FROM)), number(r.get(k::TO)), shown_of(r.get(k::LABEL))});
        SceneDimension& dim = sc.dimensions.back();
        dim.at = opt_number(r, k::X);
        dim.i = opt_text(r, k::I).value_or("");
        dim.j = opt_text(r, k::J).value_or("");
    }
    for (const Value& r : list_or_empty(v, k::SURROUNDINGS))
        sc.surroundings.emplace_back(pair_of(r.at(0)), pair_of(r.at(1)));
    return sc;
}

// ---------------------------------------------------------------------------
// Palette

namespace detail {

double seg_distance(Pt c, Pt a, Pt b) {
    const double L2 = (b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y);
    const double t =
        L2 == 0.0 ? 0.0 : std::clamp(((c.x - a.x) * (b.x - a.x) + (c.y - a.y) * (b.y - a.y)) / L2, 0.0, 1.0);
    return std::hypot(c.x - a.x - t * (b.x - a.x), c.y - a.y - t * (b.y - a.y));
}

Palette sync_palette() {
    std::lock_guard lock(palette_mutex());
    Palette& last = last_palette();
    const ColourSource src = colour_source() ? colour_source() : ColourSource(preference_colour);
    try {
        const Rgb ink = rgb_of(src("member")), load = rgb_of(src("load")), react = rgb_of(src("reaction"));
        last.ink = ink;
        last.load = load;
        last.react = react;
        const Rgb deform = rgb_of(src("deflected")), tension = rgb_of(src("tension")),
                  compression = rgb_of(src("compression"));
        last.deform = deform;
        last.tension = tension;
        last.compression = compression;
    } catch (const std::exception&) {
        // Unreadable preferences: keep the colours held so far.
    }
    return last;
}

void set_colour_source(ColourSource source) {
    std::lock_guard lock(palette_mutex());
    colour_source() = std::move(source);
}

void reset_palette() {
    std::lock_guard lock(palette_mutex());
    last_palette() = Palette{};
}

}  // namespace detail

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
    double h = std::max(y1 - y0, 1e-09);
    const double size = std::max(w, h);
    // A flat structure (a beam) is given a band of height to be fitted by;
    // where the figure is too low for that band, the structure's own line.
    const double flat_y0 = y0, flat_y1 = y1;
    bool flat = false;
    if (w < 0.02 * size) {
        x0 -= 0.1 * size;
        x1 += 0.1 * size;
        w = x1 - x0;
    } else if (h < 0.02 * size) {
        y0 -= 0.05 * size;
        y1 += 0.05 * size;
        h = y1 - y0;
        flat = true;
    }
    const double band_y0 = y0, band_y1 = y1, band_h = h;
    const double pad = 70.0 * s;
    const double padx = 105.0 * s;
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
    // How far the lowest of those marks lies below the structure: the end
    // ticks of the row of dimensions, or the arrows.
    const double below = x_dimensions ? ((marks_below ? 86.0 : 52.0) + 7.0) * s : pad_bottom - 10.0 * s;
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
    double want_left = 0.0, want_right = 0.0;
    const auto nudge = [&] {
        // (A margin widened for its own marks gives up nothing.)
        const auto least = [&](double want, double pad_side) {
            return std::max(want, pad_side > padx ? pad_side : padx - 30.0 * s);
        };
        const double left_edge = ox + x0 * scale, right_room = width - (ox + x1 * scale);
        if (left_edge < want_left)
            ox += std::clamp(want_left - left_edge, 0.0, std::max(0.0, right_room - least(want_right, pad_right)));
        const double left_room = ox + x0 * scale, right_edge = ox + x1 * scale;
        if (width - right_edge < want_right)
            ox -= std::clamp(want_right - (width - right_edge), 0.0,
                             std::max(0.0, left_room - least(want_left, pad_left)));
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
        double room_y = height - pad - pad_bottom - top_extra;
        stack_k = 1.0;
        if (room_y < 0.35 * height) {
            room_y = 0.35 * height;
            const double wanted = top_extra;
            top_extra = std::max(0.0, height - pad - pad_bottom - room_y);
            stack_k = wanted != 0.0 ? std::max(0.35, top_extra / wanted) : 1.0;
        }
        scale = std::max(1e-06, std::min((width - 2.0 * padx) / w, room_y / h));
        ox = (width - w * scale) / 2.0 - x0 * scale;
        if (wide_sides()) {
            scale = std::max(1e-06, std::min((width - pad_right - pad_left) / w, room_y / h));
            place_x();
        }
        oy = (height + top_extra + pad - pad_bottom + h * scale) / 2.0 + y0 * scale;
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
        room_y = std::max(0.0, height - pad - pad_bottom - top_extra);
        scale = (width - 2.0 * padx - std::max(0.0, pad_left - padx) - std::max(0.0, pad_right - padx)) / w;
        if (h > 1e-09) scale = std::min(scale, room_y / h);
        scale = std::max(1e-06, scale);
        ox = (width - w * scale) / 2.0 - x0 * scale;
        if (wide_sides()) place_x();
        const double bottom = std::min((height + top_extra + pad - pad_bottom + h * scale) / 2.0, height - pad_bottom);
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
            const double wanted = advance + 22.0 * s;
            if (it->second.x <= left) want_left = std::max(want_left, wanted);
            if (it->second.x >= right) want_right = std::max(want_right, wanted);
        }
    }
    const auto fit = [&](int lanes) {
        fit_view(lanes);
        if (!vertical_dimensions) return;
        const FontMeasurer fonts;
        const FontSpec font{11.0 * s, "serif", "regular"};
        for (int round = 0; round < 4; ++round) {
            double widest = 0.0;
            for (const SceneDimension& dim : detail::dimension_groups(scene, *this, s, fonts))
                if (dim.axis == "y") widest = std::max(widest, fonts.metrics(font, dim.label).advance);
            const double wanted = 60.0 * s + widest + 6.0 * s;
            if (wanted <= std::max(pad_left, ox + x0 * scale)) return;
            pad_left = wanted;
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
        // Two rows of values end 105 px below the lowest joint: 70 to the
        // tails, 5 to the first row, 14 a row and 2 between them.
        const auto short_of = [&] { return std::max(0.0, lowest + 105.0 * s - height); };
        if (crowded_reactions && short_of() > 0.0) {
            pad_bottom += 16.0 * s;
            fit_view(layers);
            lowest = -1e300;
            for (const auto& [key, q] : node) lowest = std::max(lowest, p(q).y);
            reaction_rows_short = short_of();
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

namespace detail {

// ---------------------------------------------------------------------------
// Line styles and symbols

void solid(Canvas& d, Pt a, Pt b, Rgb color, double width) {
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

void dashed(Canvas& d, Pt a, Pt b, Rgb color, double width, double dash) {
    const double L = std::hypot(b.x - a.x, b.y - a.y);
    if (L <= 0.0) return;
    const int n = std::max(1, trunc_int(L / dash));
    for (int kk = 0; kk < n; kk += 2) {
        const double t0 = static_cast<double>(kk) / n;
        const double t1 = std::min(1.0, static_cast<double>(kk + 1) / n);
        d.line(a + t0 * (b - a), a + t1 * (b - a), color, width);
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
    Pt base = J + h * N;
    const std::vector<Pt> tri{J, base + w * T, base - w * T};
    d.polygon(tri, WHITE, color);
    d.polyline({tri[0], tri[1], tri[2], tri[0]}, color, width_of(1.5, s));
    if (sup.kind == "roller" || sup.kind == "link") {
        for (double kk : {-0.5, 0.5}) {
            const Pt c = base + kk * w * T + 3.5 * s * N;
            const double r = 3.2 * s;
            d.ellipse({c.x - r, c.y - r, c.x + r, c.y + r}, std::nullopt, color, width_of(1.0, s));
        }
        base = base + 7.0 * s * N;
    }
    d.line(base + (w + 4.0 * s) * T, base - (w + 4.0 * s) * T, color, width_of(1.5, s));
    for (int kk = 0; kk < 6; ++kk) {
        const double t = -w - 2.0 * s + kk * (2.0 * w + 4.0 * s) / 5.0;
        const Pt p0 = base + t * T;
        d.line(p0, p0 + 5.0 * s * (N - T), color, width_of(1.0, s));
    }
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

// The layers and the entry points below call the primitives unqualified.
using namespace detail;

namespace detail {

void stop_point() {
    if (paged_layout::PaintStop::requested()) throw paged_layout::LayoutCancelled();
}

namespace {

// The gap between a box and a point (0 inside it).
double box_gap(const Box& b, Pt p) {
    return std::hypot(std::max({b.x0 - p.x, 0.0, p.x - b.x1}), std::max({b.y0 - p.y, 0.0, p.y - b.y1}));
}

double box_gap(const Box& a, const Box& b) {
    return std::hypot(std::max({a.x0 - b.x1, 0.0, b.x0 - a.x1}), std::max({a.y0 - b.y1, 0.0, b.y0 - a.y1}));
}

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
    for (const auto& [node, note] : scene.joint_notes) {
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

}  // namespace

namespace {

// The whole of a long truss whose left end a figure draws, in outline
// under the title: its members in light tension and compression colours,
// at most 10 px (times s) deep, from `top` down, and a box round the part
// drawn.
void whole_outline(RenderContext& ctx, Canvas& d, const Scene& scene, double top, int W, double s) {
    if (scene.whole_truss.empty()) return;
    double x0 = 1e300, x1 = -1e300, y0 = 1e300, y1 = -1e300;
    for (const auto& [a, b, force] : scene.whole_truss)
        for (const Pt& q : {a, b}) x0 = std::min(x0, q.x), x1 = std::max(x1, q.x), y0 = std::min(y0, q.y), y1 = std::max(y1, q.y);
    if (!(x1 > x0)) return;
    const double k = std::min((W - 20.0 * s) / (x1 - x0), y1 > y0 ? 10.0 * s / (y1 - y0) : 1e300);
    const auto at = [&](Pt q) { return Pt{10.0 * s + (q.x - x0) * k, top + (y1 - q.y) * k}; };
    const auto light = [](Rgb c) {
        return Rgb{static_cast<std::uint8_t>((c.r + 255) / 2), static_cast<std::uint8_t>((c.g + 255) / 2),
                   static_cast<std::uint8_t>((c.b + 255) / 2)};
    };
    double most = 0.0;
    for (const auto& [a, b, force] : scene.whole_truss) most = std::max(most, std::fabs(force));
    for (const auto& [a, b, force] : scene.whole_truss) {
        const Rgb c = std::fabs(force) <= 1e-9 * most ? ctx.palette.fade
                      : force > 0.0                  ? light(ctx.palette.tension)
                                                     : light(ctx.palette.compression);
        d.line(at(a), at(b), c, 1.0);
    }
    const Box box{at({scene.part_x0, y1}).x - 3.0 * s, top - 3.0 * s, at({scene.part_x1, y0}).x + 3.0 * s,
                  top + (y1 - y0) * k + 3.0 * s};
    for (const auto& [a, b] : {std::pair{Pt{box.x0, box.y0}, Pt{box.x1, box.y0}}, std::pair{Pt{box.x1, box.y0}, Pt{box.x1, box.y1}},
                               std::pair{Pt{box.x1, box.y1}, Pt{box.x0, box.y1}}, std::pair{Pt{box.x0, box.y1}, Pt{box.x0, box.y0}}})
        d.line(a, b, ctx.palette.dim, 1.0);
}

}  // namespace

int draw_pass(RenderContext& ctx, Canvas& d, const Scene& scene, double s, const std::set<std::string>& highlights) {
    ctx.palette = sync_palette();
    ctx.s = s;
    ctx.placed.clear();
    ctx.letters_left_out = 0;
    ctx.forces_left_out = 0;
    ctx.values_left_out = 0;
    ctx.legend.clear();
    ctx.cases.clear();
    ctx.segments.clear();
    for (const SceneLoad& ld : scene.loads) {
        const std::string label = ld.label.value_or("");
        const auto at_eq = label.find(" = ");
        const std::string name = trim(at_eq == std::string::npos ? std::string_view(label)
                                                                 : std::string_view(label).substr(0, at_eq));
        if (!name.empty() && ld.load_case) ctx.cases[name] = *ld.load_case;
    }
    {
        std::optional<std::string> value;
        bool uniform = true;
        int count = 0;
        for (const SceneLoad& ld : scene.loads) {
            if (ld.type != k::TYPE_POINT) continue;
            const std::string label = ld.label.value_or("");
            const auto at_eq = label.find(" = ");
            const std::string v = at_eq == std::string::npos ? std::string() : label.substr(at_eq + 3);
            if (v.empty() || (value && *value != v)) uniform = false;
            value = v;
            ++count;
        }
        ctx.uniform_point_loads = count >= 3 && uniform;
    }
    const int W = d.width(), H = d.height();
    if (scene.joint) {
        joint_fbd(ctx, d, *scene.joint, W, H, s);
        return 0;
    }
    // A render keeps its scene's view for its next passes (view_scene set);
    // any other caller gets a view of its own each pass.
    std::shared_ptr<const View> own_view;
    if (ctx.view_scene == &scene && ctx.view && ctx.view->width == W && ctx.view->height == H && ctx.view->s == s)
        own_view = ctx.view;
    else
        own_view = std::make_shared<const View>(scene, W, H, s);
    if (ctx.view_scene == &scene) ctx.view = own_view;
    const View& view = *own_view;
    ctx.loads_in_legend.clear();
    ctx.leave_out = view.loads_on_members;
    ctx.load_labels_left_out = 0;
    ctx.names_left_out.clear();
    ctx.load_values.clear();
    ctx.reactions_left_out = 0;
    if (view.loads_on_members) {
        // The distributed loads drawn on their members: where they all have
        // one value, it is given once, in the legend, with their names
        // where each has one ("w1–w6 = 15.00 kN/m on every beam").
        std::set<std::string> texts;
        std::set<std::string> loaded;
        std::vector<std::string> names;
        bool all_named = true;
        for (const SceneLoad& ld : scene.loads)
            if (ld.type != k::TYPE_POINT && ld.type != k::TYPE_MOMENT && ld.member && ld.label) {
                const auto eq = ld.label->find(" = ");
                texts.insert(eq == std::string::npos ? *ld.label : ld.label->substr(eq + 3));
                if (eq == std::string::npos) all_named = false;
                else if (std::find(names.begin(), names.end(), ld.label->substr(0, eq)) == names.end())
                    names.push_back(ld.label->substr(0, eq));
                loaded.insert(*ld.member);
            }
        if (texts.size() == 1 && loaded.size() >= 2) {
            bool every_beam = true;
            for (const SceneMember& m : scene.members) {
                const Pt a = view.at_node(m.i), b = view.at_node(m.j);
                if (a.y == b.y && a.x != b.x && loaded.count(m.key) == 0) every_beam = false;
            }
            for (const std::string& key : loaded) {
                const auto mk = view.member.find(key);
                if (mk == view.member.end()) continue;
                const SceneMember& m = scene.members[mk->second];
                if (view.at_node(m.i).y != view.at_node(m.j).y) every_beam = false;
            }
            const std::string& t = *texts.begin();
            const std::string full = (all_named ? names_text(names) : std::string("w")) + " = " + t +
                                     (every_beam ? " on every beam" : " on every loaded member");
            ctx.loads_in_legend.insert(t);
            if (!ctx.collecting) ctx.legend.push_back({full, ctx.palette.load});
        }
    }
    std::set<std::string> hl = highlights;
    hl.insert(scene.highlights.begin(), scene.highlights.end());
    FaintBeyond faint(d);
    Pass ps{ctx, faint, scene, view, s, W, H, hl, width_of(2.5, s), {}};
    ps.faint = &faint;
    for (const SceneMember& m : scene.members) ps.members[m.key] = &m;
    cut_places(ps);

    if (scene.diagram) {
        supports_layer(ps);
        diagram(ctx, d, view, scene, s);
        stop_point();
    }
    // The structure round the part a figure shows, under it.
    for (const auto& [a, b] : scene.surroundings) d.line(view.p(a), view.p(b), ctx.palette.fade, width_of(1.5, s));
    const std::vector<AxialLabel> axial_labels = member_layer(ps);
    cut_layer(ps);
    stop_point();
    // The diagram's title in the top left corner is a mark for its labels.
    // A member-force figure says the unit of its forces there too.
    std::optional<std::string> title;
    if (scene.diagram)
        title = need(scene.diagram->quantity_given, "quantity") + " (" + need(scene.diagram->unit, "unit") + ")";
    else if (scene.axial && scene.axial_labels && scene.axial_unit)
        title = "Forces (" + *scene.axial_unit + ")";
    // A figure of a long truss's left end says so beside its title.
    const std::string part = part_note(scene);
    std::optional<Pt> part_at;
    if (title) {
        const Box tb = d.text_box({10.0 * s, 12.0 * s}, "lm", *title, {12.0 * s, "serif", "bold"});
        if (ctx.collecting) ctx.discs.push_back(tb);
        ctx.placed.push_back(tb);
        if (!part.empty()) {
            part_at = Pt{tb.x1 + 14.0 * s, 12.0 * s};
            const Box pb = d.text_box(*part_at, "lm", part, {11.0 * s, "serif", "regular"});
            if (ctx.collecting) ctx.discs.push_back(pb);
            ctx.placed.push_back(pb);
            whole_outline(ctx, d, scene, pb.y1 + 6.0 * s, W, s);
        }
    }
    if (scene.diagram) diagram_labels(ctx, d, view, scene, s);
    stop_point();
    const bool show_loads = !scene.axial || scene.axial_show_loads;
    if (show_loads)
        for (const SceneLoad& ld : scene.loads) {
            const bool beyond = acts_beyond_cut(ps, ld);
            faint.whole(beyond);
            draw_load(ps, ld, true, false);
            faint.whole(false);
        }
    for (const SceneMember& m : scene.members)
        ctx.segments.emplace_back(view.p(view.at_node(m.i)), view.p(view.at_node(m.j)));
    for (const auto& [a, b] : scene.surroundings) ctx.segments.emplace_back(view.p(a), view.p(b));
    stop_point();
    const std::size_t letters_from = ctx.placed.size();
    joint_letters(ps);
    const std::vector<Box> letters(ctx.placed.items().begin() + static_cast<std::ptrdiff_t>(letters_from),
                                   ctx.placed.items().end());
    ctx.letter_boxes = letters;
    stop_point();
    // The note of the joint letters left out takes the bottom line; a
    // member-force figure's own notes stand above it.  Its line is kept
    // clear of the labels placed after the letters.
    const std::string letters_note_text =
        core::num::integer(ctx.letters_left_out) + (ctx.letters_left_out == 1 ? " joint letter" : " joint letters") +
        (scene.diagram || scene.axial || scene.deformed ? " left out for room: see the figure of the structure."
                                                        : " left out for room.");
    const FontSpec letters_note_font{11.0 * s, "serif", "regular"};
    // Where the row of dimensions runs along that line (a short figure),
    // the legend gives the note instead: the row's line would cross it.
    const std::optional<double> row = dimension_row_y(view, scene, s);
    const bool letters_in_legend =
        ctx.leave_out || (row && *row + 7.0 * s > H - 20.0 * s && *row - 7.0 * s < H - 4.0 * s);
    if (ctx.letters_left_out > 0 && !letters_in_legend && !ctx.collecting)
        ctx.placed.push_back(d.text_box({10.0 * s, H - 12.0 * s}, "lm", letters_note_text, letters_note_font));
    // The dimensions take their places before the load labels and the
    // reactions, which may go elsewhere (or, crowded, be left out) where
    // the dimensions could not.
    dimensions(ctx, d, view, scene, s);
    // The pass that finds the marks places no load labels.
    if (show_loads && !ctx.collecting) load_labels(ps);
    stop_point();
    cut_labels(ps);
    reaction_layer(ps);
    faint.wash();
    stop_point();
    const auto letters_note = [&] {
        if (ctx.letters_left_out > 0 && !letters_in_legend)
            text(ctx, d, {10.0 * s, H - 12.0 * s}, letters_note_text, 11.0 * s, ctx.palette.dim, "lm");
    };
    const bool letters_noted = ctx.letters_left_out > 0 && !letters_in_legend && !ctx.collecting;
    if (!axial_labels.empty()) letters_note();
    // A value at a joint (a cable's largest tension at its support) before
    // the members' values: it has the few places beside its joint, they
    // have the length of their members.
    joint_notes(ctx, d, scene, view, s, letters);
    ctx.forces_left_out = member_force_labels(ctx, d, axial_labels, s,
                                              letters_noted && !axial_labels.empty() ? H - trunc_int(14.0 * s) : H, letters,
                                              scene.members_not_drawn);
    if (axial_labels.empty()) letters_note();
    if (scene.deformed && scene.deformed->scale != 0.0 && scene.deformed->show_scale)
        text(ctx, d, {W - 10.0 * s, H - 12.0 * s}, scale_note(scene.deformed->scale), 11.0 * s, ctx.palette.deform,
             "rm");
    if (title) d.text({10.0 * s, 12.0 * s}, "lm", *title, {12.0 * s, "serif", "bold"}, ctx.palette.ink);
    if (part_at) d.text(*part_at, "lm", part, {11.0 * s, "serif", "regular"}, ctx.palette.dim);

    // What a crowded figure left out, in its legend.
    const auto note_left_out = [&](std::int64_t n, const char* one, const char* many) {
        if (n > 0 && !ctx.collecting)
            ctx.legend.push_back({core::num::integer(n) + (n == 1 ? one : many), ctx.palette.dim});
    };
    if (letters_in_legend)
        note_left_out(ctx.letters_left_out, " joint letter left out for room", " joint letters left out for room");
    note_left_out(ctx.reactions_left_out, " reaction label left out for room", " reaction labels left out for room");
    note_left_out(ctx.load_labels_left_out, " load label left out for room", " load labels left out for room");
    if (ctx.legend.empty()) return 0;
    const int band = legend_band(ctx, d, W, s);
    d.grow_height(H + band);
    legend(ctx, d, W, H + band, s);
    return band;
}

namespace {

// A canvas that keeps the geometry of the marks and draws nothing: lines,
// polylines, polygon edges, arcs as short chords and ellipses as boxes.
// Texts and their white backgrounds are no marks.
class MarkCollector : public Traced {
public:
    using Traced::Traced;
    void ellipse(Box b, std::optional<Rgb>, std::optional<Rgb>, double) override {
        // The free body's centre ring lies under its labels.
        if (b.x1 - b.x0 <= 40.0) discs.push_back(b);
    }

    std::vector<Box> discs;
};

}  // namespace

void collect_marks(RenderContext& ctx, const Scene& scene, int W, int H, double s,
                   const std::set<std::string>& highlights, const TextMeasurer& measurer) {
    MarkCollector collector(W, H, measurer);
    RenderContext first;
    first.collecting = true;
    first.view_scene = ctx.view_scene;
    first.view = ctx.view;
    draw_pass(first, collector, scene, s, highlights);
    ctx.view = first.view;
    ctx.marks = std::move(collector.segs);
    ctx.discs = std::move(collector.discs);
    ctx.discs.insert(ctx.discs.end(), first.discs.begin(), first.discs.end());
}

std::pair<std::unique_ptr<Canvas>, int> render_on(const core::Value& scene_value, int width, int height, double s,
                                                  const std::vector<std::string>& highlights,
                                                  const CanvasFactory& make, RenderContext* last_ctx) {
    const int W = trunc_int(width * s), H = trunc_int(height * s);
    const Scene scene = as_drawn(read_scene(scene_value), W, H, s);
    const std::set<std::string> hl(highlights.begin(), highlights.end());
    RenderContext ctx;
    ctx.view_scene = &scene;
    auto canvas = make(W, H);
    collect_marks(ctx, scene, W, H, s, hl, canvas->measurer());
    stop_point();
    // Where a load label needs the short labels, the pass places them all
    // again in their short form, from where it stood before the first.
    ctx.stop_when_short = true;
    int band = draw_pass(ctx, *canvas, scene, s, hl);
    ctx.stop_when_short = false;
    // The reactions' values are written in one size: where one of them had
    // to take a smaller size, the figure is drawn again with all of them
    // at that size.
    for (double at = std::trunc(12.0 * s); ctx.smallest_reaction_size > 0.0 && ctx.smallest_reaction_size < at;) {
        at = ctx.smallest_reaction_size;
        RenderContext again;
        again.reaction_size = ctx.smallest_reaction_size;
        again.view_scene = ctx.view_scene;
        again.view = ctx.view;
        canvas = make(W, H);
        stop_point();
        collect_marks(again, scene, W, H, s, hl, canvas->measurer());
        stop_point();
        again.stop_when_short = true;
        band = draw_pass(again, *canvas, scene, s, hl);
        again.stop_when_short = false;
        ctx = std::move(again);
    }
    // The scene ends here: its view is not kept past it.
    ctx.view_scene = nullptr;
    ctx.view.reset();
    if (last_ctx != nullptr) *last_ctx = std::move(ctx);
    return {std::move(canvas), band};
}

}  // namespace detail

int reaction_rows_height(const core::Value& scene, int width, int height, double s) {
    const int W = trunc_int(width * s), H = trunc_int(height * s);
    const View view(as_drawn(read_scene(scene), W, H, s), W, H, s);
    // The figure's middle stays where it is: the row gains half of what
    // the figure grows.
    return static_cast<int>(std::ceil(2.0 * view.reaction_rows_short / s));
}

std::int64_t member_forces_left_out(const core::Value& scene, int width, int height, double s,
                                    const std::vector<std::string>& highlights) {
    const FontMeasurer fonts;
    RenderContext last;
    detail::render_on(
        scene, width, height, s, highlights,
        [&fonts](int w, int h) { return std::unique_ptr<Canvas>(new detail::MarkCollector(w, h, fonts)); }, &last);
    return last.forces_left_out;
}

std::optional<double> drawn_span(const core::Value& scene, int width) {
    const Scene part = detail::drawn_part(read_scene(scene), width, 1.0);
    if (part.members_not_drawn <= 0 || part.nodes.empty()) return std::nullopt;
    double x0 = part.nodes.front().x, x1 = x0;
    for (const SceneNode& n : part.nodes) x0 = std::min(x0, n.x), x1 = std::max(x1, n.x);
    return x1 - x0;
}

platform::gfx::RgbImage render(const core::Value& scene, int width, int height, double s,
                               const std::vector<std::string>& highlights) {
    auto [canvas, band] = detail::render_on(scene, width, height, s, highlights, [](int w, int h) {
        return std::unique_ptr<Canvas>(new CairoCanvas(w, h));
    });
    auto& cairo = static_cast<CairoCanvas&>(*canvas);
    platform::gfx::RgbImage img = cairo.take_image();
    if (band == 0) return img;
    stop_point();
    const int W = img.width(), H = img.height() - band;
    const double kf = static_cast<double>(H) / (H + band);
    const int sw = std::max(trunc_int(W * kf), 1);
    const platform::gfx::RgbImage small = platform::gfx::resize_lanczos3(img, sw, H);
    platform::gfx::RgbImage out(W, H);
    platform::gfx::paste(out, small, static_cast<int>(std::floor((W - sw) / 2.0)), 0);
    return out;
}

}  // namespace ui_tk::figure_render
