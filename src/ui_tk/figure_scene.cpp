// Reading a scene value into the Scene the layers draw, and the palette
// the pass draws in.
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
#include <unordered_map>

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

std::optional<std::pair<std::string, double>> drawn_support(const std::string& kind, double angle_deg,
                                                            const std::vector<std::string>& released) {
    if (released.empty()) return std::pair(kind, angle_deg);
    const auto gone = [&](const char* name) { return std::find(released.begin(), released.end(), name) != released.end(); };
    const bool fixed = kind == "fixed";
    if (!fixed && kind != "pin") {
        if (gone("Rn")) return std::nullopt;
        return std::pair(kind, angle_deg);
    }
    const bool x = !gone("Rx"), y = !gone("Ry"), m = fixed && !gone("Mz");
    // The side of the axis nearer the support's own angle: a wall drawn
    // right of its joint keeps that side.
    const auto side = [&](double a, double b) {
        const auto off = [&](double t) { return std::fabs(std::remainder(angle_deg - t, 360.0)); };
        return off(b) < off(a) ? b : a;
    };
    if (x && y) return m ? std::pair(kind, angle_deg) : std::pair(std::string("pin"), 90.0);
    if (!x && !y) return std::nullopt;
    if (!m) return std::pair(std::string("roller"), y ? 90.0 : 0.0);
    return std::pair(std::string("slide"), y ? side(90.0, 270.0) : side(0.0, 180.0));
}

namespace {

// A pin's symbol stands where it lies over no member: its triangle and
// base spread some 49 degrees either side of the way it points (from the
// joint to its base), so a member leaving within 55 degrees of that way
// runs through it (the upper of two pins on one wall, its diagonal
// falling from it), and one of another joint within that spread may lie
// under it (the lower pin's chord).  Such a pin is drawn turned half
// round (over its joint where it stood under it), where that is clear: it
// mirrors the usual drawing, its reactions' arrows on its side as they
// are under it; else turned a quarter round, either way, the first that
// is clear (a symbol beside its joint stands in the way of its level
// force's arrow); else as it is.  A pin holds the joint both ways, so
// its symbol's way carries no meaning; a roller's does, and stays.
void turn_pins_off_members(Scene& sc) {
    std::unordered_map<std::string, std::pair<double, double>> at;
    for (const SceneNode& n : sc.nodes) at[n.key] = {n.x, n.y};
    // (The way a symbol at `deg` points, in the scene's axes, y up.)
    const auto way = [](double deg) {
        const double th = deg * std::numbers::pi / 180.0;
        return std::pair{-std::cos(th), -std::sin(th)};
    };
    for (SceneSupport& sup : sc.supports) {
        if (sup.kind != "pin") continue;
        const auto J = at.find(sup.node);
        if (J == at.end()) continue;
        std::vector<std::pair<double, double>> leaving;  // unit vectors
        double reach = 0.0;  // the longest of them
        for (const SceneMember& m : sc.members) {
            if ((m.i == sup.node) == (m.j == sup.node)) continue;
            const auto o = at.find(m.i == sup.node ? m.j : m.i);
            if (o == at.end()) continue;
            const double vx = o->second.first - J->second.first, vy = o->second.second - J->second.second;
            const double len = std::hypot(vx, vy);
            if (len > 0.0 && std::isfinite(len)) {
                leaving.emplace_back(vx / len, vy / len);
                reach = std::max(reach, len);
            }
        }
        // Whether a member of another joint comes within the spread of the
        // way at `deg` (sampled along it), no farther from the joint than
        // its longest member reaches (one beyond lies under no symbol: the
        // column of a frame whose pin is at the far end of its beam).
        const double spread = std::cos(55.0 * std::numbers::pi / 180.0);
        const auto under = [&](double deg) {
            const auto [nx, ny] = way(deg);
            const auto [x0, y0] = J->second;
            for (const SceneMember& m : sc.members) {
                if (m.i == sup.node || m.j == sup.node) continue;
                const auto a = at.find(m.i), b = at.find(m.j);
                if (a == at.end() || b == at.end()) continue;
                // (One wholly behind the joint, the way it points, is not.)
                if (nx * (a->second.first - x0) + ny * (a->second.second - y0) <= 0.0 &&
                    nx * (b->second.first - x0) + ny * (b->second.second - y0) <= 0.0)
                    continue;
                for (int q = 0; q <= 32; ++q) {
                    const double t = q / 32.0;
                    const double px = a->second.first + t * (b->second.first - a->second.first) - x0,
                                 py = a->second.second + t * (b->second.second - a->second.second) - y0;
                    const double len = std::hypot(px, py);
                    if (len > 0.0 && (reach <= 0.0 || len <= reach) && nx * px + ny * py >= spread * len) return true;
                }
            }
            return false;
        };
        // The least angle (degrees) between the way at `deg` and a member
        // leaving the joint (none: where another's lies in its spread).
        const auto least = [&](double deg) {
            if (under(deg)) return 0.0;
            const auto [nx, ny] = way(deg);
            double out = 180.0;
            for (const auto& [ux, uy] : leaving)
                out = std::min(out, std::acos(std::clamp(nx * ux + ny * uy, -1.0, 1.0)) * 180.0 / std::numbers::pi);
            return out;
        };
        if (!std::isfinite(sup.angle_deg) || least(sup.angle_deg) >= 55.0) continue;
        for (const double turn : {180.0, 90.0, -90.0})
            if (least(sup.angle_deg + turn) >= 55.0) {
                const double a = sup.angle_deg + turn;
                sup.angle_deg = a - 360.0 * std::floor(a / 360.0);
                break;
            }
    }
}

}  // namespace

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
        if (const Value* rel = opt(r, k::RELEASED); rel != nullptr && rel->is_list() && !rel->as_list().empty()) {
            std::vector<std::string> released;
            for (const Value& name : rel->as_list()) released.push_back(text_of(name));
            const auto drawn = drawn_support(sup.kind, sup.angle_deg, released);
            if (!drawn) continue;
            std::tie(sup.kind, sup.angle_deg) = *drawn;
        }
        sc.supports.push_back(std::move(sup));
    }
    turn_pins_off_members(sc);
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
        sc.cuts.push_back({text_of(*m), opt_number(r, k::A), opt_text(r, "keep"), opt_text(r, "from"),
                           truthy_key(r, k::CUT_AXIAL, false)});
    }
    for (const Value& r : list_or_empty(v, k::ARMS)) {
        if (!truthy(r)) continue;
        sc.arms.push_back({opt_text(r, k::KEY).value_or(""), pair_of(r.get(k::FROM)), pair_of(r.get(k::TO)),
                           shown_of(r.get(k::TEXT))});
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
    if (const Value* part = opt(v, k::DRAWN_PART)) {
        const auto& kn = part->as_list();
        if (kn.size() != 2) throw core::ValueError("drawn_part: two numbers, the part and how many");
        const double k = number(kn[0]), n = number(kn[1]);
        if (!(n >= 1.0 && n <= 1e6 && k >= 0.0 && k < n && k == std::trunc(k) && n == std::trunc(n)))
            throw core::ValueError("drawn_part: a part from 0 of a whole number of parts");
        sc.part_of = std::pair{static_cast<int>(k), static_cast<int>(n)};
    }
    sc.free_body = truthy_key(v, k::FREE_BODY, false);
    sc.load_peak = opt_number(v, k::LOAD_PEAK).value_or(0.0);
    sc.view_width = std::max(0.0, opt_number(v, k::VIEW_WIDTH).value_or(0.0));
    for (const Value& n : list_or_empty(v, k::JOINT_NOTES))
        sc.joint_notes.emplace_back(text_of(n.get(k::NODE)), shown_of(n.get(k::TEXT)));
    if (const Value* d = v.find(k::DIAGRAM); d != nullptr && truthy(*d)) {
        SceneDiagram diag;
        diag.quantity_given = opt_text(*d, k::QUANTITY);
        diag.quantity = diag.quantity_given.value_or("M");
        diag.unit = opt_text(*d, k::UNIT);
        diag.peak = opt_number(*d, k::PEAK).value_or(0.0);
        if (const Value* facing = d->find(k::FACING); facing != nullptr && facing->is_list()) {
            std::vector<FacingLimit>& limits = diag.facing.emplace();
            for (const Value& f : facing->as_list()) {
                const Pt q = pair_of(f);
                limits.push_back({q.x, q.y});
            }
        }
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
                def.curve_of.insert_or_assign(key, def.curves.size());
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
    for (const Value& r : list_or_empty(v, k::STUBS)) sc.stubs.emplace_back(pair_of(r.at(0)), pair_of(r.at(1)));
    return sc;
}

// ---------------------------------------------------------------------------
// Palette

namespace detail {

double seg_distance(Pt c, Pt a, Pt b) {
    const double L2 = (b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y);
    const double t =
        L2 == 0.0 ? 0.0 : std::clamp(((c.x - a.x) * (b.x - a.x) + (c.y - a.y) * (b.y - a.y)) / L2, 0.0, 1.0);
    const double dx = c.x - a.x - t * (b.x - a.x), dy = c.y - a.y - t * (b.y - a.y);
    return std::sqrt(dx * dx + dy * dy);  // (asked of every place a label tries: no hypot)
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

}  // namespace ui_tk::figure_render
