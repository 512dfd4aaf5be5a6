// Every label of the older result windows' structure and free-body scenes
// sits beside its own mark and over no other.  A few structures a student
// meets first (a three-span beam, a portal, a three-hinged frame, a Pratt
// truss of 8 panels, a beam with dense point loads) are drawn on a recording
// canvas that measures text as the Tk canvas does (the font fontconfig picks
// for the family, at 96 dpi), at the older windows' two sizes.  From the
// recorded items each scene is checked:
//   - no text box meets another text box;
//   - no text box meets a mark: a line (member, support, arrow, dimension,
//     load), a polygon edge (support), an oval (wheel, joint dot) or an arc
//     (moment reaction), a leader line only at its own label's edge;
//   - a joint letter lies within 30 px of its joint's dot, a member name and
//     a member action within 30 px of the middle half of its member, a load
//     value within 30 px of its arrow's tail or its band, a reaction value
//     within 30 px of its own arrow (80 px of its joint when it has none),
//     each 30 px further when a leader joins it to its mark; a length
//     within 90 px of a member's middle.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <map>
#include <memory>
#include <numbers>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "analysis_engine/equilibrium.hpp"
#include "analysis_engine/plain_models.hpp"
#include "draw/truss_templates.hpp"
#include "platform/gfx/rgb_image.hpp"
#include "platform/gfx/rgb_painter.hpp"
#include "platform/gfx/truetype.hpp"
#include "post/scene_renderer.hpp"
#include "support/tk_measured_canvas.hpp"

namespace {

using core::Value;
using draw::ItemKind;
using test_support::RecordedItem;
using test_support::TkMeasuredCanvas;
using namespace plain_models;
namespace sc = post::scene;

struct P {
    double x = 0.0, y = 0.0;
};

// --- the structures -----------------------------------------------------------

struct Case {
    std::string name;
    Value model;
    Value record;
};

Value row(int node, const char* component, double value, const char* unit = "kN") {
    return Value::Map{{"node", node}, {"component", component}, {"value", value}, {"unit", unit}};
}

Value end_moments(int member, double mi, double mj) {
    return Value::Map{{"id", member}, {"local_end_forces", Value::Map{{"M_i", mi}, {"M_j", mj}}}};
}

Value force(int member, double n) {
    return Value::Map{{"member", member}, {"value", n}, {"state", n < 0 ? "compression" : "tension"}};
}

// Spans of 5, 7 and 5 m under 15 kN/m: by three moments 31 M = −15 (5³ +
// 7³)/4, M_B = M_C = −56.61 kN·m; A_y = 37.5 − 56.61/5 = 26.18 kN, B_y =
// 37.5 + 11.32 + 52.5 = 101.32 kN.
Case three_span_beam() {
    Value model = plain_model({{1, 0, 0}, {2, 5, 0}, {3, 12, 0}, {4, 17, 0}}, {{1, 1, 2}, {2, 2, 3}, {3, 3, 4}},
                              {{1, "Pin", 90.0}, {2, "Roller", 90.0}, {3, "Roller", 90.0}, {4, "Roller", 90.0}},
                              {member_udl(1, 1, 15.0, std::nullopt, std::nullopt),
                               member_udl(2, 2, 15.0, std::nullopt, std::nullopt),
                               member_udl(3, 3, 15.0, std::nullopt, std::nullopt)});
    Value record = Value::Map{
        {"member_results", Value::List{end_moments(1, 0.0, -56.61), end_moments(2, -56.61, -56.61),
                                       end_moments(3, -56.61, 0.0)}},
        {"reactions", Value::List{row(1, "R_x", 0.0), row(1, "R_y", 26.18), row(2, "R_y", 101.32),
                                  row(3, "R_y", 101.32), row(4, "R_y", 26.18)}}};
    return {"three-span beam", model, record};
}

// A portal 6 m wide on 4 m fixed columns, 15 kN sideways at the top left:
// by the portal method 7.50 kN of shear and 15.00 kN·m at each foot, and
// 15 · 4 / 6 = 10 kN down at A and up at C.
Case portal() {
    Value model = plain_model({{1, 0, 0}, {2, 0, 4}, {3, 6, 0}, {4, 6, 4}}, {{1, 1, 2}, {2, 2, 4}, {3, 3, 4}},
                              {{1, "Fixed", 90.0}, {3, "Fixed", 90.0}}, {node_point(1, 2, 15.0, "right")});
    Value record = Value::Map{
        {"member_results", Value::List{end_moments(1, 15.0, -15.0), end_moments(2, 15.0, 15.0),
                                       end_moments(3, 15.0, -15.0)}},
        {"reactions", Value::List{row(1, "R_x", -7.5), row(1, "R_y", -10.0), row(1, "M", 15.0, "kN\u00b7m"),
                                  row(3, "R_x", -7.5), row(3, "R_y", 10.0), row(3, "M", 15.0, "kN\u00b7m")}}};
    return {"portal", model, record};
}

// Pins A (0, 0) and B (12, 0), knees 6 m up, a hinge at mid-span, 8 kN/m
// on the beam: A_y = B_y = 48 kN, H = w L² / (8 h) = 24 kN inwards; the
// columns carry 48 kN and the beam 24 kN of compression.
Case three_hinged_frame() {
    Value model = plain_model({{1, 0, 0}, {2, 0, 6}, {3, 6, 6}, {4, 12, 6}, {5, 12, 0}},
                              {{1, 1, 2}, {2, 2, 3}, {3, 3, 4}, {4, 5, 4}}, {{1, "Pin", 90.0}, {5, "Pin", 90.0}},
                              {member_udl(1, 2, 8.0, std::nullopt, std::nullopt),
                               member_udl(2, 3, 8.0, std::nullopt, std::nullopt)});
    Value record = Value::Map{
        {"member_forces", Value::List{force(1, -48.0), force(2, -24.0), force(3, -24.0), force(4, -48.0)}},
        {"reactions", Value::List{row(1, "R_x", 24.0), row(1, "R_y", 48.0), row(5, "R_x", -24.0),
                                  row(5, "R_y", 48.0)}}};
    return {"three-hinged frame", model, record};
}

// A Pratt bridge of 8 panels of 3 m, 4 m high, 10 kN down at every inner
// joint of the bottom chord, solved by the method of joints.
Case pratt() {
    const auto t = draw::truss::build_template("Bridge:Pratt", 12.0, 0.0, 8, 24.0, 4.0);
    std::vector<Joint> joints;
    const auto id_of = [&](double x, double y) {
        for (const Joint& j : joints)
            if (std::abs(j.x - x) < 1e-9 && std::abs(j.y + y) < 1e-9) return j.id;
        joints.push_back({static_cast<std::int64_t>(joints.size()) + 1, x, -y});
        return joints.back().id;
    };
    std::vector<std::array<std::int64_t, 3>> members;
    for (const auto& e : t.members) {
        const std::int64_t i = id_of(e.x0, e.y0), j = id_of(e.x1, e.y1);
        members.push_back({static_cast<std::int64_t>(members.size()) + 1, i, j});
    }
    std::int64_t left = 0, right = 0;
    double xmin = 1e300, xmax = -1e300;
    for (const Joint& j : joints) {
        if (std::abs(j.y) > 1e-9) continue;
        if (j.x < xmin) xmin = j.x, left = j.id;
        if (j.x > xmax) xmax = j.x, right = j.id;
    }
    std::vector<logic::Load> loads;
    for (const Joint& j : joints)
        if (j.id != left && j.id != right && std::abs(j.y) < 1e-9)
            loads.push_back(node_point(static_cast<std::int64_t>(loads.size()) + 1, j.id, 10.0));
    Value model = plain_model(joints, members, {{left, "Pin", 90.0}, {right, "Roller", 90.0}}, loads);
    return {"Pratt truss of 8 panels", model, analysis_engine::analyze(model)};
}

// A simple beam of 8 m carrying 10, 12, …, 22 kN at every metre.
Case dense_point_loads(bool on_a_udl = false) {
    std::vector<logic::Load> loads;
    if (on_a_udl) loads.push_back(member_udl(1, 1, 5.0, std::nullopt, std::nullopt));
    for (int k = 1; k <= 7; ++k) loads.push_back(member_point(k + 1, 1, double(k), 8.0 + 2.0 * k));
    Value model = plain_model({{1, 0, 0}, {2, 8, 0}}, {{1, 1, 2}}, {{1, "Pin", 90.0}, {2, "Roller", 90.0}}, loads);
    return {on_a_udl ? "beam with dense point loads on a uniform load" : "beam with dense point loads", model,
            analysis_engine::analyze(model)};
}

// --- geometry of the recorded scene -------------------------------------------

bool meets(const draw::Box& a, const draw::Box& b) {
    return std::min(a[2], b[2]) - std::max(a[0], b[0]) > 0.5 && std::min(a[3], b[3]) - std::max(a[1], b[1]) > 0.5;
}

draw::Box grow(const draw::Box& b, double d) { return {b[0] - d, b[1] - d, b[2] + d, b[3] + d}; }

double distance(const draw::Box& b, P p) {
    const double dx = std::max({b[0] - p.x, 0.0, p.x - b[2]});
    const double dy = std::max({b[1] - p.y, 0.0, p.y - b[3]});
    return std::hypot(dx, dy);
}

// Whether the segment a–b passes through the box (exact clip).
bool crosses(P a, P b, const draw::Box& box) {
    double t0 = 0.0, t1 = 1.0;
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {a.x - box[0], box[2] - a.x, a.y - box[1], box[3] - a.y};
    for (int k = 0; k < 4; ++k) {
        if (p[k] == 0.0) {
            if (q[k] < 0.0) return false;
            continue;
        }
        const double r = q[k] / p[k];
        if (p[k] < 0.0) t0 = std::max(t0, r);
        else t1 = std::min(t1, r);
        if (t0 > t1) return false;
    }
    return true;
}

struct Mark {
    const RecordedItem* item;
    std::vector<std::pair<P, P>> segments;
    std::optional<draw::Box> disc;
    double half_width = 0.5;
};

std::vector<Mark> marks_of(const std::vector<RecordedItem>& items) {
    std::vector<Mark> out;
    for (const RecordedItem& it : items) {
        Mark m{&it, {}, std::nullopt, 0.5};
        const auto& c = it.coords;
        if (it.kind == ItemKind::Line) {
            m.half_width = it.options.width.value_or(1.0) / 2.0;
            for (std::size_t k = 0; k + 3 < c.size(); k += 2) m.segments.push_back({{c[k], c[k + 1]}, {c[k + 2], c[k + 3]}});
            // An arrowhead, 8 px long and 3 px either side of the shaft.
            const auto head = [&](P tip, P from) {
                const double L = std::hypot(tip.x - from.x, tip.y - from.y);
                if (L <= 0.0) return;
                const P u{(tip.x - from.x) / L, (tip.y - from.y) / L};
                const P base{tip.x - 8 * u.x, tip.y - 8 * u.y};
                m.segments.push_back({tip, {base.x - 4 * u.y, base.y + 4 * u.x}});
                m.segments.push_back({tip, {base.x + 4 * u.y, base.y - 4 * u.x}});
            };
            const std::string arrow = it.options.arrow.value_or("");
            if (c.size() >= 4 && (arrow == "last" || arrow == "both"))
                head({c[c.size() - 2], c[c.size() - 1]}, {c[c.size() - 4], c[c.size() - 3]});
            if (c.size() >= 4 && (arrow == "first" || arrow == "both")) head({c[0], c[1]}, {c[2], c[3]});
        } else if (it.kind == ItemKind::Polygon) {
            const std::size_t n = c.size() / 2;
            for (std::size_t k = 0; k < n; ++k)
                m.segments.push_back({{c[2 * k], c[2 * k + 1]}, {c[2 * ((k + 1) % n)], c[2 * ((k + 1) % n) + 1]}});
        } else if (it.kind == ItemKind::Oval) {
            m.disc = draw::Box{c[0], c[1], c[2], c[3]};
        } else if (it.kind == ItemKind::Arc) {
            const double cx = (c[0] + c[2]) / 2, cy = (c[1] + c[3]) / 2, r = (c[2] - c[0]) / 2;
            const double s = it.options.start.value_or(0.0), e = s + it.options.extent.value_or(90.0);
            m.half_width = it.options.width.value_or(1.0) / 2.0;
            P last{};
            for (int k = 0; k <= 36; ++k) {
                const double a = (s + (e - s) * k / 36.0) * std::numbers::pi / 180.0;
                const P q{cx + r * std::cos(a), cy - r * std::sin(a)};
                if (k > 0) m.segments.push_back({last, q});
                last = q;
            }
        } else {
            continue;
        }
        out.push_back(std::move(m));
    }
    return out;
}

std::string show(const RecordedItem& t, const draw::Box& b) {
    std::ostringstream o;
    o << '"' << t.options.text << "\" at (" << std::lround(b[0]) << ", " << std::lround(b[1]) << ")";
    return o.str();
}

bool starts_with(const std::string& s, const std::string& p) { return s.rfind(p, 0) == 0; }

// Every fault of one drawn scene, one per line.
std::string faults(TkMeasuredCanvas& c, const Value& model) {
    std::ostringstream out;
    std::vector<const RecordedItem*> texts;
    std::vector<draw::Box> boxes;
    for (const RecordedItem& it : c.items)
        if (it.kind == ItemKind::Text && it.options.text.find_first_not_of(' ') != std::string::npos) {
            texts.push_back(&it);
            boxes.push_back(c.text_box(it));
        }
    // The ink of a text: its box less a pixel all round.
    const auto ink = [&](std::size_t k) { return grow(boxes[k], -1.0); };
    for (std::size_t a = 0; a < texts.size(); ++a)
        for (std::size_t b = a + 1; b < texts.size(); ++b)
            if (meets(ink(a), ink(b)))
                out << "  " << show(*texts[a], boxes[a]) << " overlaps " << show(*texts[b], boxes[b]) << "\n";
    const std::vector<Mark> marks = marks_of(c.items);
    // A thin line with an end on a text's edge is that text's leader.
    const auto leader_of = [&](const Mark& m, std::size_t k) {
        if (m.item->kind != ItemKind::Line || m.item->options.width.value_or(1.0) > 1.0) return false;
        const auto& cc = m.item->coords;
        return distance(boxes[k], {cc[0], cc[1]}) < 2.0 || distance(boxes[k], {cc[cc.size() - 2], cc.back()}) < 2.0;
    };
    std::vector<bool> has_leader(texts.size(), false);
    for (std::size_t k = 0; k < texts.size(); ++k) {
        for (const Mark& m : marks) {
            if (leader_of(m, k)) {
                has_leader[k] = true;
                continue;
            }
            const draw::Box box = grow(ink(k), m.half_width);
            bool hit = m.disc && meets(*m.disc, box);
            for (const auto& [p, q] : m.segments)
                if (!hit && crosses(p, q, box)) hit = true;
            if (hit) {
                const auto& cc = m.item->coords;
                out << "  a " << draw::item_kind_name(m.item->kind) << " from (" << std::lround(cc[0]) << ", "
                    << std::lround(cc[1]) << ") runs through " << show(*texts[k], boxes[k]) << "\n";
                break;
            }
        }
    }

    // Where the marks are, read off the drawing: joint dots in joint order,
    // member lines in member order.
    const sc::PointLabels letters = sc::point_labels(model);
    std::map<std::string, P> joint;
    {
        std::vector<P> dots;
        for (const RecordedItem& it : c.items)
            if (it.kind == ItemKind::Oval && it.options.fill == std::optional<std::string>("#0f172a"))
                dots.push_back({(it.coords[0] + it.coords[2]) / 2, (it.coords[1] + it.coords[3]) / 2});
        std::size_t k = 0;
        for (const auto& [key, pos] : model.get("nodes").as_map()) {
            (void)pos;
            if (k < dots.size()) joint[letters.at(core::plain_record::to_int(Value(key)))] = dots[k];
            ++k;
        }
    }
    std::map<std::string, std::pair<P, P>> member;
    {
        const sc::MemberLabels names = sc::member_labels(model);
        std::vector<std::pair<P, P>> lines;
        for (const RecordedItem& it : c.items)
            if (it.kind == ItemKind::Line && it.options.fill == std::optional<std::string>("#1e293b"))
                lines.push_back({{it.coords[0], it.coords[1]}, {it.coords[2], it.coords[3]}});
        std::size_t k = 0;
        for (const Value& m : model.get("members").as_list())
            if (k < lines.size()) member[names.at(m.at(0).as_int())] = lines[k++];
    }
    const auto mid = [](const std::pair<P, P>& s) { return P{(s.first.x + s.second.x) / 2, (s.first.y + s.second.y) / 2}; };
    std::vector<const RecordedItem*> red_arrows, red_bands;
    for (const RecordedItem& it : c.items) {
        if (it.kind != ItemKind::Line || it.options.fill != std::optional<std::string>("#dc2626")) continue;
        (it.options.arrow ? red_arrows : red_bands).push_back(&it);
    }
    const auto near = [&](std::size_t k, P p, double limit, const char* what) {
        const double d = distance(boxes[k], p);
        if (d > limit) out << "  " << show(*texts[k], boxes[k]) << " is " << std::lround(d) << " px from its " << what << "\n";
    };
    // The distance of a box from the stretch t0 … t1 of segment a–b.
    const auto from_segment = [](const draw::Box& b, P a, P q, double t0, double t1) {
        double best = 1e300;
        for (int k = 0; k <= 64; ++k) {
            const double t = t0 + (t1 - t0) * k / 64.0;
            best = std::min(best, distance(b, {a.x + t * (q.x - a.x), a.y + t * (q.y - a.y)}));
        }
        return best;
    };
    const auto near_member = [&](std::size_t k, const std::string& name, double limit) {
        const auto& [a, q] = member.at(name);
        const double d = from_segment(boxes[k], a, q, 0.25, 0.75);
        if (d > limit) out << "  " << show(*texts[k], boxes[k]) << " is " << std::lround(d) << " px from its member's middle\n";
    };
    std::vector<const RecordedItem*> green_arrows;
    for (const RecordedItem& it : c.items)
        if (it.kind == ItemKind::Line && it.options.fill == std::optional<std::string>("#15803d")) green_arrows.push_back(&it);
    for (std::size_t k = 0; k < texts.size(); ++k) {
        const std::string& t = texts[k]->options.text;
        const double slack = has_leader[k] ? 30.0 : 0.0;
        if (joint.count(t)) {
            near(k, joint.at(t), 30.0 + slack, "joint");
        } else if (member.count(t)) {
            near_member(k, t, 30.0 + slack);
        } else if (const auto colon = t.find(": "); colon != std::string::npos && member.count(t.substr(0, colon))) {
            near_member(k, t.substr(0, colon), 30.0 + slack);
        } else if (starts_with(t, "L = ")) {
            // Its own member: the one whose length it gives and whose middle is nearest.
            double best = 1e300;
            for (const auto& [name, s] : member) best = std::min(best, distance(boxes[k], mid(s)));
            if (best > 90.0 + slack) out << "  " << show(*texts[k], boxes[k]) << " is " << std::lround(best) << " px from a member's middle\n";
        } else if (const auto eq = t.find(" = "); eq != std::string::npos && eq >= 2 && (t[eq - 1] == 'x' || t[eq - 1] == 'y') &&
                                                   joint.count(t.substr(0, eq - 1))) {
            // Its own arrow: the one of its direction that starts within
            // 50 px of its joint.
            const P J = joint.at(t.substr(0, eq - 1));
            const bool horizontal = t[eq - 1] == 'x';
            double best = 1e300;
            for (const RecordedItem* a : green_arrows) {
                const P p{a->coords[0], a->coords[1]}, q{a->coords[2], a->coords[3]};
                if ((std::abs(p.y - q.y) < 1e-9) != horizontal || std::hypot(p.x - J.x, p.y - J.y) > 50.0) continue;
                best = std::min(best, from_segment(boxes[k], p, q, 0.0, 1.0));
            }
            if (best < 1e300) {
                if (best > 30.0 + slack) out << "  " << show(*texts[k], boxes[k]) << " is " << std::lround(best) << " px from its arrow\n";
            } else {
                near(k, J, 80.0 + slack, "joint");
            }
        } else if (starts_with(t, "w = ")) {
            double best = 1e300;
            for (const RecordedItem* b : red_bands) {
                const auto& cc = b->coords;
                best = std::min(best, distance(boxes[k], {(cc[0] + cc[2]) / 2, (cc[1] + cc[3]) / 2}));
            }
            if (best > 30.0 + slack) out << "  " << show(*texts[k], boxes[k]) << " is " << std::lround(best) << " px from its load's band\n";
        } else if (t.size() > 3 && t.substr(t.size() - 3) == " kN") {
            // A point load: the tail of an arrow of its own value.  Loads of
            // one value share the check (dense loads are all different here).
            double best = 1e300;
            for (const RecordedItem* a : red_arrows) best = std::min(best, distance(boxes[k], {a->coords[0], a->coords[1]}));
            if (best > 30.0 + slack) out << "  " << show(*texts[k], boxes[k]) << " is " << std::lround(best) << " px from an arrow's tail\n";
        }
    }
    return out.str();
}

// Not a check: with $QV_SCENE_PNG naming a folder, each scene is written
// there as a picture, for a person to look at.
void picture(TkMeasuredCanvas& c, const std::string& name) {
    const char* dir = std::getenv("QV_SCENE_PNG");
    if (dir == nullptr || *dir == 0) return;
    namespace gfx = platform::gfx;
    gfx::RgbImage img(c.canvas_size[0], c.canvas_size[1], gfx::Rgb8{248, 250, 252});
    gfx::RgbPainter paint(img);
    const auto colour = [](const std::optional<std::string>& hex) {
        if (!hex || hex->size() != 7) return gfx::Rgb8{15, 23, 42};
        const auto byte = [&](int k) { return static_cast<std::uint8_t>(std::stoi(hex->substr(1 + 2 * k, 2), nullptr, 16)); };
        return gfx::Rgb8{byte(0), byte(1), byte(2)};
    };
    for (const Mark& m : marks_of(c.items)) {
        const auto& o = m.item->options;
        const gfx::Rgb8 ink = colour(m.item->kind == ItemKind::Line ? o.fill : o.outline);
        const int w = std::max(1, static_cast<int>(std::lround(o.width.value_or(1.0))));
        for (const auto& [p, q] : m.segments) paint.line(p.x, p.y, q.x, q.y, ink, m.item->kind == ItemKind::Line ? w : 1);
        if (m.disc) {
            const auto& d = *m.disc;
            if (o.fill && !o.fill->empty()) paint.fill(d[0], d[1], d[2], d[3], colour(o.fill));
            else paint.outline(d[0], d[1], d[2], d[3], ink, 1);
        }
    }
    for (const RecordedItem& it : c.items) {
        if (it.kind != ItemKind::Text) continue;
        const draw::Box b = c.text_box(it);
        c.font(it.options.font.value_or(draw::Font{})).draw(img, b[0], b[1], it.options.text, colour(it.options.fill), "la");
    }
    std::string file = name;
    std::replace(file.begin(), file.end(), ' ', '_');
    const std::string png = gfx::png_bytes(img);
    if (std::FILE* f = std::fopen((std::string(dir) + "/" + file + ".png").c_str(), "wb")) {
        std::fwrite(png.data(), 1, png.size(), f);
        std::fclose(f);
    }
}

std::vector<Case> cases() {
    return {three_span_beam(), portal(), three_hinged_frame(), pratt(), dense_point_loads(), dense_point_loads(true)};
}

// Whether the scene gives the uniform load's value, beside its band or,
// where it found no room there, in the note at its foot.
bool shows_uniform_load(const TkMeasuredCanvas& c, const std::string& value) {
    for (const RecordedItem& it : c.items)
        if (it.kind == ItemKind::Text &&
            (it.options.text == "w = " + value || it.options.text == "The distributed load on AB is w = " + value + "."))
            return true;
    return false;
}

TEST(SceneLabels, EveryLabelSitsBesideItsOwnMarkAndOverNoOther) {
    for (const Case& tc : cases()) {
        ASSERT_TRUE(tc.record.is_map()) << tc.name;
        for (const auto& [w, h] : {std::pair{640, 300}, std::pair{1000, 500}}) {
            for (const bool free_body : {false, true}) {
                TkMeasuredCanvas c;
                c.canvas_size = {w, h};
                sc::render_structure_scene(c, tc.model, &tc.record, free_body ? "Overall free-body diagram"
                                                                              : "Original structural model",
                                           free_body);
                picture(c, tc.name + (free_body ? " free body " : " structure ") + std::to_string(w));
                EXPECT_EQ(faults(c, tc.model), "")
                    << tc.name << (free_body ? ", free body" : ", structure") << " at " << w << " x " << h;
                // At 640 px the point loads at every metre leave the uniform
                // load's value no place along its band: the note gives it.
                if (tc.name == "beam with dense point loads on a uniform load") {
                    EXPECT_TRUE(shows_uniform_load(c, "5.00 kN/m")) << (free_body ? "free body" : "structure") << " at " << w;
                }
            }
        }
    }
}

}  // namespace
