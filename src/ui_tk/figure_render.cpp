// The render pass: scene reading, palette, view, line styles, symbols and
// the structure, cut, load, joint-letter and reaction layers.  Label
// placement, diagrams, dimensions, legends and the joint free body are in
// figure_labels.cpp.
#include "ui_tk/figure_render.hpp"

#include "core/errors.hpp"
#include "core/numtext.hpp"
#include "platform/gfx/resample.hpp"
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

namespace {

constexpr double PI = std::numbers::pi;

// --- reading scene values ---------------------------------------------------

const Value* opt(const Value& rec, const char* key) {
    const Value* v = rec.find(key);
    return (v == nullptr || v->is_null()) ? nullptr : v;
}

std::string text_of(const Value& v) { return v.is_text() ? v.as_text() : v.str(); }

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

const Value::List& list_or_empty(const Value& rec, const char* key) {
    static const Value::List empty;
    const Value* v = opt(rec, key);
    return v == nullptr ? empty : v->as_list();
}

Pt pair_of(const Value& v) { return Pt{number(v.at(0)), number(v.at(1))}; }

template <class T>
const T& need(const std::optional<T>& v, const char* key) {
    if (!v) throw core::KeyError(std::string("'") + key + "'");
    return *v;
}

std::string trim(std::string_view s) {
    const auto b = s.find_first_not_of(" \t\n\r\f\v");
    if (b == std::string_view::npos) return {};
    const auto e = s.find_last_not_of(" \t\n\r\f\v");
    return std::string(s.substr(b, e - b + 1));
}


int trunc_int(double v) { return static_cast<int>(std::trunc(v)); }
double width_of(double k, double s) { return std::max(1, trunc_int(k * s)); }

Pt operator+(Pt a, Pt b) { return Pt{a.x + b.x, a.y + b.y}; }
Pt operator-(Pt a, Pt b) { return Pt{a.x - b.x, a.y - b.y}; }
Pt operator*(double k, Pt a) { return Pt{k * a.x, k * a.y}; }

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
        if (const Value* l = r.find(k::LABEL)) ld.label = l->is_null() ? std::string("None") : text_of(*l);
        if (const Value* c = r.find(k::CASE); c != nullptr && truthy(*c)) ld.load_case = text_of(*c);
        sc.loads.push_back(std::move(ld));
    }
    for (const Value& r : list_or_empty(v, k::REACTIONS)) {
        SceneReaction re;
        re.node = text_of(r.get(k::NODE));
        re.key = opt_text(r, k::KEY);
        re.type = opt_text(r, k::TYPE);
        re.label = opt_text(r, k::LABEL);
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
                jm.text = opt_text(m, k::TEXT);
                j.members.push_back(std::move(jm));
            }
            for (const Value& f : forces->as_list()) {
                const Pt vec = pair_of(f.get(k::VEC));
                j.forces.push_back({vec.x, vec.y, opt_text(f, k::KIND).value_or(""), text_of(f.get(k::TEXT))});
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
            for (const auto& [key, val] : t->as_map()) sc.axial_texts[key] = text_of(val);
        sc.axial_unit = opt_text(v, k::AXIAL_UNIT);
    }
    sc.axial_labels = truthy_key(v, k::AXIAL_LABELS, true);
    sc.axial_show_loads = truthy_key(v, k::AXIAL_SHOW_LOADS, false);
    for (const Value& n : list_or_empty(v, k::JOINT_NOTES))
        sc.joint_notes.emplace_back(text_of(n.get(k::NODE)), text_of(n.get(k::TEXT)));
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
                dm.labels.push_back({number(l.get(k::X)), number(l.get(k::VALUE)), text_of(l.get(k::TEXT))});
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
        sc.deformed = std::move(def);
    }
    for (const Value& r : list_or_empty(v, k::DIMENSIONS)) {
        sc.dimensions.push_back(
            {text_of(r.get(k::AXIS)), number(r.get(k::FROM)), number(r.get(k::TO)), text_of(r.get(k::LABEL))});
        SceneDimension& dim = sc.dimensions.back();
        dim.at = opt_number(r, k::X);
        dim.i = opt_text(r, k::I).value_or("");
        dim.j = opt_text(r, k::J).value_or("");
    }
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

View::View(const Scene& scene, int width_, int height_, double s_) : s(s_), width(width_), height(height_) {
    std::vector<Pt> pts;
    for (const SceneNode& n : scene.nodes) pts.push_back({n.x, n.y});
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
    // The left margin: the usual one, or wider where the column of vertical
    // dimensions needs more (see below).
    double pad_left = padx;
    const auto place_x = [&] {
        ox = (width - w * scale) / 2.0 - x0 * scale;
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
        if (pad_left > padx) {
            scale = std::max(1e-06, std::min((width - padx - pad_left) / w, room_y / h));
            place_x();
        }
        oy = (height + top_extra + pad - pad_bottom + h * scale) / 2.0 + y0 * scale;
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
        scale = (width - 2.0 * padx - std::max(0.0, pad_left - padx)) / w;
        if (h > 1e-09) scale = std::min(scale, room_y / h);
        scale = std::max(1e-06, scale);
        ox = (width - w * scale) / 2.0 - x0 * scale;
        if (pad_left > padx) place_x();
        const double bottom = std::min((height + top_extra + pad - pad_bottom + h * scale) / 2.0, height - pad_bottom);
        oy = bottom + y0 * scale;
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
    for (const SceneLoad& ld : scene.loads) {
        if (!ld.member || ld.type == k::TYPE_MOMENT || !ld.dx || !ld.dy || reach.count(*ld.member) != 0) continue;
        const auto mk = member.find(*ld.member);
        if (mk == member.end()) continue;
        const auto& own = member_ends()[mk->second];
        if (!own) continue;
        const Pt M{(own->first.x + own->second.x) / 2.0, (own->first.y + own->second.y) / 2.0};
        const Pt r{-*ld.dx, -*ld.dy};  // towards the arrows' tails
        double best = 1e300;
        for (std::size_t ok = 0; ok < ends.size(); ++ok) {
            if (ok == mk->second || !ends[ok]) continue;
            const Pt p = ends[ok]->first, e{ends[ok]->second.x - p.x, ends[ok]->second.y - p.y};
            const double den = r.x * e.y - r.y * e.x;
            if (std::fabs(den) < 1e-12) continue;
            const double t = ((p.x - M.x) * e.y - (p.y - M.y) * e.x) / den;
            const double u = ((p.x - M.x) * r.y - (p.y - M.y) * r.x) / den;
            if (t > 1e-9 && u >= 0.0 && u <= 1.0) best = std::min(best, t * std::hypot(r.x, r.y));
        }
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
    if (ld.node) return view.p(view.at_node(*ld.node));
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
    // Inward along the member, clear of the joint's own arc (16 px round
    // it) and of a hinge's circle, where the member is long enough.
    const Pt far = view.p(at(view, scene, mkey, at_i ? here.length : 0.0).point);
    const double len = std::hypot(far.x - c.x, far.y - c.y), shift = 38.0 * s;
    if (len < 3.0 * shift) return c;
    return {c.x + (far.x - c.x) * shift / len, c.y + (far.y - c.y) * shift / len};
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
    // Whether a member runs from the joint along `u` (engineering axes).
    const auto along = [&](Pt u) {
        for (std::size_t mk = 0; mk < count; ++mk) {
            const SceneMember& m = scene.members[at_joint != nullptr ? (*at_joint)[mk] : mk];
            if (m.i != *ld.node && m.j != *ld.node) continue;
            const auto f = node.find(m.i == *ld.node ? m.j : m.i);
            if (f == node.end()) continue;
            const Pt o = f->second;
            const double L = std::hypot(o.x - J.x, o.y - J.y);
            if (L > 0.0 && ((o.x - J.x) * u.x + (o.y - J.y) * u.y) / L > 0.97) return true;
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

// ---------------------------------------------------------------------------
// The layers of one pass

namespace {

using namespace detail;

struct CutShape;

struct Pass {
    RenderContext& ctx;
    Canvas& d;
    const Scene& scene;
    const View& view;
    double s;
    int W, H;
    const std::set<std::string>& hl;
    double lw;
    std::map<std::string, const SceneMember*> members;
    // Each member's ends in pixels, in the scene's order (member_layer).
    std::vector<std::pair<Pt, Pt>> ends{};
    // The shafts of the sideways point loads (tail, tip), as drawn.
    std::vector<std::pair<Pt, Pt>> sideways{};
    // The shafts of every point load, and the centres of the couples'
    // arcs, as drawn.
    draw::placement::Indexed<std::pair<Pt, Pt>> forces{};
    std::vector<Pt> couples{};
    // Where each section cut of the scene is drawn, in its order (cut_layer).
    std::vector<CutShape> cut_shapes{};
};

// Where a section cut is drawn, in pixels: its point on the member and the
// member's direction; and where the cut keeps a segment, where its internal
// forces are drawn: `along` runs from the segment's first joint to the
// cut, `up` across it (upward on the page where it can), the shear V
// downward at the segment's face at the cut, the sagging moment M round a
// point of the segment just before it (counter-clockwise where the
// segment lies to the left of the cut), and the distance x from the
// segment's first joint to the cut.
struct CutShape {
    Pt point;
    Pt dir;  // the member's direction, engineering (y up)
    bool keeps = false;
    Pt along, up;
    Pt v_tail, v_tip;
    Pt m_centre;
    double m_radius = 0.0;  // 0: the usual 10 px
    bool ccw = true;
    Pt x_from, x_to;
    bool x_dimension = false;  // there is room for it
};

// The zigzag across a member of direction `dir` at `c`.
std::vector<Pt> cut_zigzag(Pt c, Pt dir, double s) {
    const double tx = dir.x, ty = dir.y;
    const double nx = -ty, ny = -tx;
    std::vector<Pt> pts;
    for (int kk = 0; kk <= 6; ++kk) {
        const double off = (kk - 3) * 6.0 * s;
        const double jog = kk % 2 == 0 ? -4.0 * s : 4.0 * s;
        pts.push_back({c.x + nx * off + tx * jog, c.y + ny * off - ty * jog});
    }
    return pts;
}

// The internal forces of a cut at sh.point that keeps a segment, in their
// first places: V just behind the face, M 24 px behind it (nearer where a
// joint on the kept segment, its support's symbol, stands close behind).
// False where the cut keeps none.
bool cut_geometry(const View& view, const SceneCut& cut, double s, CutShape& sh) {
    if (!cut.keep || *cut.keep != "left" || !cut.from || view.node.count(*cut.from) == 0 || !cut.a) return false;
    const Pt c = sh.point;
    const Pt O = view.p(view.at_node(*cut.from));
    const double L = std::hypot(c.x - O.x, c.y - O.y);
    if (L <= 0.0) return false;
    sh.keeps = true;
    sh.along = {(c.x - O.x) / L, (c.y - O.y) / L};
    const Pt n1{sh.along.y, -sh.along.x}, n2{-sh.along.y, sh.along.x};
    sh.up = n2.y < n1.y ? n2 : n1;
    const Pt face = c - 7.0 * s * sh.along;
    // Downward from the face, below the segment (the loads take the room
    // above it).
    sh.v_tail = face - 4.0 * s * sh.up;
    sh.v_tip = face - 30.0 * s * sh.up;
    double behind = L;
    for (const auto& [key, at] : view.node) {
        const Pt J = view.p(at);
        const double t = (c.x - J.x) * sh.along.x + (c.y - J.y) * sh.along.y;
        const double off = std::fabs((c.x - J.x) * sh.along.y - (c.y - J.y) * sh.along.x);
        if (t > 1.0 && off < 2.0) behind = std::min(behind, t);
    }
    const double arm = std::clamp(behind - 26.0 * s, 16.0 * s, 24.0 * s);
    sh.m_centre = c - arm * sh.along;
    // Sagging on the face that looks along `along`: the turn from `along`
    // toward `up`, counter-clockwise on the page where `along` points right.
    sh.ccw = sh.along.x * sh.up.y - sh.along.y * sh.up.x < 0.0;
    // As far below as a row of dimensions stands under reaction arrows
    // (below the rows of a beam's reaction values), where the figure has
    // that room (none where those values take a second row).
    const double drop = (view.beam_reactions ? 114.0 : 92.0) * s;
    const double lowest = std::max(O.y, c.y) - drop * sh.up.y;
    sh.x_dimension = !view.crowded_reactions && lowest + 16.0 * s <= view.height;
    sh.x_from = O - drop * sh.up;
    sh.x_to = c - drop * sh.up;
    return true;
}

// A canvas that keeps the segments of what is drawn on it (an arc as
// chords, an ellipse as its box's edges) and draws nothing.
class Traced : public Canvas {
public:
    Traced(int w, int h, const TextMeasurer& m) : w_(w), h_(h), m_(m) {}
    int width() const override { return w_; }
    int height() const override { return h_; }
    const TextMeasurer& measurer() const override { return m_; }
    void line(Pt a, Pt b, Rgb, double) override { segs.emplace_back(a, b); }
    void polyline(const std::vector<Pt>& p, Rgb, double) override {
        for (std::size_t kk = 0; kk + 1 < p.size(); ++kk) segs.emplace_back(p[kk], p[kk + 1]);
    }
    void polygon(const std::vector<Pt>& p, std::optional<Rgb>, std::optional<Rgb>) override {
        for (std::size_t kk = 0; kk < p.size(); ++kk) segs.emplace_back(p[kk], p[(kk + 1) % p.size()]);
    }
    void ellipse(Box b, std::optional<Rgb>, std::optional<Rgb>, double) override {
        polygon({{b.x0, b.y0}, {b.x1, b.y0}, {b.x1, b.y1}, {b.x0, b.y1}}, std::nullopt, std::nullopt);
    }
    void arc(Box b, double start, double end, Rgb, double) override {
        const double cx = (b.x0 + b.x1) / 2.0, cy = (b.y0 + b.y1) / 2.0, r = (b.x1 - b.x0) / 2.0;
        Pt last{};
        for (int kk = 0; kk <= 24; ++kk) {
            const double a = (start + (end - start) * kk / 24.0) * PI / 180.0;
            const Pt q{cx + r * std::cos(a), cy + r * std::sin(a)};
            if (kk > 0) segs.emplace_back(last, q);
            last = q;
        }
    }
    void rectangle(Box, Rgb) override {}
    void text(Pt, std::string_view, std::string_view, const FontSpec&, Rgb) override {}
    void grow_height(int h) override { h_ = h; }

    std::vector<std::pair<Pt, Pt>> segs;

private:
    int w_, h_;
    const TextMeasurer& m_;
};

// How far apart segments p–q and u–v are (0 where they cross).
double seg_gap(Pt p, Pt q, Pt u, Pt v) {
    const auto side = [](Pt o, Pt a, Pt b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); };
    const double d1 = side(u, v, p), d2 = side(u, v, q), d3 = side(p, q, u), d4 = side(p, q, v);
    if (((d1 < 0.0 && d2 > 0.0) || (d1 > 0.0 && d2 < 0.0)) && ((d3 < 0.0 && d4 > 0.0) || (d3 > 0.0 && d4 < 0.0)))
        return 0.0;
    return std::min({seg_distance(p, u, v), seg_distance(q, u, v), seg_distance(u, p, q), seg_distance(v, p, q)});
}

// Whether `segs` keep `gap` px clear of the figure's marks other than the
// lines along its members (a cut's forces act on its member), of `also`,
// and inside the figure.
bool clear_of_marks(const Pass& ps, const std::vector<std::pair<Pt, Pt>>& segs,
                    const std::vector<std::pair<Pt, Pt>>& also, double gap) {
    const double s = ps.s;
    std::vector<std::pair<Pt, Pt>> members;
    for (const SceneMember& m : ps.scene.members)
        members.emplace_back(ps.view.p(ps.view.at_node(m.i)), ps.view.p(ps.view.at_node(m.j)));
    const auto along_member = [&](const std::pair<Pt, Pt>& g) {
        for (const auto& [a, b] : members)
            if (seg_distance(g.first, a, b) < 3.5 * s && seg_distance(g.second, a, b) < 3.5 * s) return true;
        return false;
    };
    std::vector<std::uint32_t> near;
    for (const auto& [p, q] : segs) {
        for (const Pt& e : {p, q})
            if (e.x < 0.0 || e.y < 0.0 || e.x > ps.W || e.y > ps.H) return false;
        const Box reach{std::min(p.x, q.x) - gap, std::min(p.y, q.y) - gap, std::max(p.x, q.x) + gap,
                        std::max(p.y, q.y) + gap};
        near.clear();
        ps.ctx.marks.near(reach, near);
        for (const std::uint32_t kk : near) {
            const auto& m = ps.ctx.marks[kk];
            if (seg_gap(p, q, m.first, m.second) < gap && !along_member(m)) return false;
        }
        near.clear();
        ps.ctx.discs.near(reach, near);
        for (const std::uint32_t kk : near) {
            const Box& b = ps.ctx.discs[kk];
            if (seg_hits_box(p, q, {b.x0 - gap, b.y0 - gap, b.x1 + gap, b.y1 + gap})) return false;
        }
        for (const auto& [u, v] : also)
            if (seg_gap(p, q, u, v) < gap) return false;
    }
    return true;
}

// Where the cut is drawn: at its point, else the nearest place along its
// member, within the stretch between the joints and the load points round
// it (the region its x runs over), where its zigzag crosses no other mark
// (a couple's arc, a load's arrow); and its forces V and M where each keeps
// clear of every other mark of the figure and of each other: V at the face,
// below the member, else a little further behind the face, else above the
// member pointing at it; M round a point of the member behind the face,
// else a little above or below it.  A mark with no free place keeps its
// first one.
CutShape place_cut(const Pass& ps, const SceneCut& cut) {
    const double s = ps.s;
    const double a = need(cut.a, "a");
    const AtResult r = at(ps.view, ps.scene, cut.member, a);
    const double gap = 2.0 * s;
    const Rgb color = ps.ctx.palette.unknown;
    const auto zigzag = [&](Pt c) {
        std::vector<std::pair<Pt, Pt>> z;
        const std::vector<Pt> pts = cut_zigzag(c, r.dir, s);
        for (std::size_t kk = 0; kk + 1 < pts.size(); ++kk) z.emplace_back(pts[kk], pts[kk + 1]);
        return z;
    };
    const auto trace = [&](const std::function<void(Canvas&)>& draw) {
        Traced t(ps.W, ps.H, ps.d.measurer());
        draw(t);
        return t.segs;
    };
    // The cut at `c` with its forces at their first free places; how many
    // of the zigzag, V and M have one.
    const auto shape_at = [&](Pt c, int& free) {
        CutShape sh;
        sh.dir = r.dir;
        sh.point = c;
        std::vector<std::pair<Pt, Pt>> own = zigzag(c);
        free = clear_of_marks(ps, own, {}, gap) ? 1 : 0;
        if (!cut_geometry(ps.view, cut, s, sh)) return sh;
        // V: its first place, then further behind the face, then above the
        // member, pointing down at it.
        std::vector<std::pair<Pt, Pt>> places{{sh.v_tail, sh.v_tip}};
        for (const double t : {10.0, 13.0, 16.0, 20.0})
            places.push_back({c - t * s * sh.along - 4.0 * s * sh.up, c - t * s * sh.along - 30.0 * s * sh.up});
        for (const double t : {7.0, 10.0, 13.0, 16.0, 20.0})
            places.push_back({c - t * s * sh.along + 30.0 * s * sh.up, c - t * s * sh.along + 4.0 * s * sh.up});
        for (const auto& [tail, tip] : places) {
            const auto segs = trace([&](Canvas& d) { arrow(d, tail, tip, color, width_of(2.0, s), 7.0 * s); });
            if (clear_of_marks(ps, segs, own, gap)) {
                sh.v_tail = tail;
                sh.v_tip = tip;
                ++free;
                break;
            }
        }
        const Pt tail = sh.v_tail, tip = sh.v_tip;
        for (const auto& g : trace([&](Canvas& d) { arrow(d, tail, tip, color, width_of(2.0, s), 7.0 * s); }))
            own.push_back(g);
        // M: its first place, then round other points of the member behind
        // the face, then a little off it.
        // (Over the kept segment: its centre between the segment's first
        // joint and the face.)
        const double first = std::hypot(c.x - sh.m_centre.x, c.y - sh.m_centre.y);
        const Pt O = ps.view.p(ps.view.at_node(*cut.from));
        const double kept = std::hypot(c.x - O.x, c.y - O.y) - 4.0 * s;
        std::vector<Pt> centres{sh.m_centre};
        for (double t = 16.0; t <= 44.0; t += 3.0)
            if (std::fabs(t * s - first) > 0.5 && t * s <= kept) centres.push_back(c - t * s * sh.along);
        for (const double off : {18.0, -18.0, 26.0})
            for (double t = 7.0; t <= 30.0; t += 3.0)
                if (t * s <= kept) centres.push_back(c - t * s * sh.along + off * s * sh.up);
        for (double t = 47.0; t <= 80.0; t += 3.0)
            if (t * s <= kept) centres.push_back(c - t * s * sh.along);
        // Where the kept segment is too short for it, a smaller arc.
        for (const double radius : {10.0, 7.0}) {
            bool placed = false;
            for (const Pt& m : centres) {
                const auto segs = trace([&](Canvas& d) { moment_arc(d, m, radius * s, sh.ccw, color, s); });
                if (clear_of_marks(ps, segs, own, gap)) {
                    sh.m_centre = m;
                    sh.m_radius = radius * s;
                    ++free;
                    placed = true;
                    break;
                }
            }
            if (placed) break;
        }
        return sh;
    };
    int best_free = 0;
    CutShape best = shape_at(ps.view.p(r.point), best_free);
    const int all = best.keeps ? 3 : 1;
    if (best_free == all) return best;
    // The stretch of the member the cut may move over.
    double lo = 0.0, hi = r.length;
    for (const SceneLoad& ld : ps.scene.loads) {
        if (!ld.member || *ld.member != cut.member) continue;
        for (const std::optional<double>& e : {ld.a, ld.b})
            if (e) {
                if (*e < a - 1e-9) lo = std::max(lo, *e);
                if (*e > a + 1e-9) hi = std::min(hi, *e);
            }
    }
    const double px = ps.view.scale;  // pixels per unit of length
    if (px <= 0.0 || r.length <= 0.0) return best;
    const double margin = 10.0 * s / px;
    for (int step = 1; step <= 20 && best_free < all; ++step)
        for (const double sign : {1.0, -1.0}) {
            const double t = a + sign * step * 3.0 * s / px;
            if (t < lo + margin || t > hi - margin) continue;
            int free = 0;
            CutShape sh = shape_at(ps.view.p(at(ps.view, ps.scene, cut.member, t).point), free);
            if (free > best_free) {
                best = sh;
                best_free = free;
                if (free == all) break;
            }
        }
    return best;
}

void supports_layer(Pass& ps) {
    for (const SceneSupport& sup : ps.scene.supports)
        if (ps.view.node.count(sup.node) != 0) support(ps.d, ps.view, sup, ps.s, ps.ctx.palette.ink);
}

std::vector<AxialLabel> member_layer(Pass& ps) {
    const Palette& pal = ps.ctx.palette;
    const double s = ps.s;
    std::vector<AxialLabel> labels;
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
        auto release = [&](Pt end, Pt other) {
            const double ang = std::atan2(other.y - end.y, other.x - end.x);
            const Pt c{end.x + 9.0 * s * std::cos(ang), end.y + 9.0 * s * std::sin(ang)};
            const double r = 4.5 * s;
            ps.d.ellipse({c.x - r, c.y - r, c.x + r, c.y + r}, WHITE, pal.ink, width_of(1.5, s));
        };
        if (m.release_i) release(a, b);
        if (m.release_j) release(b, a);
        if (ps.scene.axial && ps.scene.axial_labels) {
            const auto printed = ps.scene.axial_texts.find(m.key);
            labels.push_back(
                {a, b, printed != ps.scene.axial_texts.end() ? printed->second : axial_text(N), color, N});
        }
    }
    if (ps.scene.deformed)
        for (const auto& curve : ps.scene.deformed->curves) {
            std::vector<Pt> px;
            for (const Pt& q : curve) px.push_back(ps.view.p(q));
            ps.d.polyline(px, pal.deform, width_of(2.5, s));
        }
    // A force diagram is washed over its supports (drawn before it).
    if (!ps.scene.diagram) supports_layer(ps);
    return labels;
}

// The labels "V", "M" and "x" of the section cuts that keep a segment.
void cut_labels(Pass& ps) {
    const double s = ps.s;
    for (const CutShape& cs : ps.cut_shapes) {
        if (!cs.keeps) continue;
        const CutShape* sh = &cs;
        const Rgb color = ps.ctx.palette.unknown;
        // Beside its arrow or arc, else all round it (relative to `from`,
        // `centre` the middle of the mark), smaller down to 8 px.
        const auto around_it = [&](std::vector<Pt> first, Pt from, Pt centre, double reach) {
            for (const double r : {reach + 9.0 * s, reach + 15.0 * s, reach + 22.0 * s})
                for (int k = 0; k < 12; ++k) {
                    const double ang = k * PI / 6.0;
                    first.push_back({centre.x + r * std::cos(ang) - from.x, centre.y + r * std::sin(ang) - from.y});
                }
            for (const Pt& o : ring(9.0 * s, 3)) first.push_back(o);
            return first;
        };
        const Pt t{(sh->v_tail.x + sh->v_tip.x) / 2.0, (sh->v_tail.y + sh->v_tip.y) / 2.0};
        const Pt v_at{t.x - 10.0 * s, t.y};
        text(ps.ctx, ps.d, v_at, "V", 12.0 * s, color, "mm", "italic", "serif",
             around_it({{20.0 * s, 0.0}, {0.0, 18.0 * s}, {20.0 * s, 18.0 * s}}, v_at, t, 6.0 * s), false, 8.0 * s,
             4);
        const Pt m = sh->m_centre;
        const double mr = sh->m_radius > 0.0 ? sh->m_radius : 10.0 * s;
        // Below the beam first: its loads take the room above it.
        const Pt m_at{m.x - 16.0 * s, m.y + 16.0 * s};
        text(ps.ctx, ps.d, m_at, "M", 12.0 * s, color, "mm", "italic", "serif",
             around_it({{0.0, -30.0 * s}, {-8.0 * s, 8.0 * s}, {-8.0 * s, -38.0 * s}, {32.0 * s, -38.0 * s}}, m_at, m,
                       mr),
             false, 8.0 * s, 5);
        if (!sh->x_dimension) continue;
        const Pt mid{(sh->x_from.x + sh->x_to.x) / 2.0, (sh->x_from.y + sh->x_to.y) / 2.0};
        text(ps.ctx, ps.d, mid - 9.0 * s * sh->up, "x", 13.0 * s, ps.ctx.palette.dim, "mm", "italic", "serif",
             {9.0 * s * sh->up + 9.0 * s * sh->up, 14.0 * s * sh->along, -14.0 * s * sh->along});
    }
}

void cut_layer(Pass& ps) {
    const double s = ps.s;
    // The pass that finds the marks leaves the beam cuts out: each is
    // placed against the others' marks and adds its own once drawn.
    ps.cut_shapes.clear();
    for (const SceneCut& cut : ps.scene.cuts) {
        if (ps.members.count(cut.member) == 0 || ps.ctx.collecting) continue;
        const CutShape shape = place_cut(ps, cut);
        ps.cut_shapes.push_back(shape);
        const CutShape* sh = &ps.cut_shapes.back();
        Traced marks(ps.W, ps.H, ps.d.measurer());
        for (Canvas* d : {static_cast<Canvas*>(&ps.d), static_cast<Canvas*>(&marks)}) {
            d->polyline(cut_zigzag(sh->point, sh->dir, s), ps.ctx.palette.hil, width_of(2.0, s));
            if (!sh->keeps) continue;
            // The shear and moment on the kept segment's face, in their
            // positive senses, and the distance x from the beam's first
            // joint, dimensioned below the reaction arrows.
            const Rgb color = ps.ctx.palette.unknown;
            arrow(*d, sh->v_tail, sh->v_tip, color, width_of(2.0, s), 7.0 * s);
            moment_arc(*d, sh->m_centre, sh->m_radius > 0.0 ? sh->m_radius : 10.0 * s, sh->ccw, color, s);
            const Rgb dim = ps.ctx.palette.dim;
            const double w = std::max(1.0, std::trunc(s));
            if (sh->x_dimension) d->line(sh->x_from, sh->x_to, dim, w);
            for (const Pt& e : {sh->x_from, sh->x_to}) {
                if (!sh->x_dimension) break;
                d->line(e - 7.0 * s * sh->up, e + 7.0 * s * sh->up, dim, w);
                d->line(e - 4.0 * s * sh->along + 4.0 * s * sh->up, e + 4.0 * s * sh->along - 4.0 * s * sh->up, dim,
                        w);
            }
        }
        for (const auto& g : marks.segs) ps.ctx.marks.push_back(g);
    }
    if (ps.scene.truss_cut) {
        std::vector<Pt> pts;
        for (const std::string& key : *ps.scene.truss_cut) {
            const auto [a, b] = member_points(ps.view, ps.scene, key);
            pts.push_back(ps.view.p((a.x + b.x) / 2.0, (a.y + b.y) / 2.0));
        }
        if (pts.empty()) return;
        std::stable_sort(pts.begin(), pts.end(), [](Pt p, Pt q) { return p.y < q.y; });
        const Pt top{pts.front().x, pts.front().y - 30.0 * s};
        const Pt bot{pts.back().x, pts.back().y + 30.0 * s};
        dashed(ps.d, top, bot, ps.ctx.palette.hil, width_of(2.5, s), 9.0 * s);
        // Each cut member's force on the kept portion, drawn as tension: an
        // arrow on the member's kept half pointing at the cut, away from
        // its kept joint, named beside its tail.
        const std::set<std::string> kept(ps.scene.truss_side.begin(), ps.scene.truss_side.end());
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
            const Rgb color = ps.ctx.palette.unknown;
            arrow(ps.d, tail, tip, color, width_of(2.0, s), 8.0 * s);
            const Pt n{-u.y, u.x};
            const Pt c{(tail.x + tip.x) / 2.0, (tail.y + tip.y) / 2.0};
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
            text(ps.ctx, ps.d, {c.x + n.x * 14.0 * s, c.y + n.y * 14.0 * s}, "F" + key, 11.0 * s, color, "mm",
                 "regular", "serif", around, true);
        }
    }
}

std::vector<std::vector<Pt>> diagram_fills(const Pass& ps);
bool box_meets_polygon(const Box& b, const std::vector<Pt>& poly);

// A couple's arc as moment_arc draws it, 230 degrees round `c`, but with
// its opening centred at `gap_deg` (clockwise on the page from the right;
// moment_arc's is at 135 counter-clockwise, 45 clockwise), the head at the
// end the turn comes to.
void turned_arc(Canvas& d, Pt c, double r, bool ccw, Rgb color, double s, double gap_deg) {
    const Box box{c.x - r, c.y - r, c.x + r, c.y + r};
    const double start = gap_deg + 65.0, end = gap_deg + 295.0;
    d.arc(box, start, end, color, width_of(2.0, s));
    const double a = (ccw ? start : end) * PI / 180.0;
    const Pt tip{c.x + r * std::cos(a), c.y + r * std::sin(a)};
    const double ang = ccw ? a - PI / 2.0 : a + PI / 2.0;
    const double head = 7.0 * s;
    arrow(d, {tip.x - head * std::cos(ang) * 0.1, tip.y - head * std::sin(ang) * 0.1}, tip, color, 1.0, head);
}

// Where a couple's arc opens: as moment_arc draws it, but where a force
// diagram's band lies under that arc (a unit couple at a member's end over
// its moment diagram), toward the band, where the arc then keeps off every
// band.  Its centre stays at its point.
double couple_gap(const Pass& ps, const SceneLoad& ld, Pt c, bool ccw) {
    const double usual = ccw ? 135.0 : 45.0;
    if (!ps.scene.diagram || !ld.node) return usual;
    const std::vector<std::vector<Pt>> fills = diagram_fills(ps);
    const double s = ps.s, r = 16.0 * s;
    const auto clear = [&](double gap) {
        Traced t(ps.W, ps.H, ps.d.measurer());
        turned_arc(t, c, r, ccw, {}, s, gap);
        for (const auto& [p, q] : t.segs)
            for (const Pt& e : {p, q}) {
                const Box b{e.x - 1.0, e.y - 1.0, e.x + 1.0, e.y + 1.0};
                for (const std::vector<Pt>& poly : fills)
                    if (box_meets_polygon(b, poly)) return false;
            }
        return true;
    };
    if (clear(usual)) return usual;
    for (int k = 1; k < 24; ++k) {
        const double gap = usual + 15.0 * k;
        if (clear(gap)) return gap;
    }
    return usual;
}

void draw_load(Pass& ps, const SceneLoad& ld, bool arrows, bool labels) {
    detail::stop_point();
    const double s = ps.s;
    const Rgb color = ld.key && ps.hl.count(*ld.key) != 0 ? ps.ctx.palette.hil : ps.ctx.palette.load;
    const double lw = width_of(2.0, s);
    const double head = 8.0 * s;
    const double stack_k = ps.view.stack_k;
    auto point_of = [&]() {
        if (ld.node) return ps.view.p(ps.view.at_node(*ld.node));
        return ps.view.p(at(ps.view, ps.scene, need(ld.member, "member"), need(ld.a, "a")).point);
    };
    auto label = [&]() -> const std::string& { return need(ld.label, "label"); };
    // How far a point lies from the nearest symbol of another load than
    // the one with shaft (tail, tip) or arc centre `centre`, where that is
    // within `reach`; beyond it, some distance beyond `reach` (1e300 when
    // nothing is near).  The shafts are looked up in the grid of those
    // within `reach`, so a figure of many loads does not measure each name
    // against every other load.
    // The search stops once `settled` holds for the nearest so far: the
    // caller's test gives the same answer for any nearer one.
    const auto nearest_other = [&](Pt q, std::optional<std::pair<Pt, Pt>> shaft, std::optional<Pt> centre,
                                   double reach, const auto& settled) {
        double best = 1e300;
        const draw::placement::Box around{q.x - reach, q.y - reach, q.x + reach, q.y + reach};
        ps.forces.visit(around, [&](std::uint32_t k) {
            const auto& [p, r] = ps.forces[k];
            // A shaft whose box lies as far as the nearest so far, along
            // either axis, is no nearer: its distance is not worked out.
            const double gap_x = std::max({std::min(p.x, r.x) - q.x, q.x - std::max(p.x, r.x), 0.0});
            const double gap_y = std::max({std::min(p.y, r.y) - q.y, q.y - std::max(p.y, r.y), 0.0});
            if (gap_x >= best || gap_y >= best) return false;
            if (!(shaft && p == shaft->first && r == shaft->second)) best = std::min(best, seg_distance(q, p, r));
            return settled(best);
        });
        for (const Pt& o : ps.couples)
            if (!(centre && o == *centre)) best = std::min(best, std::fabs(std::hypot(q.x - o.x, q.y - o.y) - 16.0 * s));
        return best;
    };
    // The load's name at the first of `places` that `owns` (nearer its own
    // symbol than any other load's), the rest of those its fallbacks.  With
    // none, a crowded figure, or one of many equal forces, leaves the name
    // out (the legend says how many); another writes it at its least
    // covered place.
    const auto name_at_own_place = [&](const std::vector<Pt>& places, const auto& owns) {
        std::vector<Pt> owned;
        for (const Pt& q : places)
            if (owns(q)) owned.push_back(q);
        if (owned.empty()) {
            if (ps.ctx.leave_out || ps.ctx.uniform_point_loads) {
                load_label(ps.ctx, ps.d, places[0], label(), 12.0 * s, color, "mm", {}, true, true);
                return;
            }
            owned = places;
        }
        std::vector<Pt> around;
        for (std::size_t q = 1; q < owned.size(); ++q) around.push_back({owned[q].x - owned[0].x, owned[q].y - owned[0].y});
        load_label(ps.ctx, ps.d, owned[0], label(), 12.0 * s, color, "mm", around, true);
    };
    if (ld.type == k::TYPE_MOMENT) {
        const Pt c = couple_centre(ps.view, ps.scene, ld, s);
        if (arrows) {
            const bool ccw = need(ld.p, "p") >= 0.0;
            const double gap = couple_gap(ps, ld, c, ccw);
            if (gap == (ccw ? 135.0 : 45.0))
                moment_arc(ps.d, c, 16.0 * s, ccw, color, s);
            else
                turned_arc(ps.d, c, 16.0 * s, ccw, color, s, gap);
            block(ps.ctx, {c.x - 16.0 * s, c.y - 16.0 * s}, {c.x + 16.0 * s, c.y + 16.0 * s}, 0.0);
            ps.couples.push_back(c);
        }
        if (labels) {
            // Up and to the right of its arc, else all round it, where it
            // is nearer its own arc than any other load's symbol.
            const double w = ps.d.advance(label(), {12.0 * s, "serif", "regular"}), h = 14.0 * s;
            std::vector<Pt> places{{c.x + 22.0 * s + w / 2.0, c.y - 22.0 * s}};
            for (const Pt& o : ring(12.0 * s, 1)) places.push_back({places[0].x + o.x, places[0].y + o.y});
            const double r = std::sqrt(0.5);
            for (double gap : {4.0, 12.0, 22.0})
                for (const Pt& u : std::vector<Pt>{{r, -r}, {-r, -r}, {0.0, -1.0}, {1.0, 0.0}, {-1.0, 0.0}, {r, r}, {-r, r}, {0.0, 1.0}}) {
                    const double sx = u.x > 1e-9 ? 1.0 : u.x < -1e-9 ? -1.0 : 0.0, sy = u.y > 1e-9 ? 1.0 : u.y < -1e-9 ? -1.0 : 0.0;
                    places.push_back({c.x + u.x * (16.0 + gap) * s + sx * w / 2.0, c.y + u.y * (16.0 + gap) * s + sy * h / 2.0});
                }
            // Beside a force diagram's bands before over them.
            if (ps.scene.diagram) {
                const std::vector<std::vector<Pt>> fills = diagram_fills(ps);
                std::stable_partition(places.begin(), places.end(), [&](Pt q) {
                    const Box b{q.x - w / 2.0, q.y - h / 2.0, q.x + w / 2.0, q.y + h / 2.0};
                    return std::none_of(fills.begin(), fills.end(),
                                        [&](const std::vector<Pt>& poly) { return box_meets_polygon(b, poly); });
                });
            }
            name_at_own_place(places, [&](Pt q) {
                // A load further than its own arc by more than a pixel
                // cannot take the place, so only those nearer are looked at.
                const double own = std::fabs(std::hypot(q.x - c.x, q.y - c.y) - 16.0 * s);
                return own + 0.5 < nearest_other(q, std::nullopt, c, own + 1.0, [&](double best) { return !(own + 0.5 < best); });
            });
        }
        return;
    }
    const double dx = need(ld.dx, "dx"), dy = -need(ld.dy, "dy");
    const Pt dir{dx, dy};
    if (ld.type == k::TYPE_POINT) {
        Pt c = point_of();
        double L = 44.0 * s * stack_k;
        const double lift = ps.view.loads_on_members ? 0.0 : ld.stack * (L + 22.0 * s * stack_k);
        // On its member, a load no longer than most of the room above it.
        if (ps.view.loads_on_members && ld.member) {
            const auto rm = ps.view.room.find(*ld.member);
            if (rm != ps.view.room.end()) L = std::min(L, std::max(0.8 * rm->second, 10.0 * s));
        }
        c = c - lift * dir;
        // Drawn on its member, a load at the place of another one the same
        // way (a point load where a distributed load's resultant acts) is
        // not lifted over it but stands beside it, along the member, so
        // that each arrow and its name read apart: the second to the right,
        // the third to the left, and so on, within the member.
        if (ps.view.loads_on_members && ld.member && ld.stack > 0) {
            const AtResult r = at(ps.view, ps.scene, *ld.member, need(ld.a, "a"));
            const Pt u{r.dir.x, -r.dir.y};
            const double px = r.length * ps.view.scale;
            const double a_px = need(ld.a, "a") * ps.view.scale;
            double shift = 12.0 * s * ((ld.stack + 1) / 2) * (ld.stack % 2 == 1 ? 1.0 : -1.0);
            if (a_px + shift > px || a_px + shift < 0.0) shift = -shift;
            if (a_px + shift <= px && a_px + shift >= 0.0) c = c + shift * u;
        }
        // A force at a joint is drawn pushing on it, its tip at the joint;
        // where a member runs from the joint the way its tail would go (a
        // load at the bottom chord of a truss, under a vertical), it hangs
        // on the other side, its tail at the joint, pulling it; only where
        // members (or its support) take both sides does it stand a little
        // aside, beside the member.
        const JointArrow drawn = joint_arrow(ps.scene, ps.view.node, ld, ps.view.joint_members);
        const bool pull = drawn == JointArrow::pull;
        // So does a load on a member acting along it (a leaning load on a
        // rafter of the same slope): the member runs from its point both
        // ways along the arrow's line.
        const auto along_its_member = [&] {
            if (!ld.member || ld.node || ld.stack != 0) return false;
            const AtResult r = at(ps.view, ps.scene, *ld.member, need(ld.a, "a"));
            return r.length > 0.0 && std::fabs(r.dir.x * dir.x - r.dir.y * dir.y) > 0.97 * std::hypot(dx, dy);
        };
        const bool along = drawn == JointArrow::aside || along_its_member();
        // The way from the joint to the arrow's far end.
        const Pt out = pull ? dir : -1.0 * dir;
        // An arrow that would reach past the members over its joint (the
        // top chord of a low truss, beside a vertical or through a panel)
        // stops short of them, so the joint letters beyond them keep their
        // room.
        if (ld.node && ld.stack == 0) {
            const Pt J = ps.view.p(ps.view.at_node(*ld.node));
            const Pt far = J + L * out;
            // Only a member whose box meets the arrow's can reach it: one
            // along it ends at the joint, one across it meets its line.
            const Box arrow_box{std::min(J.x, far.x) - 1.0, std::min(J.y, far.y) - 1.0, std::max(J.x, far.x) + 1.0,
                                std::max(J.y, far.y) + 1.0};
            for (std::size_t mk = 0; mk < ps.scene.members.size(); ++mk) {
                const SceneMember& m = ps.scene.members[mk];
                const auto [p, q] = ps.ends[mk];
                if (std::max(p.x, q.x) < arrow_box.x0 || std::min(p.x, q.x) > arrow_box.x1 ||
                    std::max(p.y, q.y) < arrow_box.y0 || std::min(p.y, q.y) > arrow_box.y1)
                    continue;
                double reach = -1.0;
                if (m.i == *ld.node || m.j == *ld.node) {
                    // A member along the arrow: up to its far end.
                    const Pt o = m.i == *ld.node ? q : p;
                    const double len = std::hypot(o.x - J.x, o.y - J.y);
                    if (len > 0.0 && ((o.x - J.x) * out.x + (o.y - J.y) * out.y) / len > 0.97) reach = len;
                } else {
                    // A member across the arrow's line.
                    const Pt r = far - J, e = q - p;
                    const double den = r.x * e.y - r.y * e.x;
                    if (std::fabs(den) > 1e-9) {
                        const double t = ((p.x - J.x) * e.y - (p.y - J.y) * e.x) / den;
                        const double u = ((p.x - J.x) * r.y - (p.y - J.y) * r.x) / den;
                        if (t > 0.0 && t < 1.0 && u >= 0.0 && u <= 1.0) reach = t * L;
                    }
                }
                if (reach > 0.0) L = std::min(L, std::max(reach - 4.0 * s, 20.0 * s));
            }
        }
        if (along) {
            const Pt side = dx >= 0.0 ? Pt{dy, -dx} : Pt{-dy, dx};
            c = c + 7.0 * s * side;
        }
        const Pt tail = pull ? c + 2.0 * s * dir : c - L * dir;
        const Pt tip = pull ? c + L * dir : c - 2.0 * s * dir;
        // The end away from the joint, where the label goes.
        const Pt outer = pull ? tip : tail;
        if (arrows) {
            if (ld.dashed) {
                dashed(ps.d, tail, tip, color, lw, 6.0 * s);
                arrow(ps.d, tip - 9.0 * s * dir, tip, color, lw, head);
            } else {
                arrow(ps.d, tail, tip, color, lw, head);
            }
            // A hanging arrow keeps the room beside its joint for the
            // joint's letter: the labels keep off it as a mark only.
            if (!pull) block(ps.ctx, tail, tip, 4.0 * s);
            if (std::fabs(dy) < 0.5) ps.sideways.emplace_back(tail, tip);
            ps.forces.emplace_back(tail, tip);
        }
        if (labels) {
            // Its places, nearest first: a sideways force's above or below
            // its shaft, another's beyond its outer end, round it, beside
            // its shaft, then further round.
            std::vector<Pt> places;
            if (std::fabs(dy) < 0.5) {
                const double mid_x = (tail.x + tip.x) / 2.0;
                const Pt at{mid_x, tail.y - 11.0 * s};
                places = {at};
                for (const Pt& o : std::vector<Pt>{{0.0, 22.0 * s},
                                                   {-30.0 * s * dx, -11.0 * s},
                                                   {0.0, -22.0 * s},
                                                   {0.0, 26.0 * s},
                                                   {-10.0 * s * dx, -22.0 * s},
                                                   {-10.0 * s * dx, 26.0 * s}})
                    places.push_back({at.x + o.x, at.y + o.y});
            } else {
                const Pt at{outer.x + 10.0 * s * out.x, outer.y + 10.0 * s * out.y + (pull ? 4.0 : -4.0) * s};
                places = {at};
                for (const Pt& o : ring(12.0 * s, 1)) places.push_back({at.x + o.x, at.y + o.y});
                const double half = ps.d.advance(label(), {12.0 * s, "serif", "regular"}) / 2.0 + 8.0 * s;
                const Pt mid{(tail.x + tip.x) / 2.0, (tail.y + tip.y) / 2.0};
                const Pt across{-out.y, out.x};
                for (double side : {1.0, -1.0}) places.push_back(mid + side * half * across);
                const std::vector<Pt> wide = ring(12.0 * s, 2);
                for (std::size_t q = 8; q < wide.size(); ++q) places.push_back({at.x + wide[q].x, at.y + wide[q].y});
            }
            // Only where its own arrow is the nearest force's to it: a name
            // nearer another arrow would be read as that one's.
            name_at_own_place(places, [&](Pt c) {
                const double own = seg_distance(c, tail, tip);
                return own <= nearest_other(c, std::pair{tail, tip}, std::nullopt, own + 1.0,
                                          [&](double best) { return !(own <= best + 0.5); }) + 0.5;
            });
        }
        return;
    }
    // Distributed load.
    const std::string& mkey = need(ld.member, "member");
    Pt as = ps.view.p(at(ps.view, ps.scene, mkey, need(ld.a, "a")).point);
    Pt bs = ps.view.p(at(ps.view, ps.scene, mkey, need(ld.b, "b")).point);
    const double span = std::hypot(bs.x - as.x, bs.y - as.y);
    const int n = std::max(5, trunc_int(span / (38.0 * s)) + 1);
    const double lift = ps.view.loads_on_members ? 0.0 : ld.stack * (36.0 * s + 26.0 * s) * stack_k;
    // On its member, the arrows take part of the room above it, however
    // little; the label is then given once for all loads of its value.
    double tall = 36.0 * s;
    if (ps.view.loads_on_members) {
        const auto rm = ps.view.room.find(mkey);
        if (rm != ps.view.room.end()) tall = std::min(tall, std::max(0.4 * rm->second, 6.0 * s));
    }
    as = as - lift * dir;
    bs = bs - lift * dir;
    const bool parabolic = ld.type == "parabolic";
    const double w1 = ld.w1.value_or(0.0), w2 = ld.w2.value_or(0.0);
    const double wmax = std::max({std::fabs(w1), std::fabs(w2), 1e-09});
    std::vector<Pt> tops;
    for (int kk = 0; kk < n; ++kk) {
        const double t = static_cast<double>(kk) / (n - 1);
        const double w = parabolic ? 4.0 * t * (1.0 - t)
                                   : (need(ld.w1, "w1") * (1.0 - t) + need(ld.w2, "w2") * t) / wmax;
        const double Lk = tall * std::fabs(w);
        const Pt base = as + t * (bs - as);
        const Pt top = base - Lk * dir;
        tops.push_back(top);
        if (arrows && Lk > 6.0 * s)
            arrow(ps.d, top, base, color, width_of(1.4, s),
                  ps.view.loads_on_members ? std::min(6.0 * s, 0.6 * Lk) : 6.0 * s);
    }
    if (arrows) {
        ps.d.polyline(tops, color, lw);
        for (std::size_t kk = 0; kk + 1 < tops.size(); ++kk) block(ps.ctx, tops[kk], tops[kk + 1], 3.0 * s);
    }
    if (labels && ps.ctx.loads_in_legend.count(label()) != 0) return;
    if (labels) {
        const Pt mid = tops[static_cast<std::size_t>(n / 2)];
        std::vector<Pt> around{{-14.0 * s * dx, -14.0 * s * dy}, {-28.0 * s * dx, -28.0 * s * dy}};
        for (const Pt& o : ring(12.0 * s, 1)) around.push_back(o);
        load_label(ps.ctx, ps.d, {mid.x - 12.0 * s * dx, mid.y - 12.0 * s * dy - 4.0 * s}, label(), 12.0 * s,
                   color, "mm", around);
    }
}

// The bands of the scene's force diagram as drawn (each member's, from its
// line to its ordinates), in pixels; none without a diagram.
std::vector<std::vector<Pt>> diagram_fills(const Pass& ps) {
    std::vector<std::vector<Pt>> out;
    if (!ps.scene.diagram) return out;
    double peak = 0.0;
    for (const DiagramMember* m : unique_members(*ps.scene.diagram))
        for (const auto& [x, v] : m->points) peak = std::max(peak, std::fabs(v));
    if (peak <= 0.0) return out;
    const double amp = 46.0 * ps.s / peak;
    for (const DiagramMember* m : unique_members(*ps.scene.diagram)) {
        if (ps.view.node.count(m->i) == 0 || ps.view.node.count(m->j) == 0 || m->points.empty()) continue;
        const Pt A = ps.view.at_node(m->i), B = ps.view.at_node(m->j);
        const double L = std::hypot(B.x - A.x, B.y - A.y);
        if (L <= 0.0) continue;
        const double tx = (B.x - A.x) / L, ty = (B.y - A.y) / L;
        std::vector<Pt> poly, ords;
        for (const auto& [x, v] : m->points) {
            const Pt base = ps.view.p(A.x + tx * x, A.y + ty * x);
            poly.push_back(base);
            ords.push_back({base.x - ty * v * amp, base.y - tx * v * amp});
        }
        poly.insert(poly.end(), ords.rbegin(), ords.rend());
        out.push_back(std::move(poly));
    }
    return out;
}

// Whether box `b` and polygon `poly` overlap (more than touch).
bool box_meets_polygon(const Box& b, const std::vector<Pt>& poly) {
    const auto inside = [&](Pt p) {
        bool in = false;
        for (std::size_t a = 0, c = poly.size() - 1; a < poly.size(); c = a++)
            if ((poly[a].y > p.y) != (poly[c].y > p.y) &&
                p.x < (poly[c].x - poly[a].x) * (p.y - poly[a].y) / (poly[c].y - poly[a].y) + poly[a].x)
                in = !in;
        return in;
    };
    if (poly.size() < 3) return false;
    const Box inner{b.x0 + 1.0, b.y0 + 1.0, b.x1 - 1.0, b.y1 - 1.0};
    for (const Pt& p : {Pt{inner.x0, inner.y0}, Pt{inner.x1, inner.y0}, Pt{inner.x0, inner.y1},
                        Pt{inner.x1, inner.y1}, Pt{(inner.x0 + inner.x1) / 2.0, (inner.y0 + inner.y1) / 2.0}})
        if (inside(p)) return true;
    for (std::size_t a = 0; a < poly.size(); ++a) {
        const Pt p = poly[a], q = poly[(a + 1) % poly.size()];
        if (std::hypot(q.x - p.x, q.y - p.y) > 0.5 && seg_hits_box(p, q, inner)) return true;
    }
    return false;
}

void joint_letters(Pass& ps) {
    const double s = ps.s;
    // Joints closer than two letters' room get smaller letters, down to
    // 8 px.
    // The joints in pixels, and their order from left to right: a pair
    // further apart across than the closest pair so far is no closer, so
    // each joint is measured only against those right of it within that.
    const std::size_t count = ps.scene.nodes.size();
    std::vector<Pt> px(count);
    for (std::size_t a = 0; a < count; ++a) px[a] = ps.view.p(ps.scene.nodes[a].x, ps.scene.nodes[a].y);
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
    for (const SceneNode& n : ps.scene.nodes) {
        const Pt J = ps.view.p(n.x, n.y);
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
            const Pt J = ps.view.p(n.x, n.y);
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
    if (ps.ctx.letters && !ps.ctx.letters->empty() && ps.ctx.letters->size() == ps.scene.nodes.size()) {
        for (std::size_t k = 0; k < ps.scene.nodes.size(); ++k) {
            const SceneNode& n = ps.scene.nodes[k];
            const Rgb color = ps.hl.count("point:" + n.key) != 0 ? ps.ctx.palette.hil : ps.ctx.palette.ink;
            const auto& [P, b, font] = (*ps.ctx.letters)[k];
            if (font.size == 0.0) {
                ++ps.ctx.letters_left_out;
                continue;
            }
            ps.ctx.placed.push_back(b);
            ps.d.rectangle(b, WHITE);
            ps.d.text(P, "mm", n.key, font, color);
        }
        return;
    }
    // The joints near each joint: those a letter placed beside it could sit
    // nearer to than to its own.
    // (From left to right, as far across as the reach; each joint's list
    // in the joints' order.)
    std::vector<std::vector<std::size_t>> around(count);
    const double reach = 100.0 * s;
    for (std::size_t i = 0; i < count; ++i)
        for (std::size_t j = i + 1; j < count && within(i, j, reach); ++j) {
            const std::size_t a = by_x[i], b = by_x[j];
            if (std::fabs(px[a].x - px[b].x) < reach && std::fabs(px[a].y - px[b].y) < reach) {
                around[a].push_back(b);
                around[b].push_back(a);
            }
        }
    for (std::vector<std::size_t>& near : around) std::sort(near.begin(), near.end());
    // The bands of a force diagram, which a letter keeps beside rather
    // than over (a white box on a band hides the value it shows).
    const std::vector<std::vector<Pt>> fills = diagram_fills(ps);
    const auto on_fill = [&](const Box& b) {
        int met = 0;
        for (const std::vector<Pt>& poly : fills)
            if (box_meets_polygon(b, poly)) ++met;
        return 0.5 * met;
    };
    // The joints that forces hang from.
    std::set<std::string> hanging;
    for (const SceneLoad& ld : ps.scene.loads)
        if (ld.node && ld.stack == 0 && joint_arrow(ps.scene, ps.view.node, ld, ps.view.joint_members) == JointArrow::pull)
            hanging.insert(*ld.node);
    for (const SceneNode& n : ps.scene.nodes) {
        detail::stop_point();
        const std::size_t ni = static_cast<std::size_t>(&n - ps.scene.nodes.data());
        const Pt J = px[ni];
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
            const Pt o = ps.view.p(ps.view.at_node(m.i == n.key ? m.j : m.i));
            const double L = std::hypot(o.x - J.x, o.y - J.y);
            if (L > 0.0) inward = inward + (1.0 / L) * (o - J);
        }
        const double pull = meeting >= 3 ? std::hypot(inward.x, inward.y) : 0.0;
        std::vector<std::pair<double, double>> places;  // (distance, angle)
        const bool outer = second_row.count(n.key) != 0 && second_row.at(n.key);
        // The usual places first (the corners and sides at four distances),
        // then every 15 degrees at the distances between.
        for (double dist : {13.0, 20.0, 28.0, 34.0})
            for (std::size_t k = 0; k < 12; ++k) places.push_back({dist, ANGLES[k]});
        // A crowded figure, which leaves out a letter with no free place,
        // tries only the usual places: a joint with none of them free has
        // no room for its letter.
        if (!ps.ctx.leave_out)
            for (double dist : {13.0, 17.0, 20.0, 24.0, 28.0, 31.0, 34.0})
                for (std::size_t k = 0; k < ANGLES.size(); ++k)
                    if (k >= 12 || (dist != 13.0 && dist != 20.0 && dist != 28.0 && dist != 34.0))
                        places.push_back({dist, ANGLES[k]});
        if (outer) places.push_back({13.0 + row_step / s, 0.0});
        if (pull > 0.5) {
            const double open = std::atan2(inward.y, -inward.x) * 180.0 / PI;
            if (outer) places.back().second = open;
            const double wanted = outer ? 13.0 + row_step / s : 13.0;
            auto cost = [&](const std::pair<double, double>& q) {
                const double off = std::fabs(std::remainder(q.second - open, 360.0));
                return std::fabs(q.first - wanted) + 0.5 * off;
            };
            std::stable_sort(places.begin(), places.end(),
                             [&](const auto& p, const auto& q) { return cost(p) < cost(q); });
        }
        std::optional<std::pair<double, std::tuple<Pt, Box, FontSpec>>> best;
        double best_fill = 0.0;  // the part of best's cost for lying on a band
        for (double sz = size; sz >= 8.0 * s && !(best && best->first == 0.0); sz -= 1.0 * s) {
            const FontSpec font{std::trunc(sz), "serif", "bold"};
            const TextMetrics metrics = ps.d.measurer().metrics(font, n.key);
            // Further out only where the near places are taken (a fixed
            // support's moment arc circles its joint).
            {
                for (const auto& [dist, deg] : places) {
                    const double th = deg * PI / 180.0;
                    const Pt P{J.x + dist * s * std::cos(th), J.y - dist * s * std::sin(th)};
                    Box b = place_text(metrics, P, "mm").box;
                    // A crowded figure, which leaves out a letter rather
                    // than overprint, keeps each letter by its joint.
                    if (ps.ctx.leave_out && std::hypot(std::max({b.x0 - J.x, 0.0, J.x - b.x1}),
                                                       std::max({b.y0 - J.y, 0.0, J.y - b.y1})) > 26.0 * s)
                        continue;
                    b = {b.x0 - 2.0 * s, b.y0 - 2.0 * s, b.x1 + 2.0 * s, b.y1 + 2.0 * s};
                    // The overlap first, then the crossings, each only as
                    // far as the best so far: a place that reaches it
                    // cannot be better.
                    const double over =
                        1e4 * (best ? draw::placement::overlap_below(ps.ctx, b, 1.0, best->first) : overlap(ps.ctx, b, 1.0));
                    if (best && over >= best->first) continue;
                    // A letter reads as its own joint's where no other joint
                    // is as near it: a place nearer another joint costs less
                    // than one on a line, and in a deformed shape, whose
                    // letters may be left out, it is never taken.
                    bool ambiguous = false;
                    {
                        const Pt c{(b.x0 + b.x1) / 2.0, (b.y0 + b.y1) / 2.0};
                        const double own = std::hypot(c.x - J.x, c.y - J.y);
                        // (A joint as far along either axis is no nearer.)
                        for (const std::size_t o : around[ni])
                            if (std::fabs(c.x - px[o].x) < own + 1.0 && std::fabs(c.y - px[o].y) < own + 1.0 &&
                                std::hypot(c.x - px[o].x, c.y - px[o].y) < own + 1.0) {
                                ambiguous = true;
                                break;
                            }
                    }
                    const double fixed_part = (ambiguous ? 5.0 : 0.0) + over;
                    if (best && fixed_part >= best->first) continue;
                    // Crossings that make up what is left of the bound (a
                    // hair more, for its rounding).
                    const double left = best ? (best->first - fixed_part) / 10.0 * (1.0 + 1e-9) : 0.0;
                    const int enough = best && left < 1e9 ? std::max(1, static_cast<int>(std::ceil(left)))
                                                          : std::numeric_limits<int>::max();
                    int crossing = draw::placement::crossings(ps.ctx.segments, b, enough);
                    if (crossing < enough && on_mark(ps.ctx, b)) ++crossing;
                    if (crossing >= enough) continue;
                    // (A place far from the joint is no better than one on
                    // a band: the letter keeps by its joint.)
                    const double fill =
                        fills.empty() ? 0.0
                        : std::hypot((b.x0 + b.x1) / 2.0 - J.x, (b.y0 + b.y1) / 2.0 - J.y) > 20.0 * s
                            ? 0.5
                            : on_fill(b);
                    const double hits = 10.0 * crossing + (ambiguous ? 5.0 : 0.0) + over + fill;
                    if (!best || hits < best->first) {
                        best = {hits, {P, b, font}};
                        best_fill = fill;
                    }
                    if (hits == 0.0) break;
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
            for (const std::size_t o : around[ni])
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
            ++ps.ctx.letters_left_out;
            if (ps.ctx.letters) ps.ctx.letters->push_back({J, Box{}, FontSpec{0.0, "serif", "bold"}});
            continue;
        }
        const auto& [P, b, font] = best->second;
        if (ps.ctx.letters) ps.ctx.letters->push_back(best->second);
        ps.ctx.placed.push_back(b);
        ps.d.rectangle(b, WHITE);
        ps.d.text(P, "mm", n.key, font, color);
    }
}

// Where a reaction's symbol is drawn, in pixels.  A force along an image
// axis stands beside its joint as it always has: a vertical one below the
// joint, 28 to 70 px down, a horizontal one 18 px below the joint's level
// on the side it comes from, pushing on the joint; where on that side it
// would meet a member or reach under the joint a member runs to (the end
// of a truss's chord, a cable falling from its support, a short
// overhang) and the other side has more room, it pulls from the other
// side instead, so that its shaft runs clear of the members.  A force along an inclined support is drawn
// along its own direction, on the support's side of the joint, 28 to
// 70 px out.  A moment is an arc of 18 px round the joint.
struct ReactionShape {
    bool moment = false;
    bool ccw = true;  // a moment's sense
    bool inclined = false;
    bool vertical = false;
    Pt J{}, tail{}, tip{};
};

// `members`: the members leaving the joint, each as the vector (pixels)
// from the joint to its other end.
ReactionShape reaction_shape(const SceneReaction& r, Pt J, double s, const std::vector<Pt>& members) {
    ReactionShape sh;
    sh.J = J;
    if (need(r.type, "type") == k::TYPE_MOMENT) {
        sh.moment = true;
        sh.ccw = !r.value || *r.value >= 0.0;
        return sh;
    }
    const double dx = need(r.dx, "dx"), dy = -need(r.dy, "dy");
    const double L = 42.0 * s;
    // Within a degree of an image axis, it is drawn along the axis.
    const double axis = std::sin(PI / 180.0);
    const double len = std::hypot(dx, dy);
    if (len > 0.0 && std::fabs(dx) > axis * len && std::fabs(dy) > axis * len) {
        sh.inclined = true;
        const Pt u{dx / len, dy / len};
        // The support stands where the reaction comes from when it pushes
        // (a value not negative) and where it points when it pulls.
        const bool pulls = r.value && *r.value < 0.0;
        const Pt n = pulls ? u : Pt{-u.x, -u.y};
        const Pt near = J + 28.0 * s * n, far = J + (28.0 * s + L) * n;
        sh.tail = pulls ? near : far;
        sh.tip = pulls ? far : near;
        return sh;
    }
    if (std::fabs(dy) > 0.5) {
        sh.vertical = true;
        sh.tail = {J.x, J.y + 28.0 * s + L};
        sh.tip = {J.x, J.y + 28.0 * s};
        if (dy > 0.0) std::swap(sh.tail, sh.tip);
        return sh;
    }
    // The room on one side: how far the arrow may reach along the members
    // leaving the joint that way before it comes under the joint they run
    // to (none: all the room there is).
    const auto room = [&](double side) {
        double out = 1e300;
        for (const Pt& v : members) {
            const double len = std::hypot(v.x, v.y);
            if (len > 0.0 && v.x * side > 0.3 * len) out = std::min(out, std::fabs(v.x));
        }
        return out;
    };
    // Whether a level shaft 18 px below the joint, 16 to 58 px out on one
    // side, would meet a member leaving the joint that way (a cable
    // falling from its support).
    const auto crossed = [&](double side) {
        for (const Pt& v : members) {
            const double len = std::hypot(v.x, v.y);
            if (len <= 0.0 || v.x * side <= 0.3 * len) continue;
            for (double t = 16.0 * s; t <= 58.0 * s && t <= std::fabs(v.x); t += 1.0)
                if (std::fabs(v.y * t / std::fabs(v.x) - 18.0 * s) < 3.0 * s) return true;
        }
        return false;
    };
    const double from = dx > 0.0 ? -1.0 : 1.0;  // the side a pushing arrow comes from
    const double need = (16.0 + 42.0 + 4.0) * s;
    if ((room(from) < need || crossed(from)) && room(-from) > room(from) && !crossed(-from)) {
        sh.tail = {J.x + 16.0 * s * dx, J.y + 18.0 * s};
        sh.tip = {sh.tail.x + dx * L, J.y + 18.0 * s};
        return sh;
    }
    sh.tip = {J.x - 16.0 * s * dx, J.y + 18.0 * s};
    sh.tail = {sh.tip.x - dx * L, J.y + 18.0 * s};
    return sh;
}

// How far `c` lies from the symbol of a reaction as drawn: its shaft, its
// arc, or for a reaction of zero (drawn as its label alone) its joint.
double to_reaction(Pt c, const ReactionShape& sh, bool zero, double s) {
    if (zero) return std::hypot(c.x - sh.J.x, c.y - sh.J.y);
    if (sh.moment) {
        // The arc as moment_arc draws it: 230 degrees over the top, open
        // below on the right (clockwise) or on the left.
        const double r = 18.0 * s;
        const double start = (sh.ccw ? 200.0 : 110.0) * PI / 180.0, span = 230.0 * PI / 180.0;
        double a = std::atan2(c.y - sh.J.y, c.x - sh.J.x) - start;
        a -= 2.0 * PI * std::floor(a / (2.0 * PI));
        if (a <= span) return std::fabs(std::hypot(c.x - sh.J.x, c.y - sh.J.y) - r);
        const Pt e0{sh.J.x + r * std::cos(start), sh.J.y + r * std::sin(start)};
        const Pt e1{sh.J.x + r * std::cos(start + span), sh.J.y + r * std::sin(start + span)};
        return std::min(std::hypot(c.x - e0.x, c.y - e0.y), std::hypot(c.x - e1.x, c.y - e1.y));
    }
    return seg_distance(c, sh.tail, sh.tip);
}

// How far a box lies from a force reaction's shaft (0 where it meets it).
double box_to_shaft(const Box& b, const ReactionShape& sh) {
    if (draw::placement::seg_hits_box(sh.tail, sh.tip, b)) return 0.0;
    const auto to_box = [&](Pt p) {
        return std::hypot(std::max({b.x0 - p.x, 0.0, p.x - b.x1}), std::max({b.y0 - p.y, 0.0, p.y - b.y1}));
    };
    double best = std::min(to_box(sh.tail), to_box(sh.tip));
    for (const Pt& c : {Pt{b.x0, b.y0}, Pt{b.x1, b.y0}, Pt{b.x0, b.y1}, Pt{b.x1, b.y1}})
        best = std::min(best, seg_distance(c, sh.tail, sh.tip));
    return best;
}

// A place for a label: its anchor point and anchor.
struct Cand {
    Pt at;
    std::string_view anchor;
};

// The places all round a reaction's symbol for a label w x h px, nearest
// first: beside its shaft and beyond its outer end (the end away from the
// joint), or round its arc; each a gap of 6, 14 or 24 px (times s) off it.
std::vector<Cand> symbol_places(const ReactionShape& sh, double w, double h, double s) {
    std::vector<Cand> out;
    const auto sgn = [](double v) { return v > 1e-9 ? 1.0 : v < -1e-9 ? -1.0 : 0.0; };
    // The label's centre with its nearest side or corner `gap` from `at`
    // toward `u`.
    const auto off = [&](Pt at, Pt u, double gap) {
        return Cand{{at.x + u.x * gap + sgn(u.x) * w / 2.0, at.y + u.y * gap + sgn(u.y) * h / 2.0}, "mm"};
    };
    const double r = std::sqrt(0.5);
    if (sh.moment) {
        // Above or below the arc, close beside the joint's vertical (a
        // column stands over a fixed foot, a reaction arrow under it), so
        // that it stays nearer its own joint than a neighbour's.
        for (double side : {4.0, 10.0})
            for (double up : {-1.0, 1.0})
                for (double left : {-1.0, 1.0})
                    out.push_back({{sh.J.x + left * (side * s + w / 2.0), sh.J.y + up * (22.0 * s + h / 2.0)}, "mm"});
        const Pt dirs[] = {{-r, -r}, {-1.0, 0.0}, {0.0, -1.0}, {r, -r}, {1.0, 0.0}, {-r, r}, {r, r}, {0.0, 1.0}};
        for (double gap : {4.0, 12.0, 22.0})
            for (const Pt& u : dirs) out.push_back(off({sh.J.x + u.x * 18.0 * s, sh.J.y + u.y * 18.0 * s}, u, gap * s));
        return out;
    }
    const bool tail_out = std::hypot(sh.tail.x - sh.J.x, sh.tail.y - sh.J.y) >= std::hypot(sh.tip.x - sh.J.x, sh.tip.y - sh.J.y);
    const Pt outer = tail_out ? sh.tail : sh.tip, inner = tail_out ? sh.tip : sh.tail;
    const double len = std::hypot(outer.x - inner.x, outer.y - inner.y);
    if (len <= 0.0) return out;
    const Pt u{(outer.x - inner.x) / len, (outer.y - inner.y) / len};
    const Pt n{-u.y, u.x}, m{u.y, -u.x};
    const Pt mid{(outer.x + inner.x) / 2.0, (outer.y + inner.y) / 2.0};
    const Pt quarter{inner.x + 0.75 * (outer.x - inner.x), inner.y + 0.75 * (outer.y - inner.y)};
    for (double gap : {6.0, 14.0, 24.0}) {
        for (const Pt& side : {n, m}) out.push_back(off(mid, side, gap * s));
        out.push_back(off(outer, u, gap * s));
        for (const Pt& side : {n, m}) out.push_back(off(quarter, side, gap * s));
        for (const Pt& side : {n, m}) out.push_back(off(outer, {(u.x + side.x) * r, (u.y + side.y) * r}, gap * s));
    }
    return out;
}

void reaction_layer(Pass& ps) {
    const double s = ps.s;
    // In a crowded figure a reaction's label neither spans another
    // support's joint nor lies beyond one, so that it reads as its own
    // support's: the places that would are not tried, and a label left
    // with none is left out.
    std::vector<double> support_x;
    if (ps.ctx.leave_out)
        for (const SceneReaction& r : ps.scene.reactions) {
            const auto it = ps.view.node.find(r.node);
            if (it != ps.view.node.end()) support_x.push_back(ps.view.p(it->second).x);
        }
    // Every reaction's symbol, for the labels to read as their own: a
    // label goes only where no symbol of another support is nearer it
    // than its own.
    struct Drawn {
        const SceneReaction* r;
        ReactionShape shape;
        bool zero;
    };
    std::vector<Drawn> drawn;
    for (const SceneReaction& r : ps.scene.reactions) {
        const auto it = ps.view.node.find(r.node);
        if (it == ps.view.node.end()) continue;
        const Pt J = ps.view.p(it->second);
        std::vector<Pt> leaving;
        for (const SceneMember& m : ps.scene.members) {
            if (m.i != r.node && m.j != r.node) continue;
            const auto o = ps.view.node.find(m.i == r.node ? m.j : m.i);
            if (o == ps.view.node.end()) continue;
            const Pt q = ps.view.p(o->second);
            leaving.push_back({q.x - J.x, q.y - J.y});
        }
        drawn.push_back({&r, reaction_shape(r, J, s, leaving), r.value && *r.value == 0.0});
    }
    std::vector<Box> reaction_values;  // the values written so far
    std::vector<double> all_support_x;
    for (const SceneReaction& r : ps.scene.reactions)
        if (const auto it = ps.view.node.find(r.node); it != ps.view.node.end())
            all_support_x.push_back(ps.view.p(it->second).x);
    // The box round a reaction's symbol, as far as to_reaction measures it.
    const auto symbol_box = [&](const Drawn& o) {
        const Pt J = o.shape.J;
        if (o.zero) return Box{J.x, J.y, J.x, J.y};
        if (o.shape.moment) return Box{J.x - 18.0 * s, J.y - 18.0 * s, J.x + 18.0 * s, J.y + 18.0 * s};
        return Box{std::min(o.shape.tail.x, o.shape.tip.x), std::min(o.shape.tail.y, o.shape.tip.y),
                   std::max(o.shape.tail.x, o.shape.tip.x), std::max(o.shape.tail.y, o.shape.tip.y)};
    };
    const auto misread = [&](const Drawn& own, const Box& b) {
        const Pt c{(b.x0 + b.x1) / 2.0, (b.y0 + b.y1) / 2.0};
        const double mine = to_reaction(c, own.shape, own.zero, s);
        for (const Drawn& o : drawn) {
            if (o.r->node == own.r->node) continue;
            // A symbol whose box lies as far as `mine` along either axis
            // (a pixel's margin over the rounding) is not nearer.
            const Box sym = symbol_box(o);
            if (std::max({sym.x0 - c.x, c.x - sym.x1, sym.y0 - c.y, c.y - sym.y1}) >= mine) continue;
            if (to_reaction(c, o.shape, o.zero, s) + 1.0 < mine) return true;
        }
        return false;
    };
    // The value of a vertical reaction of a beam: beside its arrow or by
    // its tail as elsewhere (the places tried in the same order), but only
    // where no other support's arrow is nearer it; else centred in a row
    // below the values by the tails, on a leader down from its arrow that
    // meets no other label; else, with no such place either, it is left
    // out (and counted).
    const auto beam_value = [&](const Drawn& own, Pt J, std::pair<Pt, Pt> shaft, Pt xy,
                                const std::vector<Pt>& around, const std::string& label, Rgb color) {
        if (ps.ctx.collecting) return;
        const auto write = [&](const Fit& f, const FontSpec& font, std::string_view anchor) {
            ps.ctx.placed.push_back(f.box);
            reaction_values.push_back(f.box);
            ps.d.text(f.point, anchor, label, font, color);
            ps.ctx.smallest_reaction_size = ps.ctx.smallest_reaction_size == 0.0
                                                ? font.size
                                                : std::min(ps.ctx.smallest_reaction_size, font.size);
        };
        std::vector<Pt> cands{xy};
        for (const Pt& o : around) cands.push_back({xy.x + o.x, xy.y + o.y});
        // The first free place that reads as its own among `among` at one
        // size.
        const auto first_free = [&](std::size_t among, double size) -> std::optional<Fit> {
            const FontSpec font{size, "serif", "bold"};
            for (std::size_t q = 0; q < among && q < cands.size(); ++q) {
                const Fit f = fit(ps.ctx, ps.d, {cands[q]}, label, font, "lm", 2.0, true);
                if (f.free && !misread(own, f.box) && !runs_on(reaction_values, f.box, s)) return f;
            }
            return std::nullopt;
        };
        // Beside its shaft or by its tail, smaller down to 9 px.
        const double usual = ps.ctx.reaction_size.value_or(std::trunc(12.0 * s)), least = std::trunc(9.0 * s);
        for (double size = usual; size >= least; size -= 1.0)
            if (const auto f = first_free(9, size)) return write(*f, {size, "serif", "bold"}, "lm");
        // A row below those by the tails (the next, else the one after it),
        // on a leader that starts a little below the arrow's lower end and
        // stops just above the value.
        const double low = std::max(shaft.first.y, shaft.second.y);
        for (double row : {28.0, 44.0})
            for (double size = usual; size >= least; size -= 1.0) {
                const FontSpec font{size, "serif", "bold"};
                const Pt at{J.x, low + row * s};
                const Fit f = fit(ps.ctx, ps.d, {at}, label, font, "mm", 2.0, true);
                if (!f.free || misread(own, f.box) || !(f.point == at) || runs_on(reaction_values, f.box, s)) continue;
                const Pt a{J.x, low + 3.0 * s}, b{J.x, f.box.y0 - 1.0 * s};
                const Box along{a.x - 1.0 * s, a.y, a.x + 1.0 * s, b.y};
                if (draw::placement::overlap(ps.ctx, along, 0.0) > 0.0 || on_mark(ps.ctx, along)) continue;
                ps.d.line(a, b, color, std::max(1.0, std::trunc(s)));
                ps.ctx.marks.push_back({a, b});
                return write(f, font, "mm");
            }
        // No free place reads as its own: the value is left out, and the
        // legend says how many.
        ++ps.ctx.reactions_left_out;
    };
    // The first free place among `cands` that reads as its own (and,
    // crowded, spans no other support), at 12 px, else smaller down to
    // 9 px; never on the line of another reaction's value, where the two
    // would read as one text.
    // `places(size, first)` gives the label's places for its text at `size`
    // px, nearest first, and how many of them make the first group.
    using Places = std::function<std::vector<Cand>(double size, std::size_t& first)>;
    const auto choose_and_write = [&](const Drawn& own, Pt J, const Places& places, const std::string& label,
                                      Rgb color, bool& gone) {
        const double usual = ps.ctx.reaction_size.value_or(std::trunc(12.0 * s)),
                     least = std::max(std::trunc(9.0 * s), 6.0);
        // The places that read as its own at one size, in order, in two
        // groups: the first ones and the rest.
        struct Groups {
            std::vector<Cand> lead, rest, all;
        };
        const auto groups_at = [&](double size) {
            Groups g;
            std::size_t first = 0;
            g.all = places(size, first);
            const TextMetrics m = ps.d.measurer().metrics({size, "serif", "bold"}, label);
            for (std::size_t q = 0; q < g.all.size(); ++q) {
                const Cand& c = g.all[q];
                const Box b = place_text(m, c.at, c.anchor).box;
                bool spans = false;
                for (double x : support_x)
                    if (std::fabs(x - J.x) > 1.0 && x > std::min(b.x0, J.x) - 2.0 * s && x < std::max(b.x1, J.x) + 2.0 * s)
                        spans = true;
                // Within reach of its joint, where it is read with it.
                const double reach = std::hypot(std::max({b.x0 - J.x, 0.0, J.x - b.x1}), std::max({b.y0 - J.y, 0.0, J.y - b.y1}));
                // Beside its own arrow, where it is read as that arrow's.
                const bool far_off = !own.zero && !own.shape.moment && box_to_shaft(b, own.shape) > 24.0 * s;
                if (spans || misread(own, b) || reach > 76.0 * s || far_off) continue;
                if (runs_on(reaction_values, b, s)) continue;
                (q < first ? g.lead : g.rest).push_back(c);
            }
            return g;
        };
        std::vector<std::pair<double, Groups>> by_size;
        for (double size = usual; size >= least; size -= 1.0) by_size.push_back({size, groups_at(size)});
        const auto write = [&](const Fit& f, const FontSpec& font, std::string_view anchor) {
            ps.ctx.placed.push_back(f.box);
            reaction_values.push_back(f.box);
            ps.d.text(f.point, anchor, label, font, color);
            ps.ctx.smallest_reaction_size = ps.ctx.smallest_reaction_size == 0.0
                                                ? font.size
                                                : std::min(ps.ctx.smallest_reaction_size, font.size);
        };
        // Each group at 12 px, else smaller down to 9 px, before the next.
        // A label whose only places would run on from another's is left
        // out: the two would read as one text.
        for (int group = 0; group < 2; ++group)
            for (const auto& [size, g] : by_size) {
                const FontSpec font{size, "serif", "bold"};
                for (const Cand& c : group == 0 ? g.lead : g.rest) {
                    const Fit f = fit(ps.ctx, ps.d, {c.at}, label, font, c.anchor, 2.0 * s, true);
                    if (f.free && !misread(own, f.box) && !runs_on(reaction_values, f.box, s))
                        return write(f, font, c.anchor);
                }
            }
        // No place reads as its own and is free, at any size: the value is
        // left out, and the legend says how many (the reactions step gives
        // them all).
        gone = true;
    };
    // The symbols first, in the scene's order; then the labels, the
    // vertical (and inclined) forces' values first, as a support is read
    // by them, then the horizontal ones, the moments and the zeros.
    std::vector<std::size_t> label_order(drawn.size());
    for (std::size_t q = 0; q < drawn.size(); ++q) label_order[q] = q;
    const auto rank = [&](const Drawn& dr) {
        return dr.zero ? 3 : dr.shape.moment ? 2 : (dr.shape.vertical || dr.shape.inclined) ? 0 : 1;
    };
    std::stable_sort(label_order.begin(), label_order.end(),
                     [&](std::size_t a, std::size_t b) { return rank(drawn[a]) < rank(drawn[b]); });
    for (int pass = 0; pass < 2; ++pass)
    for (std::size_t q = 0; q < drawn.size(); ++q) {
        const bool symbols = pass == 0;
        const Drawn& dr = drawn[symbols ? q : label_order[q]];
        const SceneReaction& r = *dr.r;
        const ReactionShape& sh = dr.shape;
        const Pt J = sh.J;
        const Rgb color = ps.hl.count(need(r.key, "key")) != 0 ? ps.ctx.palette.hil : ps.ctx.palette.react;
        const std::string& label = need(r.label, "label");
        // A solved reaction of zero has no sense: its label stands alone.
        const bool zero = dr.zero;
        bool gone = false;
        struct Count {
            const bool& gone;
            std::int64_t& count;
            ~Count() {
                if (gone) ++count;
            }
        } count{gone, ps.ctx.reactions_left_out};
        // Its label at the first free place that reads as its own, at its
        // size, else smaller down to 9 px: the places given first (beside
        // its arrow or arc, or by its tail), then all round its symbol.  A
        // crowded figure leaves out a label with no such place; another
        // takes the least covered of them.
        const auto place = [&](Pt xy, const std::vector<Pt>& around, std::string_view anchor) {
            if (ps.ctx.collecting) return;
            const Places places = [&](double size, std::size_t& first) {
                std::vector<Cand> cands;
                const double w = ps.d.advance(label, {size, "serif", "bold"});
                const double h = 14.0 * size / 12.0;
                std::vector<Cand> ring = symbol_places(sh, w, h, s);
                first = 0;
                if (sh.moment) {
                    // A moment's value goes first close above or below its
                    // arc on the side with the more room, at any size before
                    // the other places: up to the figure's edge, or half way
                    // to the next support, whose labels share that room.
                    double room_left = J.x, room_right = ps.W - J.x;
                    for (double x : all_support_x) {
                        if (x < J.x - 1.0) room_left = std::min(room_left, (J.x - x) / 2.0);
                        if (x > J.x + 1.0) room_right = std::min(room_right, (x - J.x) / 2.0);
                    }
                    const bool left = room_left >= room_right;
                    std::vector<Cand> others;
                    for (std::size_t q = 0; q < ring.size(); ++q)
                        (q < 8 && ((ring[q].at.x < J.x) == left) ? cands : others).push_back(ring[q]);
                    first = cands.size();
                    ring = std::move(others);
                }
                cands.push_back({xy, anchor});
                for (const Pt& o : around) cands.push_back({{xy.x + o.x, xy.y + o.y}, anchor});
                cands.insert(cands.end(), ring.begin(), ring.end());
                return cands;
            };
            choose_and_write(dr, J, places, label, color, gone);
        };
        const double wide = ps.d.advance(label, {12.0 * s, "serif", "bold"});
        if (sh.moment) {
            const bool ccw = !r.value || *r.value >= 0.0;
            if (symbols) {
                if (!zero) moment_arc(ps.d, J, 18.0 * s, ccw, color, s);
                continue;
            }
            // Up and to the left of its arc, else above, below or to the
            // right of it.
            Pt xy{J.x - 26.0 * s, J.y - 24.0 * s};
            place(xy, {{0.0, -14.0 * s}, {0.0, 14.0 * s}, {-14.0 * s, 0.0}}, "rm");
            continue;
        }
        const double width = std::max(trunc_int(2.0 * s), 1);
        const Pt tail = sh.tail, tip = sh.tip;
        if (symbols) {
            if (!zero) arrow(ps.d, tail, tip, color, width, 9.0 * s);
            continue;
        }
        if (sh.inclined) {
            // Beside the middle of its shaft, on either side, else beyond
            // its outer end, else a row further out.
            const Pt mid{(tail.x + tip.x) / 2.0, (tail.y + tip.y) / 2.0};
            const double len = std::hypot(tip.x - tail.x, tip.y - tail.y);
            const Pt u{(tip.x - tail.x) / len, (tip.y - tail.y) / len};
            const Pt across{-u.y, u.x};
            const Pt outer = std::hypot(tail.x - J.x, tail.y - J.y) > std::hypot(tip.x - J.x, tip.y - J.y) ? tail : tip;
            const Pt out{(outer.x - J.x) / std::hypot(outer.x - J.x, outer.y - J.y),
                         (outer.y - J.y) / std::hypot(outer.x - J.x, outer.y - J.y)};
            const double tall = 14.0 * s;
            // The offset that keeps a label of this size off the shaft.
            const auto off = [&](Pt side, double gap) {
                return Pt{side.x * (wide / 2.0 + gap) , side.y * (tall / 2.0 + gap)};
            };
            std::vector<Pt> places;
            for (double gap : {6.0 * s, 14.0 * s})
                for (const Pt side : {across, Pt{-across.x, -across.y}}) {
                    const Pt o = off(side, gap);
                    places.push_back({mid.x + o.x, mid.y + o.y});
                }
            for (double gap : {6.0 * s, 14.0 * s, 24.0 * s}) {
                const Pt o = off(out, gap);
                places.push_back({outer.x + o.x, outer.y + o.y});
            }
            for (double t : {0.25, 0.75})
                for (const Pt side : {across, Pt{-across.x, -across.y}}) {
                    const Pt o = off(side, 8.0 * s);
                    places.push_back({tail.x + (tip.x - tail.x) * t + o.x, tail.y + (tip.y - tail.y) * t + o.y});
                }
            std::vector<Pt> around;
            for (std::size_t q = 1; q < places.size(); ++q)
                around.push_back({places[q].x - places[0].x, places[q].y - places[0].y});
            place(places[0], around, "mm");
            continue;
        }
        if (sh.vertical) {
            // Beside the shaft, on the right, else on the left, else by the
            // tail.
            const double mid = (tail.y + tip.y) / 2.0;
            const double tail_out = tail.y > tip.y ? 1.0 : -1.0;
            std::vector<Pt> around{{-wide - 16.0 * s, 0.0},
                                   {0.0, tail_out * 14.0 * s},
                                   {-wide - 16.0 * s, tail_out * 14.0 * s},
                                   {-wide / 2.0 - 8.0 * s, (tail.y - mid) + tail_out * 12.0 * s},
                                   {0.0, -tail_out * 14.0 * s},
                                   {-wide - 16.0 * s, -tail_out * 14.0 * s}};
            // Further rows by the tail, where the neighbours' values took
            // the first ones.
            for (double row : {28.0, 42.0}) {
                around.push_back({0.0, tail_out * row * s});
                around.push_back({-wide - 16.0 * s, tail_out * row * s});
                around.push_back({-wide / 2.0 - 8.0 * s, (tail.y - mid) + tail_out * (row - 2.0) * s});
            }
            // Beside its own shaft, or either side of its tail, in a smaller
            // size, down to 9 px, rather than the rows further down where
            // it reads as a neighbour's (and lies beyond 80 px of its
            // joint).
            // A crowded figure keeps to the places beside the shaft.
            Pt xy{J.x + 8.0 * s, mid};
            if (ps.ctx.leave_out) around.resize(6);
            if (ps.view.beam_reactions && !ps.ctx.leave_out) {
                beam_value(dr, J, {tail, tip}, xy, around, label, color);
                continue;
            }
            place(xy, around, "lm");
            continue;
        }
        const double L = 42.0 * s;
        // Its outer end: the tail of an arrow that pushes, the head of one
        // that pulls.
        const bool pulls = std::fabs(tip.x - J.x) > std::fabs(tail.x - J.x);
        const Pt outer = pulls ? tip : tail;
        const double outward = outer.x > J.x ? 1.0 : -1.0;
        // Beyond its outer end, else just above or below the shaft; a crowded
        // figure keeps to the rows that stay within reach of the joint.
        std::vector<Pt> around{{0.0, 14.0 * s}, {0.0, -14.0 * s}, {0.0, 20.0 * s}, {0.0, -20.0 * s},
                               {-outward * 0.5 * L, 16.0 * s}, {-outward * 0.5 * L, -16.0 * s},
                               {-outward * L, 16.0 * s}, {-outward * L, -16.0 * s}, {0.0, 28.0 * s},
                               {0.0, -28.0 * s}, {0.0, 36.0 * s}, {0.0, -36.0 * s}, {0.0, 44.0 * s},
                               {0.0, -44.0 * s}};
        if (ps.ctx.leave_out) {
            around.resize(10);
        } else {
            // Last, centred under or over its shaft a row or two out, where
            // a neighbour's arrow or value takes the places by the tail.
            const double centre = -outward * (6.0 * s + 0.5 * L + 0.5 * wide);
            for (double row : {16.0, 23.0, 30.0, 37.0, -16.0, -30.0}) around.push_back({centre, row * s});
        }
        Pt xy{outer.x + outward * 6.0 * s, outer.y};
        place(xy, around, outward > 0 ? "lm" : "rm");
    }
}

// A canvas that keeps what is drawn on it, to be drawn on `under` later
// (`replay`) or forgotten.
class DrawnAside : public Canvas {
public:
    explicit DrawnAside(Canvas& under) : under_(under) {}
    int width() const override { return under_.width(); }
    int height() const override { return under_.height(); }
    const TextMeasurer& measurer() const override { return under_.measurer(); }
    void line(Pt a, Pt b, Rgb color, double width) override {
        ops_.push_back([=](Canvas& c) { c.line(a, b, color, width); });
    }
    void polyline(const std::vector<Pt>& points, Rgb color, double width) override {
        ops_.push_back([=](Canvas& c) { c.polyline(points, color, width); });
    }
    void polygon(const std::vector<Pt>& points, std::optional<Rgb> fill, std::optional<Rgb> outline) override {
        ops_.push_back([=](Canvas& c) { c.polygon(points, fill, outline); });
    }
    void wash(const std::vector<Pt>& points, Rgb fill, double opacity) override {
        ops_.push_back([=](Canvas& c) { c.wash(points, fill, opacity); });
    }
    void ellipse(Box box, std::optional<Rgb> fill, std::optional<Rgb> outline, double width) override {
        ops_.push_back([=](Canvas& c) { c.ellipse(box, fill, outline, width); });
    }
    void arc(Box box, double start_deg, double end_deg, Rgb color, double width) override {
        ops_.push_back([=](Canvas& c) { c.arc(box, start_deg, end_deg, color, width); });
    }
    void rectangle(Box box, Rgb fill) override {
        ops_.push_back([=](Canvas& c) { c.rectangle(box, fill); });
    }
    void text(Pt at, std::string_view anchor, std::string_view text, const FontSpec& font, Rgb color) override {
        ops_.push_back([at, a = std::string(anchor), t = std::string(text), font, color](Canvas& c) {
            c.text(at, a, t, font, color);
        });
    }
    void grow_height(int new_height) override {
        ops_.push_back([=](Canvas& c) { c.grow_height(new_height); });
    }
    // Draws everything kept on `under`, in the order it came.
    void replay() {
        for (const auto& op : ops_) op(under_);
        ops_.clear();
    }

private:
    Canvas& under_;
    std::vector<std::function<void(Canvas&)>> ops_;
};

// The load labels.  A pass that may need the short labels (stop_when_short)
// draws them aside at their full texts first; where one finds no free
// place, those drawn are forgotten with the places they took, and every
// label is placed again in its short form, on what the pass has drawn
// before them (the marks, arrows and letters are the same either way).
void load_labels(Pass& ps) {
    if (!ps.ctx.stop_when_short) {
        for (const SceneLoad& ld : ps.scene.loads) draw_load(ps, ld, false, true);
        return;
    }
    // The context as it stands before the first label, to start from
    // again; the marks, members and discs, which no label changes, are
    // kept aside meanwhile rather than copied.
    RenderContext& ctx = ps.ctx;
    const auto marks_aside = [&ctx] {
        return std::make_tuple(std::move(ctx.marks), std::move(ctx.segments), std::move(ctx.discs));
    };
    const auto marks_back = [&ctx](auto&& kept) {
        std::tie(ctx.marks, ctx.segments, ctx.discs) = std::move(kept);
    };
    auto kept = marks_aside();
    const RenderContext before = ctx;
    marks_back(std::move(kept));
    DrawnAside aside(ps.d);
    Pass full{ps.ctx, aside, ps.scene, ps.view, ps.s, ps.W, ps.H, ps.hl, ps.lw, std::move(ps.members),
              std::move(ps.ends), std::move(ps.sideways), std::move(ps.forces), std::move(ps.couples)};
    bool shorten = false;
    try {
        for (const SceneLoad& ld : ps.scene.loads) draw_load(full, ld, false, true);
    } catch (const ShortLabelsNeeded&) {
        shorten = true;
    }
    ps.members = std::move(full.members);
    ps.ends = std::move(full.ends);
    ps.sideways = std::move(full.sideways);
    ps.forces = std::move(full.forces);
    ps.couples = std::move(full.couples);
    ps.ctx.stop_when_short = false;
    if (!shorten) {
        aside.replay();
        return;
    }
    kept = marks_aside();
    ctx = before;
    marks_back(std::move(kept));
    ctx.short_all = true;
    ctx.stop_when_short = false;
    for (const SceneLoad& ld : ps.scene.loads) draw_load(ps, ld, false, true);
}

}  // namespace

namespace detail {

void stop_point() {
    if (paged_layout::PaintStop::requested()) throw paged_layout::LayoutCancelled();
}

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
        // one value, it is given once, in the legend.
        std::set<std::string> texts;
        std::set<std::string> loaded;
        for (const SceneLoad& ld : scene.loads)
            if (ld.type != k::TYPE_POINT && ld.type != k::TYPE_MOMENT && ld.member && ld.label) {
                texts.insert(*ld.label);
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
            const std::string full = (t.find(" = ") == std::string::npos ? "w = " + t : t) +
                                     (every_beam ? " on every beam" : " on every loaded member");
            ctx.loads_in_legend.insert(t);
            if (!ctx.collecting) ctx.legend.push_back({full, ctx.palette.load});
        }
    }
    std::set<std::string> hl = highlights;
    hl.insert(scene.highlights.begin(), scene.highlights.end());
    Pass ps{ctx, d, scene, view, s, W, H, hl, width_of(2.5, s), {}};
    for (const SceneMember& m : scene.members) ps.members[m.key] = &m;

    if (scene.diagram) {
        supports_layer(ps);
        diagram(ctx, d, view, scene, s);
        stop_point();
    }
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
    if (title) {
        const Box tb = d.text_box({10.0 * s, 12.0 * s}, "lm", *title, {12.0 * s, "serif", "bold"});
        if (ctx.collecting) ctx.discs.push_back(tb);
        ctx.placed.push_back(tb);
    }
    if (scene.diagram) diagram_labels(ctx, d, view, scene, s);
    stop_point();
    const bool show_loads = !scene.axial || scene.axial_show_loads;
    if (show_loads)
        for (const SceneLoad& ld : scene.loads) draw_load(ps, ld, true, false);
    for (const SceneMember& m : scene.members)
        ctx.segments.emplace_back(view.p(view.at_node(m.i)), view.p(view.at_node(m.j)));
    stop_point();
    joint_letters(ps);
    stop_point();
    // The note of the joint letters left out takes the bottom line; a
    // member-force figure's own notes stand above it.  Its line is kept
    // clear of the labels placed after the letters.
    const std::string letters_note_text =
        core::num::integer(ctx.letters_left_out) + (ctx.letters_left_out == 1 ? " joint letter" : " joint letters") +
        (scene.diagram || scene.axial || scene.deformed ? " left out for room: see the figure of the structure."
                                                        : " left out for room.");
    const FontSpec letters_note_font{11.0 * s, "serif", "regular"};
    if (ctx.letters_left_out > 0 && !ctx.leave_out && !ctx.collecting)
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
    stop_point();
    const auto letters_note = [&] {
        if (ctx.letters_left_out > 0 && !ctx.leave_out)
            text(ctx, d, {10.0 * s, H - 12.0 * s}, letters_note_text, 11.0 * s, ctx.palette.dim, "lm");
    };
    const bool letters_noted = ctx.letters_left_out > 0 && !ctx.leave_out && !ctx.collecting;
    if (!axial_labels.empty()) letters_note();
    ctx.forces_left_out = member_force_labels(ctx, d, axial_labels, s,
                                              letters_noted && !axial_labels.empty() ? H - trunc_int(14.0 * s) : H);
    if (axial_labels.empty()) letters_note();
    // A value that acts at a joint, beside it: above or below it, else to
    // either side, at the first free place.
    if (!ctx.collecting)
        for (const auto& [node, note] : scene.joint_notes) {
            const auto it = view.node.find(node);
            if (it == view.node.end()) continue;
            const Pt J = view.p(it->second);
            const FontSpec font{std::trunc(11.0 * s), "serif", "bold"};
            const double w = d.advance(note, font), h = 14.0 * font.size / 12.0;
            std::vector<Pt> cands;
            for (double gap : {8.0, 16.0, 26.0})
                for (const Pt& u : {Pt{0.0, -1.0}, Pt{0.0, 1.0}, Pt{1.0, -1.0}, Pt{-1.0, -1.0}, Pt{1.0, 1.0},
                                    Pt{-1.0, 1.0}, Pt{1.0, 0.0}, Pt{-1.0, 0.0}})
                    cands.push_back({J.x + u.x * (gap * s + w / 2.0), J.y + u.y * (gap * s + h / 2.0)});
            const Fit f = fit(ctx, d, cands, note, font, "mm", 2.0 * s, true);
            if (!f.free) continue;
            ctx.placed.push_back(f.box);
            d.text(f.point, "mm", note, font, ctx.palette.tension);
        }
    if (scene.deformed && scene.deformed->scale != 0.0 && scene.deformed->show_scale)
        text(ctx, d, {W - 10.0 * s, H - 12.0 * s}, scale_note(scene.deformed->scale), 11.0 * s, ctx.palette.deform,
             "rm");
    if (title) d.text({10.0 * s, 12.0 * s}, "lm", *title, {12.0 * s, "serif", "bold"}, ctx.palette.ink);

    // What a crowded figure left out, in its legend.
    const auto note_left_out = [&](std::int64_t n, const char* one, const char* many) {
        if (n > 0 && !ctx.collecting)
            ctx.legend.push_back({core::num::integer(n) + (n == 1 ? one : many), ctx.palette.dim});
    };
    if (ctx.leave_out)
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
    const Scene scene = read_scene(scene_value);
    const std::set<std::string> hl(highlights.begin(), highlights.end());
    const int W = trunc_int(width * s), H = trunc_int(height * s);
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
    const View view(read_scene(scene), trunc_int(width * s), trunc_int(height * s), s);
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
