// Every label on the drafting canvas reads as its own mark's and lies over
// no other mark, on structures of every size.  Structures are generated
// from seeds (beams with overhangs and hinges, storey frames, trusses and
// cables; every load kind on spans, at joints, at supports and hinges;
// fixed, pinned, rolling and inclined rolling supports), drawn with their
// joint letters, supports and dimensions, their loads overlaid, at the
// fitted view and zoomed in.  From the items drawn:
//   - a load label's nearest load mark (arrow shaft or head, glyph line,
//     moment arc) is one of its own load's, within draw::LABEL_REACH, and
//     every other load's mark lies draw::label_clearance farther off;
//   - no load label meets another label (load label, joint letter,
//     dimension text), a line (member, support glyph, dimension line, load
//     mark) or a fill (member band, joint square, support glyph);
//   - a joint letter is nearer its own joint than any other joint, meets
//     no other letter, and has no member or load mark through it where a
//     corner of its joint is free of them;
//   - the labels drawn and those the canvas note counts are one a label;
//   - no point load's arrow is drawn over another load's (their heads
//     together, pointing the same way), which would read as one load;
//   - with a tool armed, its mode banner meets no label, line or fill, at
//     the view the program fits; zoomed in, it does wherever the canvas
//     has a free place for it along its top or bottom edge;
//   - the axis mark likewise, at the fitted view, zoomed out and zoomed in;
//   - the length shown while a member is drawn stands beside its
//     rubber-band line, within draw::LABEL_REACH, over no other label,
//     line or fill.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <numbers>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/numtext.hpp"
#include "core/ordered_map.hpp"
#include "draw/load_overlays.hpp"
#include "draw/mode_banner.hpp"
#include "draw/placement.hpp"
#include "draw/render.hpp"
#include "draw/template_insert.hpp"
#include "support/indexed_canvas.hpp"

namespace {

using draw::Box;
using draw::ItemKind;
using draw::Segment;
using logic::Load;
using logic::LoadPtr;
using test_support::IndexedCanvas;

// splitmix64: values that do not depend on the standard library.
class Rng {
public:
    explicit Rng(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    double unit() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }
    double stepped(double a, double b, double step) { return a + step * std::floor(unit() * ((b - a) / step + 1.0)); }
    int integer(int lo, int hi) { return lo + static_cast<int>(next() % static_cast<std::uint64_t>(hi - lo + 1)); }
    bool chance(double p) { return unit() < p; }

private:
    std::uint64_t state_;
};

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

Drawing beam(Rng& r, std::uint64_t seed) {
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

Drawing frame(Rng& r, std::uint64_t seed) {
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

Drawing truss(Rng& r, std::uint64_t seed) {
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

Drawing cable(Rng& r, std::uint64_t seed) {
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
Drawing storey_frame(int bays, int storeys, const std::string& kind, std::uint64_t seed) {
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

// The view that fits the drawing into a W x H canvas with a 60 px margin,
// zoomed `factor` times about its middle.
draw::ViewState fitted(const draw::DrawingStore& dg, double W, double H, double factor) {
    double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
    for (const auto& n : dg.nodes) {
        x0 = std::min(x0, n.x), y0 = std::min(y0, n.y), x1 = std::max(x1, n.x), y1 = std::max(y1, n.y);
    }
    draw::ViewState v;
    const double zoom = std::min((W - 120.0) / std::max(x1 - x0, 1e-3), (H - 120.0) / std::max(y1 - y0, 1e-3));
    v.zoom = std::min(zoom, 120.0) * factor;
    v.origin = {(x0 + x1) / 2.0 * v.zoom - W / 2.0, (y0 + y1) / 2.0 * v.zoom - H / 2.0};
    v.dimensions_visible = true;
    return v;
}

// ---- what was drawn -----------------------------------------------------

struct Label {
    Box box;
    std::int64_t owner = 0;  // the load's id, or the joint's
    std::string text;
    std::size_t z = 0;  // place in the stacking order
};
// A load's arrow as drawn: its head, the way it points (a unit vector),
// its tail, and the loads its item is tagged by (two, where the loads of
// two members meeting at a joint share their arrow there).
struct Arrow {
    double x = 0.0, y = 0.0, ux = 0.0, uy = 0.0, tail_x = 0.0, tail_y = 0.0;
    std::vector<std::int64_t> loads;
};
struct Drawn {
    std::map<std::int64_t, std::vector<Segment>> load_marks;  // by load
    std::vector<Arrow> arrows;                                  // the loads' arrows
    std::vector<Segment> lines;  // every line that is no label: load marks, members, supports
    // Dimension lines with their places in the stacking order: one that
    // passes under a label's backing is hidden there, as drafting breaks
    // an extension line at a text.
    std::vector<std::pair<Segment, std::size_t>> dimension_lines;
    std::vector<std::vector<double>> fills;  // closed outlines of filled items (polygons, boxes)
    std::vector<Label> load_labels, joint_names, other_texts;
    std::size_t counted = 0;  // the note's count of labels left out
    std::optional<Box> banner;  // the mode banner's text
    std::vector<Box> backings;  // the boxes behind labels, and the note's text
};

std::vector<std::int64_t> loads_of(const IndexedCanvas::Item& it) {
    std::vector<std::int64_t> out;
    for (const auto& t : it.options.tags)
        if (t.rfind("load_", 0) == 0)
            if (const auto id = core::num::parse_integer(t.substr(5))) out.push_back(*id);
    return out;
}

std::optional<std::int64_t> load_of(const IndexedCanvas::Item& it) {
    for (const auto& t : it.options.tags)
        if (t.rfind("load_", 0) == 0)
            if (const auto id = core::num::parse_integer(t.substr(5))) return *id;
    return std::nullopt;
}

// The segments an item draws: a line's pieces with the edges of its head,
// an arc's chords, a polygon's or a box's edges.
std::vector<Segment> segments_of(const IndexedCanvas::Item& it) {
    std::vector<Segment> out;
    const auto& c = it.coords;
    if (it.kind == ItemKind::Line) {
        for (std::size_t k = 0; k + 3 < c.size(); k += 2) out.push_back({c[k], c[k + 1], c[k + 2], c[k + 3]});
        if (it.options.arrow == std::optional<std::string>("last") && c.size() >= 4) {
            const std::size_t n = c.size();
            const double fx = c[n - 4], fy = c[n - 3], tx = c[n - 2], ty = c[n - 1];
            const double L = std::hypot(tx - fx, ty - fy);
            if (L > 0) {
                const double ux = (tx - fx) / L, uy = (ty - fy) / L, back = std::min(10.0, L);
                const double half = 3.0 + it.options.width.value_or(1.0) / 2.0;
                const double bx = tx - ux * back, by = ty - uy * back;
                out.push_back({tx, ty, bx - uy * half, by + ux * half});
                out.push_back({tx, ty, bx + uy * half, by - ux * half});
            }
        }
    } else if (it.kind == ItemKind::Arc) {
        const double cx = (c[0] + c[2]) / 2, cy = (c[1] + c[3]) / 2, r = (c[2] - c[0]) / 2;
        const double a = it.options.start.value_or(0.0), e = it.options.extent.value_or(90.0);
        constexpr double deg = std::numbers::pi / 180.0;
        for (int k = 0; k < 24; ++k) {
            const double a0 = (a + e * k / 24) * deg, a1 = (a + e * (k + 1) / 24) * deg;
            out.push_back({cx + r * std::cos(a0), cy - r * std::sin(a0), cx + r * std::cos(a1), cy - r * std::sin(a1)});
        }
    } else if (it.kind == ItemKind::Polygon) {
        for (std::size_t k = 0; k + 1 < c.size(); k += 2) {
            const std::size_t j = (k + 2) % c.size();
            out.push_back({c[k], c[k + 1], c[j], c[j + 1]});
        }
    } else if (it.kind == ItemKind::Rectangle || it.kind == ItemKind::Oval) {
        out.push_back({c[0], c[1], c[2], c[1]});
        out.push_back({c[2], c[1], c[2], c[3]});
        out.push_back({c[2], c[3], c[0], c[3]});
        out.push_back({c[0], c[3], c[0], c[1]});
    }
    return out;
}

Drawn read(const IndexedCanvas& canvas, const std::map<long long, draw::Id>& joint_of_name) {
    Drawn d;
    std::size_t z = 0;
    for (const long long id : const_cast<IndexedCanvas&>(canvas).find_withtag("all")) {
        const IndexedCanvas::Item& it = *canvas.by_id(id);
        ++z;
        if (it.has_tag(draw::MODE_BANNER_TAG)) {
            if (it.kind == ItemKind::Text) d.banner = IndexedCanvas::box_of(it);
            continue;
        }
        // A backing: a load label's dark box, or a joint name's in the canvas's colour.
        if (it.options.fill == std::optional<std::string>(draw::LABEL_BACKING_COLOR) || it.has_tag("joint_name_back")) {
            d.backings.push_back(IndexedCanvas::box_of(it));
            continue;
        }
        if (it.kind == ItemKind::Text) {
            if (it.has_tag(draw::LOAD_NOTE_TAG)) {
                const std::string& t = it.options.text;
                d.counted = std::size_t(core::num::parse_integer(t.substr(0, t.find(' '))).value_or(0));
                d.backings.push_back(IndexedCanvas::box_of(it));
            } else if (it.has_tag(draw::LOAD_TAG)) {
                d.load_labels.push_back({IndexedCanvas::box_of(it), load_of(it).value_or(0), it.options.text, z});
            } else if (it.has_tag("joint_name")) {
                d.joint_names.push_back({IndexedCanvas::box_of(it), joint_of_name.count(id) ? joint_of_name.at(id) : 0, it.options.text});
            } else {
                d.other_texts.push_back({IndexedCanvas::box_of(it), 0, it.options.text});
            }
            continue;
        }
        const auto segs = segments_of(it);
        if (it.has_tag("dimension"))
            for (const Segment& s : segs) d.dimension_lines.push_back({s, z});
        else d.lines.insert(d.lines.end(), segs.begin(), segs.end());
        if (it.has_tag(draw::LOAD_TAG) && it.kind == ItemKind::Line &&
            it.options.arrow == std::optional<std::string>("last") && it.coords.size() >= 4) {
            const auto& c = it.coords;
            const std::size_t n = c.size();
            const double L = std::hypot(c[n - 2] - c[n - 4], c[n - 1] - c[n - 3]);
            if (L > 0.0)
                d.arrows.push_back({c[n - 2], c[n - 1], (c[n - 2] - c[n - 4]) / L, (c[n - 1] - c[n - 3]) / L, c[0],
                                    c[1], loads_of(it)});
        }
        if (it.has_tag(draw::LOAD_TAG))
            if (const auto owner = load_of(it)) {
                auto& own = d.load_marks[*owner];
                own.insert(own.end(), segs.begin(), segs.end());
            }
        const bool filled = (it.kind == ItemKind::Polygon || it.kind == ItemKind::Rectangle || it.kind == ItemKind::Oval) &&
                            it.options.fill && !it.options.fill->empty();
        if (filled) {
            if (it.kind == ItemKind::Polygon) d.fills.push_back(it.coords);
            else d.fills.push_back({it.coords[0], it.coords[1], it.coords[2], it.coords[1], it.coords[2], it.coords[3],
                                    it.coords[0], it.coords[3]});
        }
    }
    return d;
}

// The gap between a box and a segment, or infinity where the segment's
// bounds lie farther than `limit` from the box.
double gap_within(const Box& b, const Segment& s, double limit) {
    const double dx = std::max({b[0] - std::max(s[0], s[2]), 0.0, std::min(s[0], s[2]) - b[2]});
    const double dy = std::max({b[1] - std::max(s[1], s[3]), 0.0, std::min(s[1], s[3]) - b[3]});
    if (dx > limit || dy > limit) return std::numeric_limits<double>::infinity();
    return draw::box_gap(b, s);
}

// Whether segment m is drawn over s: on its line, within half a pixel,
// and overlapping it.
bool along(const Segment& m, const Segment& s) {
    const double vx = s[2] - s[0], vy = s[3] - s[1], L = std::hypot(vx, vy);
    if (L == 0.0) return false;
    for (const int e : {0, 2})
        if (std::fabs(vx * (m[e + 1] - s[1]) - vy * (m[e] - s[0])) / L > 0.5) return false;
    const double t0 = (vx * (m[0] - s[0]) + vy * (m[1] - s[1])) / L, t1 = (vx * (m[2] - s[0]) + vy * (m[3] - s[1])) / L;
    return std::max(t0, t1) >= 0.0 && std::min(t0, t1) <= L;
}

bool meet(const Box& a, const Box& b) { return a[0] < b[2] && b[0] < a[2] && a[1] < b[3] && b[1] < a[3]; }

bool inside_polygon(double x, double y, const std::vector<double>& p) {
    bool in = false;
    for (std::size_t i = 0, j = p.size() - 2; i + 1 < p.size(); j = i, i += 2) {
        if ((p[i + 1] > y) != (p[j + 1] > y) && x < (p[j] - p[i]) * (y - p[i + 1]) / (p[j + 1] - p[i + 1]) + p[i]) in = !in;
    }
    return in;
}

// Whether a filled outline covers part of the box: an edge through it, a
// corner of the outline in it, or the box's middle inside the outline.
bool over_fill(const Box& b, const std::vector<double>& p) {
    for (std::size_t k = 0; k + 1 < p.size(); k += 2) {
        const std::size_t j = (k + 2) % p.size();
        if (draw::box_gap(b, {p[k], p[k + 1], p[j], p[j + 1]}) == 0.0) return true;
    }
    return inside_polygon((b[0] + b[2]) / 2, (b[1] + b[3]) / 2, p);
}

std::string show(const Label& l) {
    std::ostringstream o;
    o << '"' << l.text << "\" at " << l.box[0] << ", " << l.box[1];
    return o.str();
}

// The faults of one drawing as drawn, one a line; `limit` at most.
std::string faults(const Drawn& d, const draw::DrawingStore& dg, const draw::ViewState& v, std::size_t expected_labels,
                   double W, double H, int limit = 12) {
    std::ostringstream out;
    int n = 0;
    auto fault = [&](const std::string& s) {
        if (n++ < limit) out << "  " << s << "\n";
    };
    if (d.load_labels.size() + d.counted != expected_labels)
        fault(core::num::integer(std::int64_t(d.load_labels.size())) + " labels drawn and " +
              core::num::integer(std::int64_t(d.counted)) + " counted left out, of " +
              core::num::integer(std::int64_t(expected_labels)));
    std::vector<Box> texts;
    for (const auto* group : {&d.load_labels, &d.joint_names, &d.other_texts})
        for (const Label& l : *group) texts.push_back(l.box);
    for (std::size_t i = 0; i < d.load_labels.size(); ++i) {
        const Label& l = d.load_labels[i];
        // What a person sees: the labels on the canvas.
        if (l.box[2] < 0 || l.box[0] > W || l.box[3] < 0 || l.box[1] > H) continue;
        // Whose it reads as: its own load's marks within reach, every other
        // load's clearly farther, but for a mark drawn over one of its own
        // (two loads at one place), which a label beside it names alike.
        double own = std::numeric_limits<double>::infinity(), other = own;
        std::int64_t nearest_other = 0;
        const auto it = d.load_marks.find(l.owner);
        const std::vector<Segment> none;
        const std::vector<Segment>& own_marks = it != d.load_marks.end() ? it->second : none;
        for (const Segment& s : own_marks) own = std::min(own, gap_within(l.box, s, own));
        const double clear = own + draw::label_clearance(own);
        for (const auto& [load, segs] : d.load_marks)
            for (const Segment& s : segs) {
                if (load == l.owner) continue;
                const double g = gap_within(l.box, s, clear);
                const bool over_own = std::any_of(own_marks.begin(), own_marks.end(),
                                                  [&](const Segment& o) { return along(s, o); });
                if (g < other && (g < own - 0.5 || (g < clear - 0.5 && !over_own))) other = g, nearest_other = load;
            }
        if (own > draw::LABEL_REACH) fault(show(l) + " lies " + core::num::fixed(own, 1) + " px from its load's marks");
        else if (nearest_other != 0)
            fault(show(l) + " lies as near load " + core::num::integer(nearest_other) + " (" + core::num::fixed(other, 1) +
                  " px) as its own (" + core::num::fixed(own, 1) + " px)");
        // Over nothing else.
        for (const Box& t : texts)
            if (&t != &texts[i] && meet(l.box, t)) {
                fault(show(l) + " meets another label");
                break;
            }
        for (const Segment& s : d.lines)
            if (gap_within(l.box, s, 0.0) == 0.0) {
                fault(show(l) + " has a line through it (" + core::num::fixed(s[0], 0) + ", " + core::num::fixed(s[1], 0) +
                      " to " + core::num::fixed(s[2], 0) + ", " + core::num::fixed(s[3], 0) + ")");
                break;
            }
        for (const auto& [s, z] : d.dimension_lines)
            if (z > l.z && gap_within(l.box, s, 0.0) == 0.0) {
                fault(show(l) + " has a dimension line over it");
                break;
            }
        for (const auto& f : d.fills)
            if (over_fill(l.box, f)) {
                fault(show(l) + " lies over a fill");
                break;
            }
    }
    // Joint letters: each by its own joint, over no other label.
    std::vector<Segment> members;
    for (const auto& m : dg.members) {
        const auto a = draw::to_canvas(v, m.x0, m.y0), b = draw::to_canvas(v, m.x1, m.y1);
        members.push_back({double(a[0]), double(a[1]), double(b[0]), double(b[1])});
    }
    std::map<draw::Id, std::array<double, 2>> at;
    for (const auto& node : dg.nodes) {
        const auto p = draw::to_canvas(v, node.x, node.y);
        at[node.id] = {double(p[0]), double(p[1])};
    }
    std::vector<Segment> load_lines;
    for (const auto& [load, segs] : d.load_marks) load_lines.insert(load_lines.end(), segs.begin(), segs.end());
    for (std::size_t i = 0; i < d.joint_names.size(); ++i) {
        const Label& l = d.joint_names[i];
        const double cx = (l.box[0] + l.box[2]) / 2, cy = (l.box[1] + l.box[3]) / 2;
        const auto& own = at.at(l.owner);
        const double mine = std::hypot(cx - own[0], cy - own[1]);
        for (const auto& [id, p] : at)
            if (id != l.owner && std::hypot(cx - p[0], cy - p[1]) < mine - 0.5) {
                fault("joint letter " + show(l) + " lies nearer another joint");
                break;
            }
        for (std::size_t j = 0; j < i; ++j)
            if (meet(l.box, d.joint_names[j].box)) fault("joint letter " + show(l) + " meets another");
        // No load's mark runs through it where another corner of its joint
        // is free of marks, glyphs and letters.
        const auto crossed = [&](const Box& b, const std::vector<Segment>& in) {
            return std::any_of(in.begin(), in.end(), [&](const Segment& s) {
                return std::max(s[0], s[2]) >= b[0] && std::min(s[0], s[2]) <= b[2] && std::max(s[1], s[3]) >= b[1] &&
                       std::min(s[1], s[3]) <= b[3] && draw::box_gap(b, s) == 0.0;
            });
        };
        if (crossed(l.box, load_lines)) {
            const auto& p = at.at(l.owner);
            const double w = l.box[2] - l.box[0], h = l.box[3] - l.box[1];
            for (const double dx : {10.0, -10.0})
                for (const double dy : {-10.0, 10.0}) {
                    const Box corner{p[0] + dx - w / 2, p[1] + dy - h / 2, p[0] + dx + w / 2, p[1] + dy + h / 2};
                    const bool taken =
                        std::any_of(d.joint_names.begin(), d.joint_names.end(),
                                    [&](const Label& o) { return &o != &l && meet(corner, o.box); }) ||
                        std::any_of(d.fills.begin(), d.fills.end(), [&](const auto& f) { return over_fill(corner, f); }) ||
                        std::any_of(dg.supports.begin(), dg.supports.end(), [&](const draw::SupportRow& sup) {
                            const auto j = at.find(sup.node);
                            return j != at.end() &&
                                   meet(corner, draw::support_glyph_extent(v.zoom, j->second[0], j->second[1], sup.type,
                                                                           sup.angle, false));
           });
                    if (!taken && !crossed(corner, members) && !crossed(corner, load_lines) && !crossed(corner, d.lines)) {
                        fault("joint letter " + show(l) + " has a load's mark through it, though a corner of its joint is free");
                        goto next_load_letter;
                    }
                }
        }
    next_load_letter:
        // No member runs through it where a corner of its joint is free
        // of them.
        if (std::any_of(members.begin(), members.end(), [&](const Segment& s) { return draw::box_gap(l.box, s) == 0.0; })) {
            const auto& p = at.at(l.owner);
            const double w = l.box[2] - l.box[0], h = l.box[3] - l.box[1];
            for (const double dx : {10.0, -10.0})
                for (const double dy : {-10.0, 10.0}) {
                    const Box corner{p[0] + dx - w / 2, p[1] + dy - h / 2, p[0] + dx + w / 2, p[1] + dy + h / 2};
                    if (std::none_of(members.begin(), members.end(),
                                     [&](const Segment& s) { return draw::box_gap(corner, s) == 0.0; })) {
                        fault("joint letter " + show(l) + " has a member through it, though a corner of its joint is free");
                        goto next_letter;
                    }
                }
        }
    next_letter:;
    }
    if (n > limit) out << "  ... " << n - limit << " more\n";
    return out.str();
}

// Where a point load's arrow and another load's are drawn one over the
// other, so that a reader sees one arrow where two loads act: their heads
// within 3 px, pointing the same way within 5 degrees.  (An arrow the
// loads of two members share at their joint is one load's as much as the
// other's.)  One a line.
std::string coinciding_arrows(const Drawn& d, const std::vector<LoadPtr>& loads) {
    std::set<std::int64_t> points;
    for (const auto& l : loads)
        if (l->type == std::optional<std::string>("point")) points.insert(l->id);
    const auto of_a_point = [&](const Arrow& a) {
        return std::any_of(a.loads.begin(), a.loads.end(), [&](std::int64_t id) { return points.count(id) > 0; });
    };
    const double parallel = std::cos(5.0 * std::numbers::pi / 180.0);
    std::ostringstream out;
    for (std::size_t i = 0; i < d.arrows.size(); ++i) {
        const Arrow& a = d.arrows[i];
        if (!of_a_point(a)) continue;
        for (std::size_t j = 0; j < d.arrows.size(); ++j) {
            const Arrow& b = d.arrows[j];
            if (j == i || (of_a_point(b) && j < i)) continue;
            if (std::hypot(a.x - b.x, a.y - b.y) > 3.0 || a.ux * b.ux + a.uy * b.uy < parallel) continue;
            if (std::any_of(a.loads.begin(), a.loads.end(), [&](std::int64_t id) {
                    return std::find(b.loads.begin(), b.loads.end(), id) != b.loads.end();
                }))
                continue;
            out << "  load " << a.loads.front() << "'s arrow lies over load " << b.loads.front() << "'s, their heads at ("
                << core::num::fixed(a.x, 0) << ", " << core::num::fixed(a.y, 0) << ")\n";
        }
    }
    return out.str();
}

// How many labels the loads would have: a trapezoid two, any other one.
std::size_t label_count(const std::vector<LoadPtr>& loads) {
    std::size_t n = 0;
    for (const auto& l : loads) n += l->type == std::optional<std::string>("trapezoid") ? 2 : 1;
    return n;
}

struct Outcome {
    std::string faults;
    std::size_t drawn = 0, counted = 0;
};

Outcome draw_and_check(Drawing& d, const draw::ViewState& view, std::array<int, 2> size = {1400, 900},
                       Drawn* seen = nullptr) {
    IndexedCanvas canvas;
    canvas.canvas_size = size;
    draw::RenderContext rc{*d.dg, view, canvas, "SI", draw::make_letter_labels(*d.dg), {}};
    draw::render(rc);
    // Which joint each letter names: the letter stands 10 px across and
    // 10 px up or down from its joint, the first such joint in store order.
    std::map<long long, draw::Id> joint_of_name;
    const auto letters = draw::make_letter_labels(*d.dg);
    for (const long long id : canvas.find_withtag("joint_name")) {
        const auto* item = canvas.by_id(id);
        const auto& c = item->coords;
        for (const auto& n : d.dg->nodes) {
            const auto p = draw::to_canvas(view, n.x, n.y);
            const bool named = letters && letters->node.count(n.id) && letters->node.at(n.id) == item->options.text;
            if (named && std::fabs(std::fabs(double(p[0]) - c[0]) - 10) < 0.5 && std::fabs(std::fabs(double(p[1]) - c[1]) - 10) < 0.5) {
                joint_of_name[id] = n.id;
                break;
            }
        }
    }
    draw::LoadSetState sets;
    draw::LoadOverlayContext ctx{*d.dg, view, sets, canvas, d.loads};
    draw::draw_load_overlays(ctx);
    const Drawn drawn = read(canvas, joint_of_name);
    if (seen) *seen = drawn;
    const auto [W, H] = canvas.canvas_size;
    return {faults(drawn, *d.dg, view, label_count(d.loads), W, H) + coinciding_arrows(drawn, d.loads),
            drawn.load_labels.size(), drawn.counted};
}

// The generated corpus at four seeds: every family, fitted and zoomed.
TEST(CanvasLabelCorpus, EveryLabelReadsAsItsOwnAndLiesOverNoOtherMark) {
    int structures = 0;
    for (const std::uint64_t seed : {11u, 29u, 47u, 83u}) {
        Rng r(seed);
        for (int k = 0; k < 4; ++k) {
            std::vector<Drawing> family;
            family.push_back(beam(r, seed * 10 + k));
            family.push_back(frame(r, seed * 10 + k));
            family.push_back(truss(r, seed * 10 + k));
            family.push_back(cable(r, seed * 10 + k));
            for (Drawing& d : family) {
                for (const double factor : {1.0, 2.5}) {
                    const Outcome o = draw_and_check(d, fitted(*d.dg, 1400, 900, factor));
                    EXPECT_EQ(o.faults, "") << d.name << " at " << factor << "x the fitted zoom";
                }
                ++structures;
            }
        }
    }
    EXPECT_EQ(structures, 64);
}

// The largest predefined frames with every member loaded, fitted to the
// canvas and zoomed in: every label drawn reads as its own load's, within
// reach, and lies over no other mark; the rest are counted.
TEST(CanvasLabelCorpus, LargeLoadedFramesKeepEveryLabelByItsOwnLoad) {
    const struct {
        int bays, storeys;
        const char* kind;
    } cases[] = {{30, 25, "udl"}, {15, 12, "udl"}, {15, 12, "mixed"}, {22, 9, "mixed"}, {30, 30, "udl"},
                 {4, 3, "udl"},   {6, 4, "udl"}};
    for (const auto& c : cases) {
        Drawing d = storey_frame(c.bays, c.storeys, c.kind, 7 + std::uint64_t(c.bays));
        for (const double factor : {1.0, 3.0, 8.0}) {
            const Outcome o = draw_and_check(d, fitted(*d.dg, 1400, 900, factor));
            EXPECT_EQ(o.faults, "") << d.name << " at " << factor << "x the fitted zoom";
            // Fitted, the widest frames' bays and storeys are narrower than
            // a label: most labels there would stand as near a neighbour's
            // load as their own and are left out, but not all.
            EXPECT_GT(o.drawn, factor == 1.0 ? 0u : 10u) << d.name << " at " << factor << "x";
        }
    }
}

// The first of the items drawn (labels, lines, fills, backings) a box of
// the canvas meets, in words; empty where it meets nothing.
std::string what_meets(const Box& b, const Drawn& d) {
    for (const auto* group : {&d.load_labels, &d.joint_names, &d.other_texts})
        for (const Label& l : *group)
            if (meet(b, l.box)) return "label " + show(l);
    for (const auto& [load, segs] : d.load_marks)
        for (const Segment& s : segs)
            if (gap_within(b, s, 0.0) == 0.0) return "a mark of load " + core::num::integer(load);
    for (const Segment& s : d.lines)
        if (gap_within(b, s, 0.0) == 0.0)
            return "a line (" + core::num::fixed(s[0], 0) + ", " + core::num::fixed(s[1], 0) + " to " +
                   core::num::fixed(s[2], 0) + ", " + core::num::fixed(s[3], 0) + ")";
    for (const auto& [s, z] : d.dimension_lines)
        if (gap_within(b, s, 0.0) == 0.0) return "a dimension line";
    for (const auto& f : d.fills)
        if (over_fill(b, f)) return "a fill";
    for (const Box& k : d.backings)
        if (meet(b, k)) return "a label's backing or the note";
    return "";
}

// Whether the banner's box, grown by the room kept round it, is free
// somewhere along its own row at the canvas's top or the same row at the
// bottom (every 2 px from the edges).
bool room_along_edges(const Box& banner, const Drawn& d, double W, double H) {
    const double pad = draw::MODE_BANNER_PAD, w = banner[2] - banner[0] + 2 * pad, h = banner[3] - banner[1] + 2 * pad;
    const double top = std::min(banner[1] - pad, H - banner[3] - pad);
    for (const double y : {top, H - top - h})
        for (double x = draw::MODE_BANNER_EDGE; x + w <= W - draw::MODE_BANNER_EDGE; x += 2.0)
            if (what_meets({x, y, x + w, y + h}, d).empty()) return true;
    return false;
}

// With a tool armed, the banner that names it stands over no joint letter,
// load label, member, support, load mark or fill: at the view the program
// fits (the canvas of a laptop and of a large screen), where the top-left
// joint and the loads of the top storey come nearest the canvas's top-left
// corner; and zoomed in, wherever the canvas's edges have room for it.
TEST(CanvasLabelCorpus, ModeBannerLiesOverNothingDrawn) {
    std::vector<Drawing> corpus;
    for (const std::uint64_t seed : {11u, 29u, 47u, 83u}) {
        Rng r(seed);
        for (int k = 0; k < 3; ++k) {
            corpus.push_back(beam(r, seed * 10 + k));
            corpus.push_back(frame(r, seed * 10 + k));
            corpus.push_back(truss(r, seed * 10 + k));
            corpus.push_back(cable(r, seed * 10 + k));
        }
    }
    corpus.push_back(storey_frame(30, 25, "udl", 37));
    corpus.push_back(storey_frame(3, 2, "mixed", 5));
    corpus.push_back(storey_frame(1, 1, "udl", 1));
    const struct {
        double W, H;
    } canvases[] = {{1400, 900}, {980, 560}};
    for (Drawing& d : corpus)
        for (const auto& c : canvases)
            for (const char* text : {"PLACE TRAPEZOIDAL LOAD", "PLACE POINT LOAD"})
                for (const double factor : {1.0, 2.5}) {
                    draw::ViewState view;
                    draw::fit_view_to(*d.dg, c.W, c.H, view);
                    view.dimensions_visible = true;
                    const double mx = c.W / 2, my = c.H / 2, wx = (mx + view.origin[0]) / view.zoom,
                                 wy = (my + view.origin[1]) / view.zoom;
                    view.zoom *= factor;
                    view.origin = {wx * view.zoom - mx, wy * view.zoom - my};
                    IndexedCanvas canvas;
                    canvas.canvas_size = {int(c.W), int(c.H)};
                    draw::RenderContext rc{*d.dg, view, canvas, "SI", draw::make_letter_labels(*d.dg), {}};
                    draw::render(rc);
                    draw::LoadSetState sets;
                    draw::LoadOverlayContext ctx{*d.dg, view, sets, canvas, d.loads};
                    draw::draw_load_overlays(ctx);
                    draw::draw_mode_banner(canvas, text, "#16a34a");
                    const Drawn drawn = read(canvas, {});
                    ASSERT_TRUE(drawn.banner.has_value()) << d.name;
                    const Box b = *drawn.banner;
                    const std::string where = d.name + ", " + core::num::integer(std::int64_t(c.W)) + " x " +
                                              core::num::integer(std::int64_t(c.H)) + " canvas, " +
                                              core::num::fixed(factor, 1) + "x the fitted zoom, \"" + text + "\"";
                    EXPECT_TRUE(b[0] >= 0 && b[1] >= 0 && b[2] <= c.W && b[3] <= c.H) << where << ": banner off the canvas";
                    const std::string met = what_meets(b, drawn);
                    if (factor == 1.0) {
                        EXPECT_EQ(met, "") << where;
                    } else if (!met.empty()) {
                        EXPECT_FALSE(room_along_edges(b, drawn, c.W, c.H)) << where << ": meets " << met;
                    }
                }
}

// The corpus the canvas's own marks are checked on: the generated families
// at four seeds and the predefined storey frames, small to the largest.
std::vector<Drawing> edge_corpus() {
    std::vector<Drawing> corpus;
    for (const std::uint64_t seed : {11u, 29u, 47u, 83u}) {
        Rng r(seed);
        for (int k = 0; k < 3; ++k) {
            corpus.push_back(beam(r, seed * 10 + k));
            corpus.push_back(frame(r, seed * 10 + k));
            corpus.push_back(truss(r, seed * 10 + k));
            corpus.push_back(cable(r, seed * 10 + k));
        }
    }
    corpus.push_back(storey_frame(30, 25, "udl", 37));
    corpus.push_back(storey_frame(3, 2, "mixed", 5));
    corpus.push_back(storey_frame(1, 1, "udl", 1));
    // A predefined bridge truss, unloaded: rubber bands across its panels
    // cross members on either side wherever they run.
    Drawing pratt;
    pratt.name = "6-panel Pratt truss";
    EXPECT_TRUE(draw::insert_predefined_truss_at(draw::TemplateHost::plain(pratt.dg), "Pratt", 6.0, -1.5, 6, 12.0, 3.0));
    corpus.push_back(std::move(pratt));
    return corpus;
}

// The view the program fits to a W x H canvas, zoomed `factor` times about
// the canvas's middle as the mouse wheel there does.
draw::ViewState program_view(const draw::DrawingStore& dg, double W, double H, double factor) {
    draw::ViewState view;
    draw::fit_view_to(dg, W, H, view);
    view.dimensions_visible = true;
    const double mx = W / 2, my = H / 2, wx = (mx + view.origin[0]) / view.zoom, wy = (my + view.origin[1]) / view.zoom;
    view.zoom *= factor;
    view.origin = {wx * view.zoom - mx, wy * view.zoom - my};
    return view;
}

// The drawing with its letters, supports, dimensions and loads on a
// W x H canvas.
void draw_structure(Drawing& d, const draw::ViewState& view, IndexedCanvas& canvas, double W, double H) {
    canvas.canvas_size = {int(W), int(H)};
    draw::RenderContext rc{*d.dg, view, canvas, "SI", draw::make_letter_labels(*d.dg), {}};
    draw::render(rc);
    draw::LoadSetState sets;
    draw::LoadOverlayContext ctx{*d.dg, view, sets, canvas, d.loads};
    draw::draw_load_overlays(ctx);
}

std::string place_name(const Drawing& d, double W, double H, double factor) {
    return d.name + ", " + core::num::integer(std::int64_t(W)) + " x " + core::num::integer(std::int64_t(H)) +
           " canvas, " + core::num::fixed(factor, 1) + "x the fitted zoom";
}

// The axis mark stands over no joint letter, load label, member, support,
// load mark, dimension or fill: at the view the program fits and zoomed out
// (where the drawing leaves the canvas's corners free), and zoomed in
// wherever the canvas's top or bottom edge has room for it.  The banner
// drawn after it keeps off it at the fitted view.
TEST(CanvasLabelCorpus, AxisMarkLiesOverNothingDrawn) {
    std::vector<Drawing> corpus = edge_corpus();
    const struct {
        double W, H;
    } canvases[] = {{1400, 900}, {980, 560}};
    for (Drawing& d : corpus)
        for (const auto& c : canvases)
            for (const double factor : {0.4, 1.0, 2.5, 6.0}) {
                const draw::ViewState view = program_view(*d.dg, c.W, c.H, factor);
                IndexedCanvas canvas;
                draw_structure(d, view, canvas, c.W, c.H);
                const Drawn before = read(canvas, {});
                const auto mark = draw::draw_axis_mark(canvas, "#e5e7eb");
                const std::string where = place_name(d, c.W, c.H, factor);
                ASSERT_TRUE(mark.has_value()) << where;
                const Box b = *mark;
                EXPECT_TRUE(b[0] >= 0 && b[1] >= 0 && b[2] <= c.W && b[3] <= c.H) << where << ": axis mark off the canvas";
                const std::string met = what_meets(b, before);
                if (factor <= 1.0) {
                    EXPECT_EQ(met, "") << where;
                } else if (!met.empty()) {
                    EXPECT_FALSE(room_along_edges(b, before, c.W, c.H)) << where << ": axis mark meets " << met;
                }
                if (factor == 1.0) {
                    draw::draw_mode_banner(canvas, "PLACE TRAPEZOIDAL LOAD", "#16a34a");
                    const Drawn with_mark = read(canvas, {});
                    ASSERT_TRUE(with_mark.banner.has_value()) << where;
                    EXPECT_EQ(what_meets(*with_mark.banner, with_mark), "") << where << ": the banner";
                }
            }
}

// What of a drawing lies in a part of the canvas, for searches that look
// at one place many times.
Drawn within(const Drawn& d, const Box& r) {
    const auto seg_in = [&](const Segment& s) {
        return std::max(s[0], s[2]) >= r[0] && std::min(s[0], s[2]) <= r[2] && std::max(s[1], s[3]) >= r[1] &&
               std::min(s[1], s[3]) <= r[3];
    };
    Drawn out;
    for (const auto* group : {&d.load_labels, &d.joint_names, &d.other_texts})
        for (const Label& l : *group)
            if (meet(l.box, r)) out.other_texts.push_back(l);
    for (const auto& [load, segs] : d.load_marks)
        for (const Segment& s : segs)
            if (seg_in(s)) out.load_marks[load].push_back(s);
    for (const Segment& s : d.lines)
        if (seg_in(s)) out.lines.push_back(s);
    for (const auto& [s, z] : d.dimension_lines)
        if (seg_in(s)) out.dimension_lines.push_back({s, z});
    for (const auto& f : d.fills) {
        Box fb{f[0], f[1], f[0], f[1]};
        for (std::size_t k = 0; k + 1 < f.size(); k += 2)
            fb = {std::min(fb[0], f[k]), std::min(fb[1], f[k + 1]), std::max(fb[2], f[k]), std::max(fb[3], f[k + 1])};
        if (fb[0] <= r[2] && r[0] <= fb[2] && fb[1] <= r[3] && r[1] <= fb[3]) out.fills.push_back(f);
    }
    for (const Box& k : d.backings)
        if (meet(k, r)) out.backings.push_back(k);
    return out;
}

// The gap from a box to the nearest of `lines`, infinity where none is
// within `limit`.
double nearest_length_line(const Box& b, const std::vector<Segment>& lines, double limit) {
    double g = std::numeric_limits<double>::infinity();
    for (const Segment& s : lines) g = std::min(g, gap_within(b, s, std::min(g, limit)));
    return g;
}

// Whether a w x h box has a clear place beside the segment: its middle by
// the segment's middle draw::LENGTH_PREVIEW_SPAN, off it and within
// draw::LABEL_REACH of it, on the canvas, with 3 px round it free of
// everything drawn (looked for every 3 px along the segment and away from
// it); given `length_lines`, one where each of them stands 3 px farther
// off than the segment.
bool room_beside(const Segment& band, double w, double h, const Drawn& d, double W, double H,
                 const std::vector<Segment>* length_lines = nullptr) {
    const double reach = draw::LABEL_REACH;
    const Drawn near = within(d, {std::min(band[0], band[2]) - reach - w, std::min(band[1], band[3]) - reach - h,
                                  std::max(band[0], band[2]) + reach + w, std::max(band[1], band[3]) + reach + h});
    const double L = std::hypot(band[2] - band[0], band[3] - band[1]);
    const double nx = -(band[3] - band[1]) / std::max(L, 1.0), ny = (band[2] - band[0]) / std::max(L, 1.0);
    const double end = (1.0 + draw::LENGTH_PREVIEW_SPAN) / 2 * L;
    for (double s = (1.0 - draw::LENGTH_PREVIEW_SPAN) / 2 * L; s <= end; s += 3.0)
        for (double off = 0.0; off <= reach + (w + h) / 2; off += 3.0)
            for (const double side : {1.0, -1.0}) {
                const double cx = band[0] + (band[2] - band[0]) * s / std::max(L, 1.0) + side * nx * off;
                const double cy = band[1] + (band[3] - band[1]) * s / std::max(L, 1.0) + side * ny * off;
                const Box b{cx - w / 2, cy - h / 2, cx + w / 2, cy + h / 2};
                if (b[0] < 0 || b[1] < 0 || b[2] > W || b[3] > H) continue;
                const double gap = draw::box_gap(b, band);
                const Box clear{b[0] - 3, b[1] - 3, b[2] + 3, b[3] + 3};
                if (gap > 3.0 && gap <= reach && what_meets(clear, near).empty() &&
                    (!length_lines || nearest_length_line(b, *length_lines, gap + 3.0) >= gap + 3.0))
                    return true;
            }
    return false;
}

// The texts of a drawing alone: its labels, joint letters and the others.
Drawn texts_of(const Drawn& d) {
    Drawn out;
    out.load_labels = d.load_labels;
    out.joint_names = d.joint_names;
    out.other_texts = d.other_texts;
    return out;
}

// While a member is drawn, its length stands beside the dashed line from
// the joint it starts at to the joint under the pointer: by the line's
// middle, within reach of it and off it, on the canvas; over no joint
// letter, load label, dimension, member, support, load mark or fill
// wherever such a place beside the line is free; and with no member or
// dimension line nearer it (which the length would be read as) wherever
// such a place is free.  Over no other text at all: only where every place
// within reach meets one does it stand farther off.  The lines run between
// joints picked from each drawing, across it as well as between
// neighbours, on a large canvas and on one the size of a laptop's drafting
// area.
TEST(CanvasLabelCorpus, LengthWhileDrawingStandsBesideItsLineOverNothingElse) {
    std::vector<Drawing> corpus = edge_corpus();
    int checked = 0;
    for (Drawing& d : corpus)
        for (const auto& [W, H, factor] : {std::array<double, 3>{1400, 900, 1.0}, {1400, 900, 2.5}, {745, 600, 1.0}}) {
            const draw::ViewState view = program_view(*d.dg, W, H, factor);
            IndexedCanvas canvas;
            draw_structure(d, view, canvas, W, H);
            const Drawn drawn = read(canvas, {});
            const Drawn texts = texts_of(drawn);
            // The lines a length would be read as: the members' (their
            // middle lines) and the dimension lines.
            std::vector<Segment> length_lines;
            for (const auto& m : d.dg->members) {
                const auto a = draw::to_canvas(view, m.x0, m.y0), b = draw::to_canvas(view, m.x1, m.y1);
                length_lines.push_back({double(a[0]), double(a[1]), double(b[0]), double(b[1])});
            }
            for (const auto* it : canvas.with_tag("dimension"))
                if (it->kind == ItemKind::Line)
                    for (const Segment& s : segments_of(*it)) length_lines.push_back(s);
            Rng r(d.dg->nodes.size() * 31 + std::uint64_t(factor * 10));
            const int n = int(d.dg->nodes.size());
            for (int k = 0; k < 8; ++k) {
                // From the first joint, then between any two.
                const auto& p = d.dg->nodes[k < 3 ? 0 : std::size_t(r.integer(0, n - 1))];
                const auto& q = d.dg->nodes[std::size_t(r.integer(0, n - 1))];
                if (p.id == q.id) continue;
                const auto a = draw::to_canvas(view, p.x, p.y), b = draw::to_canvas(view, q.x, q.y);
                const std::array<double, 2> pa{double(a[0]), double(a[1])}, pb{double(b[0]), double(b[1])};
                if (std::min({pa[0], pb[0], pa[1], pb[1]}) < 0 || std::max(pa[0], pb[0]) > W || std::max(pa[1], pb[1]) > H)
                    continue;
                const Segment band{pa[0], pa[1], pb[0], pb[1]};
                const std::string text = draw::format_length("SI", std::hypot(q.x - p.x, q.y - p.y));
                canvas.remove("preview");
                canvas.remove("hover");
                draw::ItemOptions line;
                line.tags = {"preview"};
                line.fill = "#7dd3fc";
                line.dash = {4, 3};
                canvas.create(ItemKind::Line, {band[0], band[1], band[2], band[3]}, line);
                const auto label = draw::draw_length_preview(canvas, pa, pb, text, "#e5e7eb");
                const std::string where = place_name(d, W, H, factor) + ", \"" + text + "\" from (" +
                                          core::num::fixed(pa[0], 0) + ", " + core::num::fixed(pa[1], 0) + ") to (" +
                                          core::num::fixed(pb[0], 0) + ", " + core::num::fixed(pb[1], 0) + ")";
                ASSERT_TRUE(label.has_value()) << where;
                const Box& l = *label;
                EXPECT_TRUE(l[0] >= 0 && l[1] >= 0 && l[2] <= W && l[3] <= H) << where << ": off the canvas";
                const double gap = draw::box_gap(l, band);
                EXPECT_GT(gap, 0.0) << where << ": its own line runs through it";
                EXPECT_EQ(what_meets(l, texts), "") << where << ": over another text";
                if (gap > draw::LABEL_REACH) {
                    EXPECT_FALSE(room_beside(band, l[2] - l[0], l[3] - l[1], texts, W, H))
                        << where << ": too far from its line (" << gap << " px)";
                }
                // Beside the line's middle, not by the joint at either end.
                const double L = std::hypot(band[2] - band[0], band[3] - band[1]);
                const double along = ((l[0] + l[2]) / 2 - band[0]) * (band[2] - band[0]) / L +
                                     ((l[1] + l[3]) / 2 - band[1]) * (band[3] - band[1]) / L;
                EXPECT_LE(std::fabs(along / L - 0.5), draw::LENGTH_PREVIEW_SPAN / 2 + 1.0 / L)
                    << where << ": by an end of its line";
                const std::string met = what_meets(l, drawn);
                if (!met.empty()) {
                    EXPECT_FALSE(room_beside(band, l[2] - l[0], l[3] - l[1], drawn, W, H)) << where << ": meets " << met;
                } else if (nearest_length_line(l, length_lines, gap) < gap - 3.0) {
                    // Read as the new member's: no member or dimension nearer.
                    EXPECT_FALSE(room_beside(band, l[2] - l[0], l[3] - l[1], drawn, W, H, &length_lines))
                        << where << ": a member or dimension line runs nearer it than its own";
                }
                ++checked;
            }
        }
    EXPECT_GT(checked, 100);
}

}  // namespace
// A one-span beam with a horizontal load at its pinned end, the span's
// distributed load's first arrow standing at that joint: the only places
// by the load's arrow beside the pin's glyph, the joint's letter and the
// other load's arrows lie a little farther round it, within reach, and the
// label takes one rather than being left out of an almost empty canvas.
TEST(CanvasLabelCorpus, AJointLoadCrowdedAtItsSupportFindsAPlaceWithinReach) {
    for (const std::uint64_t seed : {160u, 250u}) {
        Rng r(seed);
        Drawing d = beam(r, seed);
        ASSERT_EQ(d.dg->members.size(), 1u) << d.name;
        const Outcome o = draw_and_check(d, fitted(*d.dg, 1400, 900, 1.0));
        EXPECT_EQ(o.faults, "") << d.name;
        EXPECT_EQ(o.counted, 0u) << d.name;
        EXPECT_EQ(o.drawn, label_count(d.loads)) << d.name;
    }
}

namespace {

// How a label at `b` reads as its load's: the gap to its own load's
// nearest mark and to the nearest mark of any other load, a mark the two
// share (the arrow at the joint between two loaded members) counted as
// the other's too, as a reader sees it.
struct Reading {
    double own = std::numeric_limits<double>::infinity(), other = own;
};
Reading reading(const Box& b, std::int64_t owner, const Drawn& d) {
    Reading r;
    for (const auto& [load, segs] : d.load_marks)
        for (const Segment& s : segs) {
            double& gap = load == owner ? r.own : r.other;
            gap = std::min(gap, draw::box_gap(b, s));
        }
    return r;
}
// Whether a person tells at once whose the label is: every other load's
// mark at least twice as far as its own, and 8 px farther.
bool clearly_own(const Reading& r) { return r.other >= r.own + draw::label_clear_preference(r.own); }

// Whether a label of `l`'s size could stand at `b` on the W x H canvas:
// inside it with its backing, over no other text, line or fill, within
// reach of its own load's marks and reading as its own by the clearance.
bool free_for(const Box& b, const Label& l, const Drawn& d, double W, double H) {
    const Box backed{b[0] - 2, b[1] - 1, b[2] + 2, b[3] + 1};
    if (backed[0] < 0 || backed[1] < 0 || backed[2] > W || backed[3] > H) return false;
    for (const auto* group : {&d.load_labels, &d.joint_names, &d.other_texts})
        for (const Label& t : *group)
            if (&t != &l && meet({backed[0] - 2, backed[1], backed[2] + 2, backed[3]}, t.box)) return false;
    for (const Segment& s : d.lines)
        if (gap_within(backed, s, 0.0) == 0.0) return false;
    for (const auto& [s, z] : d.dimension_lines)
        if (gap_within(backed, s, 0.0) == 0.0) return false;
    for (const auto& f : d.fills)
        if (over_fill(backed, f)) return false;
    const Reading r = reading(b, l.owner, d);
    return r.own <= draw::LABEL_REACH && r.other >= r.own + draw::label_clearance(r.own);
}

// Where a point load's label stands off its arrow's side: its middle not
// beyond the line across the arrow where the load acts (at its head, or
// at its tail for one that hangs from its joint), toward the arrow's free
// end.  One a line.
// With `canvas` (W, H), a load whose point lies too near the canvas's
// edge on its arrow's side for a label between them is passed over.
std::string point_labels_off_their_side(const Drawn& d, const std::vector<LoadPtr>& loads,
                                        const draw::DrawingStore& dg, const draw::ViewState& v,
                                        std::optional<std::array<double, 2>> canvas = std::nullopt) {
    std::ostringstream out;
    for (const Label& l : d.load_labels) {
        const auto load = std::find_if(loads.begin(), loads.end(), [&](const LoadPtr& p) { return p->id == l.owner; });
        if (load == loads.end() || (*load)->type != std::optional<std::string>("point")) continue;
        // Where it acts: its joint, or its place along its member.
        std::optional<std::array<double, 2>> at;
        for (const auto& n : dg.nodes)
            if ((*load)->node_id == n.id) at = std::array<double, 2>{n.x, n.y};
        for (const auto& m : dg.members)
            if ((*load)->scope == std::optional<std::string>("member") && (*load)->member_id == m.id) {
                const double L = std::hypot(m.x1 - m.x0, m.y1 - m.y0), t = L > 0 ? (*load)->x.value_or(0.0) / L : 0.0;
                at = std::array<double, 2>{m.x0 + (m.x1 - m.x0) * t, m.y0 + (m.y1 - m.y0) * t};
            }
        const auto arrow = std::find_if(d.arrows.begin(), d.arrows.end(), [&](const Arrow& a) {
            return std::find(a.loads.begin(), a.loads.end(), l.owner) != a.loads.end();
        });
        if (!at || arrow == d.arrows.end()) continue;
        const auto p = draw::to_canvas(v, (*at)[0], (*at)[1]);
        const double px = double(p[0]), py = double(p[1]);
        const bool hangs = std::hypot(arrow->tail_x - px, arrow->tail_y - py) < std::hypot(arrow->x - px, arrow->y - py);
        const double ex = hangs ? arrow->tail_x : arrow->x, ey = hangs ? arrow->tail_y : arrow->y;
        const double ox = hangs ? arrow->ux : -arrow->ux, oy = hangs ? arrow->uy : -arrow->uy;
        const double cx = (l.box[0] + l.box[2]) / 2, cy = (l.box[1] + l.box[3]) / 2;
        if (canvas && (l.box[2] < 0 || l.box[0] > (*canvas)[0] || l.box[3] < 0 || l.box[1] > (*canvas)[1])) continue;
        if (canvas) {
            // The room from where it acts to the canvas's edge, that way.
            const double need = std::fabs(oy) >= 0.5 ? l.box[3] - l.box[1] + 4.0 : l.box[2] - l.box[0] + 6.0;
            const double room = std::min(ox > 0.5 ? (*canvas)[0] - ex : ox < -0.5 ? ex : 1e300,
                                         oy > 0.5 ? (*canvas)[1] - ey : oy < -0.5 ? ey : 1e300);
            if (room < need) continue;
        }
        if ((cx - ex) * ox + (cy - ey) * oy <= 0.0)
            out << "  " << show(l) << " stands on the far side of where its load acts (" << core::num::fixed(ex, 0) << ", "
                << core::num::fixed(ey, 0) << ") from its arrow\n";
    }
    return out.str();
}

// A fixed column A (0, 0) - G (0, 1.5) - B (0, 4), a beam B - E (3, 4) -
// C (5, 4) and a truss strut from G to E; 8 kN/m down on both beam
// members, 10 kN down at C.  The drawing's y runs down the screen.
Drawing frame_with_a_strut() {
    Drawing d;
    d.name = "frame with a truss strut";
    d.member(0, 0, 0, -1.5);
    d.member(0, -1.5, 0, -4);
    const draw::Id be = d.member(0, -4, 3, -4), ec = d.member(3, -4, 5, -4);
    d.member(0, -1.5, 3, -4, true);
    d.support(0, 0, "Fixed");
    for (const draw::Id m : {be, ec}) {
        Load& l = d.add("udl", "member");
        l.member_id = m;
        l.w_kNpm = 8.0;
        l.axis_dir = "down";
        l.start = 0.0;
        l.end = d.length(m);
    }
    Load& p = d.add("point", "node");
    p.node_id = d.node(5, -4);
    p.P_kN = 10.0;
    p.axis_dir = "down";
    return d;
}

}  // namespace

// The frame with a strut on canvases of many sizes, at the view the
// program fits, zoomed out, and zoomed in by wheel steps: the load at the
// beam's tip has an arrow of its own, not drawn over the beam load's
// there; and wherever a free place within reach of a beam load's arrows
// (the tip load's too) reads clearly as its own load's (looked for here
// every 2 px, with 2 px to spare; the arrow two loads share counted as
// either's), its label reads clearly as its own, and wherever such a
// place lies on its arrows' side, the label stands there, above its beam.
TEST(CanvasLabelCorpus, AFrameWithAStrutLabelsEachBeamLoadOnItsArrowsSideClearlyByItsOwn) {
    int looked = 0, above = 0;
    for (int W = 500; W <= 1500; W += 200)
        for (int H = 400; H <= 1000; H += 200)
            for (const double factor : {1.0, 0.8, 1.1, 1.21, 1.331, 1.5, 2.0}) {
                Drawing d = frame_with_a_strut();
                const draw::ViewState view = program_view(*d.dg, W, H, factor);
                Drawn drawn;
                const Outcome o = draw_and_check(d, view, {W, H}, &drawn);
                const std::string at = core::num::integer(W) + " x " + core::num::integer(H) + " canvas at " +
                                       core::num::fixed(factor, 3) + "x the fitted zoom";
                EXPECT_EQ(o.faults, "") << at;
                // (The faults take in a point load's arrow drawn over
                // another load's: the tip load's and the beam load's there.)
                const double beam_y = double(draw::to_canvas(view, 0.0, -4.0)[1]);
                for (const Label& l : drawn.load_labels) {
                    const auto& marks = drawn.load_marks.at(l.owner);
                    double x0 = 1e300, x1 = -1e300, top = 1e300, bottom = -1e300;
                    for (const Segment& s : marks) {
                        x0 = std::min({x0, s[0], s[2]}), x1 = std::max({x1, s[0], s[2]});
                        top = std::min({top, s[1], s[3]}), bottom = std::max({bottom, s[1], s[3]});
                    }
                    // The free places within reach of the arrows that read
                    // clearly as its load's: any, and one above the beam.
                    const double w = l.box[2] - l.box[0], h = l.box[3] - l.box[1];
                    bool clear_anywhere = false, clear_above = false;
                    Box free{};
                    for (double y = top - draw::LABEL_REACH - h; y <= bottom + draw::LABEL_REACH && !clear_above;
                         y += 2.0)
                        for (double x = x0 - draw::LABEL_REACH - w; x <= x1 + draw::LABEL_REACH && !clear_above;
                             x += 2.0) {
                            // Free with room to spare: moved 2 px either way
                            // within the canvas it stays free.
                            const Box b{x, y, x + w, y + h};
                            // (The tip load's label keeps to its arrow's side, above the beam.)
                            if (l.owner == 3 && (b[1] + b[3]) / 2 >= beam_y) continue;
                            if (!free_for(b, l, drawn, W, H) || !clearly_own(reading(b, l.owner, drawn))) continue;
                            bool roomy = true;
                            for (const auto& [dx, dy] :
                                 {std::pair{2.0, 0.0}, {-2.0, 0.0}, {0.0, 2.0}, {0.0, -2.0}}) {
                                const Box m{b[0] + dx, b[1] + dy, b[2] + dx, b[3] + dy};
                                if (m[0] < 2 || m[1] < 1 || m[2] > W - 2 || m[3] > H - 1) continue;
                                roomy = roomy && free_for(m, l, drawn, W, H) && clearly_own(reading(m, l.owner, drawn));
                            }
                            if (!roomy) continue;
                            if (!clear_anywhere) free = b;
                            clear_anywhere = true;
                            clear_above = b[3] < beam_y;
                            if (clear_above) free = b;
                        }
                    if (l.owner != 3) ++looked;  // the beam loads' (the tip load's label may be left out)
                    if (!clear_anywhere) continue;
                    const Reading r = reading(l.box, l.owner, drawn);
                    EXPECT_TRUE(clearly_own(r)) << show(l) << " lies " << r.own << " px from its own load and "
                                                << r.other << " px from the next, on the " << at
                                                << ", though a place that reads clearly is free (at " << free[0]
                                                << ", " << free[1] << ")";
                    if (!clear_above) continue;
                    if (l.owner != 3) ++above;
                    EXPECT_LT(l.box[3], beam_y) << show(l) << " stands under its beam, opposite its arrows, on the "
                                                << at << ", though their side has room (at " << free[0] << ", "
                                                << free[1] << ")";
                }
            }
    EXPECT_EQ(looked, 2 * 6 * 4 * 7);
    EXPECT_GT(above, looked / 2);  // most views leave clear room above the beam
}

namespace {

// A beam or a frame with point loads where distributed loads end: a line
// of one to three members (level or sloping, with an overhang or not),
// on supports or on one or two columns; each member under a uniform,
// trapezoidal or triangular load over its length or over part of it, or
// none; down at a joint where a load over a whole member ends (the tip,
// a support, a joint between two members), along a member at the end of
// a load over part of it, and at the end of an unloaded member next to a
// loaded one.
Drawing point_at_a_distributed_end(Rng& r, std::uint64_t seed) {
    Drawing d;
    const bool framed = r.chance(0.5);
    d.name = std::string(framed ? "frame" : "beam") + " with a point load at a distributed load's end, seed " +
             core::num::integer(static_cast<std::int64_t>(seed));
    const double y0 = framed ? -r.stepped(3.0, 4.5, 0.5) : 0.0, slope = r.chance(0.3) ? -0.25 : 0.0;
    const int spans = r.integer(1, 3);
    std::vector<double> xs{0.0};
    for (int s = 0; s < spans; ++s) xs.push_back(xs.back() + r.stepped(2.0, 6.0, 0.5));
    const bool overhang = r.chance(0.6);
    if (overhang) xs.push_back(xs.back() + r.stepped(1.5, 3.0, 0.5));
    const auto y_at = [&](double x) { return y0 + slope * x; };
    std::vector<draw::Id> ms;
    for (std::size_t k = 0; k + 1 < xs.size(); ++k) ms.push_back(d.member(xs[k], y_at(xs[k]), xs[k + 1], y_at(xs[k + 1])));
    const std::size_t last = xs.size() - 1 - (overhang ? 1 : 0);
    if (framed) {
        d.member(0.0, 0.0, 0.0, y_at(0.0));
        d.support(0.0, 0.0, r.chance(0.5) ? "Fixed" : "Hinge");
        if (last > 0 && r.chance(0.5)) {
            d.member(xs[last], 0.0, xs[last], y_at(xs[last]));
            d.support(xs[last], 0.0, "Roller");
        }
    } else {
        d.support(0.0, 0.0, overhang && spans == 1 && r.chance(0.5) ? "Fixed" : "Hinge");
        for (std::size_t k = 1; k <= last; ++k) d.support(xs[k], y_at(xs[k]), "Roller");
    }
    const auto joint_point = [&](double x) {
        Load& p = d.add("point", "node");
        p.node_id = d.node(x, y_at(x));
        p.P_kN = r.stepped(5, 40, 5);
        p.axis_dir = "down";
    };
    std::vector<bool> loaded(ms.size(), false);
    std::set<double> at_joints;
    for (std::size_t k = 0; k < ms.size(); ++k) {
        const double L = d.length(ms[k]);
        const int kind = r.integer(0, 4);
        if (kind == 4) continue;  // unloaded
        loaded[k] = true;
        Load& l = d.add(kind == 1 ? "trapezoid" : kind == 2 ? "triangle" : "udl", "member");
        l.member_id = ms[k];
        l.axis_dir = "down";
        l.w_kNpm = r.stepped(4, 20, 1);
        l.w1_kNpm = r.stepped(2, 10, 1);
        l.w2_kNpm = r.stepped(6, 20, 1);
        l.wmax_kNpm = r.stepped(6, 20, 1);
        l.direction = r.chance(0.5) ? "LtoR" : "RtoL";
        if (kind == 3) {
            // Over part of the member, a point load along it where it ends.
            l.start = 0.0;
            l.end = L * r.stepped(0.4, 0.7, 0.1);
            Load& p = d.add("point", "member");
            p.member_id = ms[k];
            p.x = *l.end;
            p.P_kN = r.stepped(5, 40, 5);
            p.axis_dir = "down";
        } else if (r.chance(0.7)) {
            at_joints.insert(r.chance(0.6) ? xs[k + 1] : xs[k]);
        }
    }
    for (std::size_t k = 0; k < ms.size(); ++k)
        if (!loaded[k] && ((k > 0 && loaded[k - 1]) || (k + 1 < ms.size() && loaded[k + 1]))) {
            // At the end of an unloaded member where a loaded one meets it
            // (where no joint load stands: two point loads at one place
            // are another matter).
            const bool start = k > 0 && loaded[k - 1];
            if (at_joints.count(start ? xs[k] : xs[k + 1])) continue;
            Load& p = d.add("point", "member");
            p.member_id = ms[k];
            p.x = start ? 0.0 : d.length(ms[k]);
            p.P_kN = r.stepped(5, 40, 5);
            p.axis_dir = "down";
        }
    if (at_joints.empty() && std::find(loaded.begin(), loaded.end(), true) == loaded.end()) {
        Load& l = d.add("udl", "member");
        l.member_id = ms.back();
        l.w_kNpm = 10.0;
        l.axis_dir = "down";
        at_joints.insert(xs.back());
    }
    for (const double x : at_joints) joint_point(x);
    return d;
}

}  // namespace

// `check(view, drawn, outcome, where, W x H)` for drawing `d` at each
// canvas size and each zoom of the view the program fits.
template <class Check>
void at_each_view(Drawing& d, std::initializer_list<std::array<int, 2>> sizes, std::initializer_list<double> factors,
                  Check check) {
    for (const auto& [W, H] : sizes)
        for (const double factor : factors) {
            const draw::ViewState view = program_view(*d.dg, W, H, factor);
            Drawn drawn;
            const Outcome o = draw_and_check(d, view, {W, H}, &drawn);
            check(view, drawn, o, place_name(d, W, H, factor), std::array<double, 2>{double(W), double(H)});
        }
}
constexpr std::array<int, 2> LARGE{1400, 900}, LAPTOP{980, 560};

// Point loads where distributed loads end, on seeded beams and frames, at
// the view the program fits to a large canvas and to a laptop's, and
// zoomed in: no point load's arrow is drawn over another load's, each
// label reads as its own load's and lies over no other mark, and each
// point load's label stands on its arrow's side.
TEST(CanvasLabelCorpus, APointLoadAtADistributedLoadsEndIsDrawnApartWithItsLabelOnItsArrowsSide) {
    int structures = 0;
    for (std::uint64_t seed = 1; seed <= 24; ++seed) {
        Rng r(seed * 7919);
        Drawing d = point_at_a_distributed_end(r, seed);
        at_each_view(d, {LARGE, LAPTOP}, {1.0, 1.5, 2.5},
                     [&](const draw::ViewState& view, const Drawn& drawn, const Outcome& o, const std::string& at,
                         const std::array<double, 2>&) {
            EXPECT_EQ(o.faults, "") << at;  // no point load's arrow over another's among them
            EXPECT_EQ(point_labels_off_their_side(drawn, d.loads, *d.dg, view), "") << at;
        });
        ++structures;
    }
    EXPECT_EQ(structures, 24);
}

namespace {

// Where two point loads' arrows are drawn on one line, one over the
// other (pointing the same way within 5 degrees, within 1.5 px of one
// line, overlapping along it): a reader sees one arrow.  One a line.
std::string point_arrows_on_one_another(const Drawn& d, const std::vector<LoadPtr>& loads) {
    std::set<std::int64_t> points;
    for (const auto& l : loads)
        if (l->type == std::optional<std::string>("point")) points.insert(l->id);
    const double parallel = std::cos(5.0 * std::numbers::pi / 180.0);
    std::ostringstream out;
    for (std::size_t i = 0; i < d.arrows.size(); ++i)
        for (std::size_t j = i + 1; j < d.arrows.size(); ++j) {
            const Arrow &a = d.arrows[i], &b = d.arrows[j];
            if (a.loads.size() != 1 || b.loads.size() != 1 || a.loads[0] == b.loads[0] || !points.count(a.loads[0]) ||
                !points.count(b.loads[0]) || a.ux * b.ux + a.uy * b.uy < parallel)
                continue;
            // b's ends against a's line, and their overlap along it.
            const double off0 = std::fabs((b.x - a.x) * a.uy - (b.y - a.y) * a.ux);
            const double off1 = std::fabs((b.tail_x - a.x) * a.uy - (b.tail_y - a.y) * a.ux);
            if (off0 > 1.5 || off1 > 1.5) continue;
            const double la = (a.tail_x - a.x) * a.ux + (a.tail_y - a.y) * a.uy;  // ≤ 0
            const double t0 = (b.x - a.x) * a.ux + (b.y - a.y) * a.uy, t1 = (b.tail_x - a.x) * a.ux + (b.tail_y - a.y) * a.uy;
            if (std::min(t0, t1) >= 0.0 || std::max(t0, t1) <= la) continue;
            out << "  load " << a.loads[0] << "'s arrow lies over load " << b.loads[0] << "'s at ("
                << core::num::fixed(a.x, 0) << ", " << core::num::fixed(a.y, 0) << ")\n";
        }
    return out.str();
}

// A second point load where one stands at a joint, pointing the same
// way: another case's at the joint, or a member's at its end there.
void second_point_at_a_joint(Drawing& d, Rng& r) {
    std::vector<LoadPtr> at_joints;
    for (const auto& l : d.loads)
        if (l->type == std::optional<std::string>("point") && l->scope == std::optional<std::string>("node"))
            at_joints.push_back(l);
    if (at_joints.empty()) {
        Load& p = d.add("point", "node");
        p.node_id = d.dg->nodes.back().id;
        p.P_kN = 20.0;
        p.axis_dir = "down";
        at_joints.push_back(d.loads.back());
    }
    const LoadPtr first = at_joints[static_cast<std::size_t>(r.integer(0, int(at_joints.size()) - 1))];
    const draw::Id joint = *first->node_id;
    double jx = 0.0, jy = 0.0;
    for (const auto& n : d.dg->nodes)
        if (n.id == joint) jx = n.x, jy = n.y;
    std::optional<std::pair<draw::Id, double>> end;
    for (const auto& m : d.dg->members) {
        if (std::hypot(m.x0 - jx, m.y0 - jy) < 1e-9) end = std::pair{m.id, 0.0};
        else if (std::hypot(m.x1 - jx, m.y1 - jy) < 1e-9) end = std::pair{m.id, std::hypot(m.x1 - m.x0, m.y1 - m.y0)};
    }
    const double P = r.stepped(5, 60, 5);
    if (end && r.chance(0.5)) {
        Load& p = d.add("point", "member");
        p.member_id = end->first;
        p.x = end->second;
        p.P_kN = P;
        p.axis_dir = first->axis_dir;
        p.angle_global_deg = first->angle_global_deg;
    } else {
        Load& p = d.add("point", "node");
        p.node_id = joint;
        p.P_kN = P;
        p.axis_dir = first->axis_dir;
        p.angle_global_deg = first->angle_global_deg;
        p.category = r.chance(0.5) ? "Live" : first->category;
    }
}

}  // namespace

// Two point loads at one joint pointing the same way (two cases there, or
// a joint's load and a member's at its end), on seeded beams, frames and
// trusses at two canvas sizes and three zooms: no point load's arrow lies
// over another's, each label reads as its own load's over no other mark
// and stands on its arrow's side.
TEST(CanvasLabelCorpus, TwoPointLoadsAtOneJointPointingOneWayAreDrawnSideBySideEachLabelByItsOwn) {
    int structures = 0;
    for (std::uint64_t seed = 1; seed <= 16; ++seed) {
        Rng r(seed * 104729);
        std::vector<Drawing> family;
        family.push_back(point_at_a_distributed_end(r, seed));
        family.push_back(beam(r, seed));
        family.push_back(truss(r, seed));
        for (Drawing& d : family) {
            second_point_at_a_joint(d, r);
            at_each_view(d, {LARGE, LAPTOP}, {1.0, 1.5, 2.5},
                         [&](const draw::ViewState& view, const Drawn& drawn, const Outcome& o, const std::string& at,
                         const std::array<double, 2>& size) {
                EXPECT_EQ(o.faults, "") << at;
                EXPECT_EQ(point_arrows_on_one_another(drawn, d.loads), "") << at;
                EXPECT_EQ(point_labels_off_their_side(drawn, d.loads, *d.dg, view,
                                                      size),
                          "")
                    << at;
            });
            ++structures;
        }
    }
    EXPECT_EQ(structures, 48);
}

namespace {

// The intensity of a distributed load at its start (0) or end (1).
double end_intensity(const Load& l, int e) {
    const std::string t = l.type.value_or("");
    if (t == "udl") return l.w_kNpm.value_or(0.0);
    if (t == "trapezoid") return e == 0 ? l.w1_kNpm.value_or(0.0) : l.w2_kNpm.value_or(0.0);
    if (t == "triangle") return (l.direction == std::optional<std::string>("RtoL")) == (e == 0) ? l.wmax_kNpm.value_or(0.0) : 0.0;
    return 0.0;
}

// A line of two to four members (level or sloping; a beam on supports or
// a frame's beam on columns), each under a uniform, trapezoidal or
// triangular load over its whole length, neighbours' intensities at their
// shared joint now equal, now not.
Drawing loads_end_to_end(Rng& r, std::uint64_t seed) {
    Drawing d;
    d.name = "line of loads end to end, seed " + core::num::integer(static_cast<std::int64_t>(seed));
    const double slope = r.chance(0.3) ? -0.3 : 0.0, y0 = r.chance(0.4) ? -3.5 : 0.0;
    const int n = r.integer(2, 4);
    std::vector<double> xs{0.0};
    for (int k = 0; k < n; ++k) xs.push_back(xs.back() + r.stepped(1.0, 6.0, 0.5));
    const auto y_at = [&](double x) { return y0 + slope * x; };
    for (int k = 0; k < n; ++k) d.member(xs[k], y_at(xs[k]), xs[k + 1], y_at(xs[k + 1]));
    if (y0 != 0.0) {
        d.member(0.0, 0.0, 0.0, y_at(0.0));
        d.support(0.0, 0.0, "Fixed");
    } else {
        d.support(0.0, 0.0, "Hinge");
        d.support(xs.back(), y_at(xs.back()), "Roller");
    }
    double carried = r.stepped(4, 20, 2);  // the intensity the last load ended at
    for (int k = 0; k < n; ++k) {
        const draw::Id m = d.dg->members[static_cast<std::size_t>(k)].id;
        const bool same = r.chance(0.5);
        const double w_start = same ? carried : r.stepped(4, 20, 2);
        const int kind = r.integer(0, 2);
        Load& l = d.add(kind == 0 ? "udl" : kind == 1 ? "trapezoid" : "triangle", "member");
        l.member_id = m;
        l.axis_dir = "down";
        if (kind == 0) {
            l.w_kNpm = w_start;
            l.start = 0.0;
            l.end = d.length(m);
            carried = w_start;
        } else if (kind == 1) {
            l.w1_kNpm = w_start;
            l.w2_kNpm = r.stepped(4, 20, 2);
            carried = *l.w2_kNpm;
        } else {
            l.wmax_kNpm = w_start;
            l.direction = "RtoL";
            carried = 0.0;
            if (r.chance(0.5)) {
                l.wmax_kNpm = r.stepped(4, 20, 2);
                l.direction = "LtoR";
                carried = *l.wmax_kNpm;
            }
        }
    }
    return d;
}

// A distributed load's arrows as drawn (width 1, an item of its own or
// one it shares), each as its head's share of the way along its span.
struct LoadArrows {
    std::vector<double> at;                  // shares along the span, rising
    std::vector<const Arrow*> arrows;
    double span = 0.0;                       // px
    std::vector<double> points;              // point loads' heads on their line, as shares
};
LoadArrows arrows_of(const Drawn& d, const Load& l, const draw::DrawingStore& dg, const draw::ViewState& v,
                     const std::set<std::int64_t>* points_count = nullptr) {
    LoadArrows out;
    const draw::MemberRow* m = nullptr;
    for (const auto& row : dg.members)
        if (l.member_id == row.id) m = &row;
    if (!m) return out;
    const double L = std::hypot(m->x1 - m->x0, m->y1 - m->y0);
    const double s0 = std::clamp(l.start.value_or(0.0), 0.0, L), s1 = std::clamp(l.end.value_or(L), s0, L);
    const auto a = draw::to_canvas(v, m->x0 + (m->x1 - m->x0) * s0 / L, m->y0 + (m->y1 - m->y0) * s0 / L);
    const auto b = draw::to_canvas(v, m->x0 + (m->x1 - m->x0) * s1 / L, m->y0 + (m->y1 - m->y0) * s1 / L);
    const double ax = a[0], ay = a[1], vx = double(b[0]) - ax, vy = double(b[1]) - ay;
    out.span = std::hypot(vx, vy);
    if (!(out.span > 0.0)) return out;
    std::vector<std::pair<double, const Arrow*>> found;
    for (const Arrow& ar : d.arrows)
        if (std::find(ar.loads.begin(), ar.loads.end(), l.id) != ar.loads.end())
            found.push_back({((ar.x - ax) * vx + (ar.y - ay) * vy) / (out.span * out.span), &ar});
    std::sort(found.begin(), found.end(), [](const auto& p, const auto& q) { return p.first < q.first; });
    // A point load's arrow drawn in the stead of one of them (its head
    // where theirs would be, pointing their way) counts as theirs.
    if (found.size() >= 2 && points_count) {
        const Arrow& f = *found.front().second;
        const double hx = vx, hy = vy, hl = out.span, before = found.front().first * hl;
        for (const Arrow& ar : d.arrows) {
            if (ar.loads.size() != 1 || !points_count->count(ar.loads[0]) || ar.ux * f.ux + ar.uy * f.uy < 0.996) continue;
            const double along = hl > 0 ? ((ar.x - f.x) * hx + (ar.y - f.y) * hy) / hl : 0.0;
            const double off = hl > 0 ? std::fabs((ar.x - f.x) * hy - (ar.y - f.y) * hx) / hl : std::hypot(ar.x - f.x, ar.y - f.y);
            if (off <= 3.0 && along >= -before - 3.0 && along <= hl - before + 3.0)
                out.points.push_back(((ar.x - ax) * vx + (ar.y - ay) * vy) / (out.span * out.span));
        }
    }
    for (const auto& [t, ar] : found) {
        out.at.push_back(t);
        out.arrows.push_back(ar);
    }
    return out;
}

}  // namespace

// Loads end to end along a line, seeded, at two canvas sizes and three
// zooms: at a joint where the two intensities differ each load keeps an
// end arrow of its own there, set apart so that neither head lies over
// the other; where they are equal the two share one arrow there.
TEST(CanvasLabelCorpus, LoadsMeetingEndToEndKeepAnEndArrowEachWhereTheirIntensitiesDiffer) {
    int differ = 0, equal = 0;
    for (std::uint64_t seed = 1; seed <= 30; ++seed) {
        Rng r(seed * 7727);
        Drawing d = loads_end_to_end(r, seed);
        at_each_view(d, {LARGE, LAPTOP}, {1.0, 1.5, 2.5},
                     [&](const draw::ViewState& view, const Drawn& drawn, const Outcome& o, const std::string& at,
                         const std::array<double, 2>&) {
            EXPECT_EQ(o.faults, "") << at;
            for (std::size_t k = 0; k + 1 < d.loads.size(); ++k) {
                const Load &a = *d.loads[k], &b = *d.loads[k + 1];
                const LoadArrows ea = arrows_of(drawn, a, *d.dg, view), eb = arrows_of(drawn, b, *d.dg, view);
                ASSERT_GE(ea.at.size(), 2u) << at;
                ASSERT_GE(eb.at.size(), 2u) << at;
                const Arrow &last = *ea.arrows.back(), &first = *eb.arrows.front();
                // Both stand within a few px of their joint.
                EXPECT_LT((1.0 - ea.at.back()) * ea.span, 8.0) << at << ", load " << a.id;
                EXPECT_LT(eb.at.front() * eb.span, 8.0) << at << ", load " << b.id;
                if (std::fabs(end_intensity(a, 1) - end_intensity(b, 0)) < 1e-9) {
                    ++equal;
                    // One arrow (on this canvas, which tags no item
                    // twice, two drawn exactly alike).
                    const bool one = std::hypot(last.x - first.x, last.y - first.y) < 0.01 &&
                                     std::hypot(last.tail_x - first.tail_x, last.tail_y - first.tail_y) < 0.01;
                    EXPECT_TRUE(one) << at << ": loads " << a.id << " and " << b.id
                                             << " of one intensity at their joint draw two arrows there, at ("
                                             << last.x << ", " << last.y << ") from (" << last.tail_x << ", "
                                             << last.tail_y << ") and (" << first.x << ", " << first.y << ") from ("
                                             << first.tail_x << ", " << first.tail_y << ")";
                } else {
                    ++differ;
                    EXPECT_GE(std::hypot(last.x - first.x, last.y - first.y), 7.0)
                        << at << ": the end arrows of loads " << a.id << " and " << b.id
                        << " at their joint lie one over the other";
                }
            }
        });
    }
    EXPECT_GT(differ, 30);
    EXPECT_GT(equal, 30);
}

// Every distributed load's arrows, on the seeded corpus and on loads end
// to end, at two canvas sizes and three zooms: evenly spaced, at one
// spacing near a fixed pitch for the whole canvas (about 38 px; each load
// a whole number of spaces as near it as its length allows), an arrow at
// each end; a load entered in pieces of 2, 2, 4, 2 and 2 m along a line
// is spaced as one.
TEST(CanvasLabelCorpus, DistributedLoadsAreSpacedAtOnePitchAcrossTheCanvas) {
    constexpr double PITCH = 38.0;
    std::vector<Drawing> corpus;
    for (std::uint64_t seed = 1; seed <= 12; ++seed) {
        Rng r(seed * 3571);
        corpus.push_back(beam(r, seed));
        corpus.push_back(frame(r, seed));
        corpus.push_back(loads_end_to_end(r, seed));
    }
    Drawing pieces;
    pieces.name = "a load in pieces of 2, 2, 4, 2 and 2 m";
    {
        double x = 0.0;
        for (const double len : {2.0, 2.0, 4.0, 2.0, 2.0}) {
            const draw::Id m = pieces.member(x, 0.0, x + len, 0.0);
            Load& l = pieces.add("udl", "member");
            l.member_id = m;
            l.w_kNpm = 10.0;
            l.axis_dir = "down";
            x += len;
        }
        pieces.support(0.0, 0.0, "Hinge");
        pieces.support(x, 0.0, "Roller");
    }
    corpus.push_back(pieces);
    int checked = 0;
    for (Drawing& d : corpus)
        at_each_view(d, {LARGE, LAPTOP}, {1.0, 1.5, 2.5},
                     [&](const draw::ViewState& view, const Drawn& drawn, const Outcome&, const std::string& at,
                         const std::array<double, 2>&) {
            double least = 1e300, most = 0.0;
            std::vector<double> run;  // the pieces' arrows along the line
            std::set<std::int64_t> points;
            for (const auto& l : d.loads)
                if (l->type == std::optional<std::string>("point")) points.insert(l->id);
            for (const auto& l : d.loads) {
                const std::string t = l->type.value_or("");
                if (t != "udl" && t != "trapezoid" && t != "triangle") continue;
                const LoadArrows la = arrows_of(drawn, *l, *d.dg, view, &points);
                if (la.span < 2.0) continue;
                // An arrow at each end (a point load's at its place counts).
                const auto end_held = [&](double t_end, std::size_t k) {
                    if (!la.at.empty() && std::fabs(la.at[k] - t_end) * la.span < 8.0) return true;
                    return std::any_of(la.points.begin(), la.points.end(),
                                       [&](double t) { return std::fabs(t - t_end) * la.span < 8.0; });
                };
                EXPECT_TRUE(end_held(0.0, 0) || la.at.empty()) << at << ": load " << l->id << " has no arrow at its start";
                EXPECT_TRUE(!la.at.empty() && end_held(1.0, la.at.size() - 1))
                    << at << ": load " << l->id << " has no arrow at its end";
                for (std::size_t k = 0; k + 1 < la.at.size(); ++k) {
                    const double gap = (la.at[k + 1] - la.at[k]) * la.span;
                    // (A point load's arrow drawn in the stead of one.)
                    if (std::any_of(la.points.begin(), la.points.end(),
                                    [&](double t) { return t > la.at[k] + 1e-3 && t < la.at[k + 1] - 1e-3; }))
                        continue;
                    // (An end arrow may stand a few px inside its load.)
                    const bool end_gap = k == 0 || k + 2 == la.at.size();
                    if (la.span >= 1.5 * PITCH) {
                        least = std::min(least, gap + (end_gap ? 6.0 : 0.0));
                        most = std::max(most, gap - (end_gap ? 6.0 : 0.0));
                    }
                }
                if (&d == &corpus.back()) {
                    const auto a0 = draw::to_canvas(view, 0.0, 0.0);
                    for (const Arrow* ar : la.arrows) run.push_back(ar->x - double(a0[0]));
                }
                ++checked;
            }
            if (most > 0.0) {
                EXPECT_GE(least, 0.5 * PITCH) << at;
                EXPECT_LE(most, 1.75 * PITCH) << at;
                EXPECT_LE(most, 2.0 * least) << at << ": spacings from " << least << " to " << most << " px";
            }
            if (!run.empty()) {
                std::sort(run.begin(), run.end());
                run.erase(std::unique(run.begin(), run.end(), [](double a, double b) { return std::fabs(a - b) < 0.5; }),
                          run.end());
                double lo = 1e300, hi = 0.0;
                for (std::size_t k = 0; k + 1 < run.size(); ++k) {
                    lo = std::min(lo, run[k + 1] - run[k]);
                    hi = std::max(hi, run[k + 1] - run[k]);
                }
                EXPECT_LE(hi, lo * 1.05 + 1.0) << at << ": the pieces' arrows are spaced from " << lo << " to " << hi;
            }
        });
    EXPECT_GT(checked, 200);
}

// On short canvases (a small window's height) at three widths and three
// zooms, seeded beams and frames with a point load at a beam's tip (and
// the frame with a strut): each point load's label stands on its arrow's
// side, reads as its own and lies over no other mark.
TEST(CanvasLabelCorpus, APointLoadsLabelStaysOnItsArrowsSideOnAShortCanvas) {
    std::vector<Drawing> corpus;
    for (std::uint64_t seed = 1; seed <= 12; ++seed) {
        Rng r(seed * 6007);
        Drawing d = point_at_a_distributed_end(r, seed);
        // A load at the tip, down, where none stands.
        const draw::MemberRow tip_member = d.dg->members.front();
        double tx = -1e300, ty = 0.0;
        for (const auto& m : d.dg->members)
            if (m.y0 == m.y1 || std::fabs(m.x1 - m.x0) > 1e-9)
                if (m.x1 > tx) tx = m.x1, ty = m.y1;
        (void)tip_member;
        const draw::Id tip = d.node(tx, ty);
        const bool loaded = std::any_of(d.loads.begin(), d.loads.end(), [&](const LoadPtr& l) {
            return l->type == std::optional<std::string>("point") && l->node_id == std::optional<std::int64_t>(tip);
        });
        if (!loaded) {
            Load& p = d.add("point", "node");
            p.node_id = tip;
            p.P_kN = r.stepped(5, 40, 5);
            p.axis_dir = "down";
        }
        corpus.push_back(std::move(d));
    }
    corpus.push_back(frame_with_a_strut());
    for (Drawing& d : corpus)
        for (const int W : {600, 900, 1300})
            for (const int H : {200, 260, 320})
                for (const double factor : {1.0, 1.5, 2.0}) {
                    const draw::ViewState view = program_view(*d.dg, W, H, factor);
                    Drawn drawn;
                    const Outcome o = draw_and_check(d, view, {W, H}, &drawn);
                    const std::string at = place_name(d, W, H, factor);
                    EXPECT_EQ(point_labels_off_their_side(drawn, d.loads, *d.dg, view,
                                                          std::array<double, 2>{double(W), double(H)}),
                              "")
                        << at;
                    EXPECT_EQ(o.faults, "") << at;
                }
}
