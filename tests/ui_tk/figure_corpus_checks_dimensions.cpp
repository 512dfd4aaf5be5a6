// The dimension chains of a figure locate everything a student measures
// from: the horizontal chain below the structure has a tick at the x of
// every joint, support and hinge, of every load on a member (a point
// force's or couple's place, a distributed load's ends inside its member),
// of every redundant the figure draws and of every cut; the vertical
// chain at its left has one at the height of every joint (levels a
// hundredth of the whole height apart are one level; a cable's chain
// joins its supports alone) and of a load on an upright member.  A tick is one of the chain's own short upright (or level)
// lines in the dimension colour crossing its line.
#include "figure_corpus_checks_detail.hpp"

#include "core/numtext.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace figure_corpus {

namespace {

// A level of the model to be ticked, and what stands there.
struct Level {
    double at = 0.0;  // model coordinate
    std::string what;
};

// The x of the column of heights' line: the dimension colour's leftmost
// upright line left of every joint (`left`, the leftmost joint's x).
std::optional<double> column_line_x(const View& view, const std::vector<std::pair<Pt, Pt>>& lines, double s,
                                    double* left) {
    *left = 1e300;
    for (const auto& [k, at] : view.node) *left = std::min(*left, view.p(at).x);
    std::optional<double> xl;
    for (const auto& [p, q] : lines)
        if (std::fabs(p.x - q.x) < 0.5 && p.x < *left - 8.0 * s && std::fabs(p.y - q.y) > 0.5)
            if (!xl || p.x < *xl) xl = p.x;
    return xl;
}

}  // namespace

std::string dimension_faults(const Scene& scene, const View& view, const std::vector<Op>& ops, double s) {
    std::ostringstream out;
    bool has_x = false, has_y = false;
    for (const SceneDimension& d : scene.dimensions) {
        if (d.axis == "x") has_x = true;
        if (d.axis == "y") has_y = true;
    }
    if (!has_x && !has_y) return "";
    const Palette pal;
    std::vector<Level> xs, ys;
    // (A cable's heights are given by its sag: its vertical chain joins
    // its supports' levels alone.)
    const bool cable = std::any_of(scene.dimensions.begin(), scene.dimensions.end(),
                                   [](const SceneDimension& d) { return d.axis == "sag"; });
    for (const SceneNode& n : scene.nodes) {
        if (view.node.find(n.key) == view.node.end()) continue;
        xs.push_back({n.x, "joint " + n.key});
        const bool support = std::any_of(scene.supports.begin(), scene.supports.end(),
                                         [&](const SceneSupport& sup) { return sup.node == n.key; });
        if (!cable || support) ys.push_back({n.y, "joint " + n.key});
    }
    // Where along member `m` the distance t from its end i falls, in the
    // model, and whether the member stands upright.
    const auto along = [&](const std::string& m, double t, Level* x, Level* y, const std::string& what) {
        const auto it = std::find_if(scene.members.begin(), scene.members.end(),
                                     [&](const SceneMember& o) { return o.key == m; });
        if (it == scene.members.end() || view.node.find(it->i) == view.node.end() ||
            view.node.find(it->j) == view.node.end())
            return false;
        const Pt a = view.at_node(it->i), b = view.at_node(it->j);
        const double L = std::hypot(b.x - a.x, b.y - a.y);
        if (L <= 0.0 || t <= 1e-6 * L || t >= L * (1.0 - 1e-6)) return false;
        *x = {a.x + (b.x - a.x) * t / L, what};
        *y = {a.y + (b.y - a.y) * t / L, what};
        // (A load on an upright member is located by its height, any other
        // by its x.)
        return true;
    };
    const auto upright = [&](const std::string& m) {
        const auto it = std::find_if(scene.members.begin(), scene.members.end(),
                                     [&](const SceneMember& o) { return o.key == m; });
        if (it == scene.members.end()) return false;
        const Pt a = view.at_node(it->i), b = view.at_node(it->j);
        return std::fabs(b.x - a.x) <= 1e-6 * std::hypot(b.x - a.x, b.y - a.y);
    };
    const auto add = [&](const std::string& m, double t, const std::string& what) {
        Level x, y;
        if (!along(m, t, &x, &y, what)) return;
        (upright(m) ? ys : xs).push_back(upright(m) ? y : x);
    };
    for (const SceneLoad& ld : scene.loads) {
        // (A resultant stands where the text finds it.)
        if (!ld.member || !ld.a || ld.dashed) continue;
        const std::string what = (ld.unknown ? "the redundant " : "the load ") + ld.label.value_or(ld.type);
        add(*ld.member, *ld.a, what);
        if (ld.b) add(*ld.member, *ld.b, what + " (its end)");
    }
    for (const SceneCut& c : scene.cuts)
        if (c.a) add(c.member, *c.a, "the cut on " + c.member);

    // The chains as drawn.
    std::vector<std::pair<Pt, Pt>> lines;
    for (const Op& op : ops)
        if (op.kind == "line" && op.color == pal.dim && op.pts.size() == 2) lines.push_back({op.pts[0], op.pts[1]});
    const auto place = [](const std::vector<double>& ticks, double v) {
        double best = 1e300;
        for (double t : ticks) best = std::min(best, std::fabs(t - v));
        return best;
    };
    {
        const std::optional<double> row = dt::dimension_row_y(view, scene, s);
        std::vector<double> ticks;
        double lo = 1e300, hi = -1e300;
        for (const auto& [p, q] : lines) {
            if (std::fabs(p.x - q.x) < 0.5 && std::min(p.y, q.y) <= *row + 0.5 && std::max(p.y, q.y) >= *row + 5.0 * s)
                ticks.push_back(p.x);
            if (std::fabs(p.y - q.y) < 0.5 && std::fabs(p.y - *row) < 0.5)
                lo = std::min({lo, p.x, q.x}), hi = std::max({hi, p.x, q.x});
        }
        std::set<std::string> said;
        for (const Level& l : xs) {
            const double px = view.p(l.at, 0.0).x;
            if (px < lo - 1.5 || px > hi + 1.5) {
                if (said.insert(l.what).second)
                    out << "  the horizontal dimension chain does not reach " << l.what << " (x = "
                        << core::num::fixed_display(l.at, 2) << " m)\n";
                continue;
            }
            if (place(ticks, px) > 1.5 && said.insert(l.what).second)
                out << "  the horizontal dimension chain has no tick at " << l.what << " (x = "
                    << core::num::fixed_display(l.at, 2) << " m)\n";
        }
    }
    if (has_y && !ys.empty()) {
        // The vertical chain's line.
        double left = 0.0;
        const std::optional<double> xl = column_line_x(view, lines, s, &left);
        double lo_level = 1e300, hi_level = -1e300;
        for (const Level& l : ys) lo_level = std::min(lo_level, l.at), hi_level = std::max(hi_level, l.at);
        std::vector<double> ticks;
        if (xl)
            for (const auto& [p, q] : lines)
                if (std::fabs(p.y - q.y) < 0.5 && std::min(p.x, q.x) <= *xl - 5.0 * s && std::max(p.x, q.x) >= *xl + 0.5)
                    ticks.push_back(p.y);
        std::vector<double> ticked;  // as model levels
        for (double t : ticks) ticked.push_back(view.y0 + (view.p(0.0, view.y0).y - t) / view.scale);
        std::set<std::string> said;
        for (const Level& l : ys) {
            if (hi_level - lo_level <= 0.0) break;
            // (Levels a few centimetres apart are one: the springings of
            // an arch, one a little higher.  A level within a hundredth of
            // the height of a kept one is taken as it, and that one may
            // give way to a support's level or the top within a hundredth
            // again.)
            if (place(ticked, l.at) <= std::max(1.5 / view.scale, 0.02 * (hi_level - lo_level))) continue;
            if (said.insert(l.what).second)
                out << "  the vertical dimension chain has no tick at " << l.what << " (y = "
                    << core::num::fixed_display(l.at, 2) << " m, the nearest "
                    << core::num::fixed_display(place(ticked, l.at), 3) << " m off)\n";
        }
    }
    return out.str();
}

// Every tick of the row of lengths below the structure, and of the column
// of heights at its left, has the length to its neighbour given on each
// side: each stretch between two ticks next to each other is labelled with
// its own length ("2.00 m"), or equal stretches together as "n × a" (a a
// stretch's length), the label over or beside its stretch, on no line.
std::string chain_value_faults(const Scene& scene, const View& view, const std::vector<Op>& ops, double s) {
    const bool has_x = std::any_of(scene.dimensions.begin(), scene.dimensions.end(),
                                   [](const SceneDimension& d) { return d.axis == "x"; });
    const bool has_y = std::any_of(scene.dimensions.begin(), scene.dimensions.end(),
                                   [](const SceneDimension& d) { return d.axis == "y"; });
    if (!has_x && !has_y) return "";
    const Palette pal;
    std::vector<std::pair<Pt, Pt>> lines;
    std::vector<const Op*> labels;
    for (const Op& op : ops) {
        if (op.color != pal.dim) continue;
        if (op.kind == "line" && op.pts.size() == 2) lines.push_back({op.pts[0], op.pts[1]});
        if (op.kind == "text") labels.push_back(&op);
    }
    // A label's length and unit ("2.00 m", "3 × 1.50 ft"), and whether it
    // counts equal lengths.
    struct Given {
        double length;
        std::string unit;
        bool counted;
        const Op* op;
    };
    std::vector<Given> given;
    for (const Op* t : labels) {
        std::string text = t->text;
        bool counted = false;
        if (const auto x = text.find(" \u00d7 "); x != std::string::npos) {
            text = text.substr(x + std::string(" \u00d7 ").size());
            counted = true;
        }
        const auto sp = text.find(' ');
        if (sp == std::string::npos) continue;
        const auto v = core::num::parse_real(text.substr(0, sp));
        if (!v) continue;
        given.push_back({*v, text.substr(sp + 1), counted, t});
    }
    const auto per_metre = [](const std::string& unit) { return unit == "ft" ? 1.0 / 0.3048 : 1.0; };
    std::ostringstream out;
    // One chain: its ticks (as the pixel along it) and its line's pieces.
    // (`beside`: whether a label stands beside the stretch from a to b.)
    // No row or column merges two lengths: a stretch too short for its
    // label between two others as short (the heights of an arch's crown)
    // is given on its own as well.
    const auto check = [&](const char* which, std::vector<double> ticks, const std::vector<std::pair<double, double>>& spans,
                           const std::function<bool(const Op&, double, double)>& beside) {
        std::sort(ticks.begin(), ticks.end());
        // (Ticks within 1.5 px of each other read as one place: the length
        // from either is the one beside it, `ends` the last of each.)
        std::vector<double> kept, ends;
        for (const double t : ticks)
            if (kept.empty() || t - ends.back() > 1.5) kept.push_back(t), ends.push_back(t);
            else ends.back() = t;
        const auto on_line = [&](double a, double b) {
            return std::any_of(spans.begin(), spans.end(), [&](const std::pair<double, double>& sp) {
                return sp.first <= a + 1.0 && sp.second >= b - 1.0;
            });
        };
        for (std::size_t k = 0; k + 1 < kept.size(); ++k) {
            const double a = kept[k], b = kept[k + 1];
            if (!on_line(a, b)) continue;
            const double metres = (b - a) / view.scale;
            const bool labelled = std::any_of(given.begin(), given.end(), [&](const Given& g) {
                const auto matches = [&](double from, double to) {
                    const double want = (to - from) / view.scale * per_metre(g.unit);
                    return std::fabs(g.length - want) <= 0.0051 + 1e-6 * want;
                };
                if (!matches(a, b) && !matches(ends[k], b) && !matches(a, ends[k + 1]) && !matches(ends[k], ends[k + 1]))
                    return false;
                if (g.counted) return true;
                // (Beside its stretch: over it, or reaching to within an em
                // of it, along the chain.)
                return beside(*g.op, a, b);
            });
            if (!labelled)
                out << "  the " << which << " dimension chain's stretch of " << core::num::fixed_display(metres, 3)
                    << " m between its ticks (" << std::lround(a) << " to " << std::lround(b) << " px) is not given\n";
        }
    };
    if (has_x) {
        const std::optional<double> row = dt::dimension_row_y(view, scene, s);
        std::vector<double> ticks;
        std::vector<std::pair<double, double>> spans;
        for (const auto& [p, q] : lines) {
            if (std::fabs(p.x - q.x) < 0.5 && std::min(p.y, q.y) <= *row + 0.5 && std::max(p.y, q.y) >= *row + 5.0 * s)
                ticks.push_back(p.x);
            if (std::fabs(p.y - q.y) < 0.5 && std::fabs(p.y - *row) < 0.5 && std::fabs(p.x - q.x) > 8.0 * s)
                spans.push_back({std::min(p.x, q.x), std::max(p.x, q.x)});
        }
        check("horizontal", ticks, spans, [&](const Op& t, double a, double b) {
            return t.box.x1 >= a - 30.0 * s && t.box.x0 <= b + 30.0 * s;
        });
    }
    if (has_y && !view.node.empty()) {
        // The column's line; its ticks the level lines across it.
        double left = 0.0;
        const std::optional<double> xl = column_line_x(view, lines, s, &left);
        if (xl) {
            std::vector<double> ticks;
            std::vector<std::pair<double, double>> spans;
            for (const auto& [p, q] : lines) {
                if (std::fabs(p.y - q.y) < 0.5 && std::min(p.x, q.x) <= *xl - 5.0 * s && std::max(p.x, q.x) >= *xl + 0.5)
                    ticks.push_back(p.y);
                if (std::fabs(p.x - q.x) < 0.5 && std::fabs(p.x - *xl) < 0.5 && std::fabs(p.y - q.y) > 8.0 * s)
                    spans.push_back({std::min(p.y, q.y), std::max(p.y, q.y)});
            }
            // (Beside its stretch: left of the structure, reaching to
            // within an em of the stretch up or down, or led to it by a
            // thin line from its side to the chain's line between the
            // stretch's ticks.)
            // (A leader of one line, or of two joined end to end.)
            const auto led = [&](const Op& t, double a, double b) {
                const auto reaches = [&](Pt q) { return std::fabs(q.x - *xl) < 2.5 * s && q.y > a && q.y < b; };
                for (const auto& l : lines)
                    for (const auto& [p, q] : {l, std::pair{l.second, l.first}}) {
                        if (figure_test::distance(t.box, p) >= 3.0 * s) continue;
                        if (reaches(q)) return true;
                        for (const auto& m : lines)
                            for (const auto& [u, v] : {m, std::pair{m.second, m.first}})
                                if (&m != &l && std::hypot(u.x - q.x, u.y - q.y) < 0.5 && reaches(v)) return true;
                    }
                return false;
            };
            check("vertical", ticks, spans, [&](const Op& t, double a, double b) {
                return (t.box.x1 <= left && t.box.y1 >= a - 30.0 * s && t.box.y0 <= b + 30.0 * s) || led(t, a, b);
            });
        }
    }
    // Each length's label reads beside its stretch, off the row: not on
    // the row's own line or its ticks, where it would read as neither
    // stretch's.
    for (const Given& g : given) {
        const Box box = inner(g.op->box);
        const bool on_line = std::any_of(ops.begin(), ops.end(), [&](const Op& op) {
            if (op.kind != "line" && op.kind != "polyline") return false;
            if (op.color != pal.dim) return false;
            for (std::size_t p = 0; p + 1 < op.pts.size(); ++p)
                if (dt::seg_hits_box(op.pts[p], op.pts[p + 1], box)) return true;
            return false;
        });
        if (on_line)
            out << "  the length \"" << g.op->text << "\" at (" << std::lround(g.op->box.x0) << ", "
                << std::lround(g.op->box.y0) << ") stands on a line\n";
    }
    return out.str();
}

std::string joint_load_place_faults(const Scene& scene, const View& view, const std::vector<Op>& ops, double s) {
    std::ostringstream out;
    const Palette pal;
    const std::vector<DrawnArrow> arrows = arrows_of(ops);
    for (const SceneLoad& ld : scene.loads) {
        // (A load higher in its stack stands over the one below it.)
        if (!ld.node || ld.type != "point" || !ld.dx || !ld.dy || ld.stack != 0 || ld.unknown) continue;
        if (view.node.find(*ld.node) == view.node.end()) continue;
        const Pt J = view.p(view.at_node(*ld.node));
        const Pt dir = unit(Pt{*ld.dx, -*ld.dy});
        double best = 1e300;
        bool any = false;
        for (const DrawnArrow& a : arrows) {
            if (a.color != pal.load) continue;
            const Pt u = unit(a.tip - a.tail);
            if (u.x * dir.x + u.y * dir.y < std::cos(3.0 * std::numbers::pi / 180.0)) continue;
            any = true;
            best = std::min({best, std::hypot(a.tip.x - J.x, a.tip.y - J.y), std::hypot(a.tail.x - J.x, a.tail.y - J.y)});
        }
        if (any && best > 10.0 * s)
            out << "  the force " << ld.label.value_or("?") << " at joint " << *ld.node << " is drawn "
                << core::num::fixed_display(best / s, 0) << " px (times s) from its joint\n";
    }
    return out.str();
}

}  // namespace figure_corpus
