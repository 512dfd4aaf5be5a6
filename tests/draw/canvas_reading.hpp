// What the drafting canvas drew, read back for the corpus tests: the load
// labels, joint letters and other texts, each load's marks and arrows, the
// lines, dimension lines, fills and backings.  `faults` lists a drawing's
// faults as drawn:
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
// and `coinciding_arrows` a point load's arrow drawn over another load's
// (their heads together, pointing the same way), which would read as one
// load.  `draw_and_check` draws a structure with its letters, supports,
// dimensions and loads and checks it; `at_each_view` does so at each
// canvas size and zoom.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <map>
#include <numbers>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "canvas_corpus.hpp"
#include "core/numtext.hpp"
#include "draw/load_overlays.hpp"
#include "draw/mode_banner.hpp"
#include "draw/placement.hpp"
#include "draw/render.hpp"
#include "support/indexed_canvas.hpp"

namespace canvas_corpus {

using draw::Box;
using draw::ItemKind;
using draw::Segment;
using test_support::IndexedCanvas;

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

inline std::vector<std::int64_t> loads_of(const IndexedCanvas::Item& it) {
    std::vector<std::int64_t> out;
    for (const auto& t : it.options.tags)
        if (t.rfind("load_", 0) == 0)
            if (const auto id = core::num::parse_integer(t.substr(5))) out.push_back(*id);
    return out;
}

inline std::optional<std::int64_t> load_of(const IndexedCanvas::Item& it) {
    for (const auto& t : it.options.tags)
        if (t.rfind("load_", 0) == 0)
            if (const auto id = core::num::parse_integer(t.substr(5))) return *id;
    return std::nullopt;
}

// The segments an item draws: a line's pieces with the edges of its head,
// an arc's chords, a polygon's or a box's edges.
inline std::vector<Segment> segments_of(const IndexedCanvas::Item& it) {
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

inline Drawn read(const IndexedCanvas& canvas, const std::map<long long, draw::Id>& joint_of_name) {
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
inline double gap_within(const Box& b, const Segment& s, double limit) {
    const double dx = std::max({b[0] - std::max(s[0], s[2]), 0.0, std::min(s[0], s[2]) - b[2]});
    const double dy = std::max({b[1] - std::max(s[1], s[3]), 0.0, std::min(s[1], s[3]) - b[3]});
    if (dx > limit || dy > limit) return std::numeric_limits<double>::infinity();
    return draw::box_gap(b, s);
}

// Whether segment m is drawn over s: on its line, within half a pixel,
// and overlapping it.
inline bool along(const Segment& m, const Segment& s) {
    const double vx = s[2] - s[0], vy = s[3] - s[1], L = std::hypot(vx, vy);
    if (L == 0.0) return false;
    for (const int e : {0, 2})
        if (std::fabs(vx * (m[e + 1] - s[1]) - vy * (m[e] - s[0])) / L > 0.5) return false;
    const double t0 = (vx * (m[0] - s[0]) + vy * (m[1] - s[1])) / L, t1 = (vx * (m[2] - s[0]) + vy * (m[3] - s[1])) / L;
    return std::max(t0, t1) >= 0.0 && std::min(t0, t1) <= L;
}

inline bool meet(const Box& a, const Box& b) { return a[0] < b[2] && b[0] < a[2] && a[1] < b[3] && b[1] < a[3]; }

inline bool inside_polygon(double x, double y, const std::vector<double>& p) {
    bool in = false;
    for (std::size_t i = 0, j = p.size() - 2; i + 1 < p.size(); j = i, i += 2) {
        if ((p[i + 1] > y) != (p[j + 1] > y) && x < (p[j] - p[i]) * (y - p[i + 1]) / (p[j + 1] - p[i + 1]) + p[i]) in = !in;
    }
    return in;
}

// Whether a filled outline covers part of the box: an edge through it, a
// corner of the outline in it, or the box's middle inside the outline.
inline bool over_fill(const Box& b, const std::vector<double>& p) {
    for (std::size_t k = 0; k + 1 < p.size(); k += 2) {
        const std::size_t j = (k + 2) % p.size();
        if (draw::box_gap(b, {p[k], p[k + 1], p[j], p[j + 1]}) == 0.0) return true;
    }
    return inside_polygon((b[0] + b[2]) / 2, (b[1] + b[3]) / 2, p);
}

inline std::string show(const Label& l) {
    std::ostringstream o;
    o << '"' << l.text << "\" at " << l.box[0] << ", " << l.box[1];
    return o.str();
}

// The faults of one drawing as drawn, one a line; `limit` at most.
inline std::string faults(const Drawn& d, const draw::DrawingStore& dg, const draw::ViewState& v, std::size_t expected_labels,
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
inline std::string coinciding_arrows(const Drawn& d, const std::vector<LoadPtr>& loads) {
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
inline std::size_t label_count(const std::vector<LoadPtr>& loads) {
    std::size_t n = 0;
    for (const auto& l : loads) n += l->type == std::optional<std::string>("trapezoid") ? 2 : 1;
    return n;
}

struct Outcome {
    std::string faults;
    std::size_t drawn = 0, counted = 0;
};

inline Outcome draw_and_check(Drawing& d, const draw::ViewState& view, std::array<int, 2> size = {1400, 900},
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
inline constexpr std::array<int, 2> LARGE{1400, 900}, LAPTOP{980, 560};

}  // namespace canvas_corpus
