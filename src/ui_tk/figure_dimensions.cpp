// Dimension lines: chains of spans and storeys, and a cable's sag.
#include "ui_tk/figure_render.hpp"
#include "ui_tk/figure_pass.hpp"

#include "core/numtext.hpp"
#include "solution/scene_keys.hpp"
#include "units.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <optional>

namespace ui_tk::figure_render {

namespace detail {

// ---------------------------------------------------------------------------
// Dimension lines

std::vector<SceneDimension> dimension_groups(const Scene& scene, const View& view, double s,
                                             const TextMeasurer& measurer,
                                             const std::function<bool(const SceneDimension&)>& raise_ok,
                                             bool every_length, bool resultants) {
    // Equal lengths in a row or column whose labels do not fit their
    // lengths (the panels of a long truss, the storeys of a tall frame) are
    // given as one line over the whole run, "25 × 3.50 m", ticked at its
    // ends and at the supports it passes.
    const FontSpec font{11.0 * s, "serif", "regular"};
    auto pixels = [&](const SceneDimension& dim) {
        return dim.axis == "x" ? std::fabs(view.p(dim.to, 0.0).x - view.p(dim.from, 0.0).x)
                               : std::fabs(view.p(0.0, dim.to).y - view.p(0.0, dim.from).y);
    };
    auto room = [&](const SceneDimension& dim) {
        return dim.axis == "x" ? measurer.metrics(font, dim.label).advance + 10.0 * s : 16.0 * s;
    };
    // A chain keeps a tick at every support: no group or sum of lengths
    // passes over one (a span and the overhang beyond its support are
    // never given as one length).
    std::vector<double> support_x, support_y;
    for (const SceneSupport& sup : scene.supports) {
        if (view.node.find(sup.node) == view.node.end()) continue;
        const Pt at = view.at_node(sup.node);
        support_x.push_back(at.x);
        support_y.push_back(at.y);
    }
    // (So does every joint a redundant acts at on a released structure:
    // the spans of a continuous beam released at its inner supports are
    // dimensioned each on its own, as on the structure itself.)
    for (const SceneLoad& ld : scene.loads) {
        if (!ld.unknown || !ld.node || view.node.find(*ld.node) == view.node.end()) continue;
        const Pt at = view.at_node(*ld.node);
        support_x.push_back(at.x);
        support_y.push_back(at.y);
    }
    const auto at_support = [&](const std::string& axis, double level) {
        for (double v : axis == "x" ? support_x : support_y)
            if (std::fabs(v - level) <= 1e-6 * std::max(1.0, std::fabs(level))) return true;
        return false;
    };
    // A length's label as its number and the rest ("1.75 m": 1.75, " m").
    const auto split = [](const std::string& label) -> std::optional<std::pair<double, std::string>> {
        const auto sp = label.find(' ');
        if (sp == std::string::npos) return std::nullopt;
        const auto v = core::num::parse_real(label.substr(0, sp));
        if (!v) return std::nullopt;
        return std::pair{*v, label.substr(sp)};
    };
    // A length's unit as its label writes it ("2 × 0.49 ft": "ft"), and the
    // length from..to written in that unit with two decimals: the sum of
    // two lengths is their length itself, not the sum of their rounded
    // figures (8 × 0.49 ft and 0.98 ft make 4.91 ft, not 4.90 ft).
    const auto unit_of = [](const std::string& label) {
        const auto sp = label.rfind(' ');
        return sp == std::string::npos ? std::string() : label.substr(sp + 1);
    };
    const auto written = [](const std::string& unit, double from, double to) -> std::optional<std::string> {
        for (const std::string_view system : units::SYSTEMS) {
            const units::Quantity& q = units::quantity("length", system);
            if (q.text == unit) return core::num::fixed_display(std::fabs(to - from) * q.factor, 2) + " " + unit;
        }
        return std::nullopt;
    };
    // A length's label with its count ("25 × 3.50 m"); one alone as itself.
    const auto times = [](std::size_t n, const std::string& label) {
        return n == 1 ? label : core::num::integer(static_cast<std::int64_t>(n)) + " \u00d7 " + label;
    };
    // Two lengths are equal when their labels are and the lengths agree to
    // within the rounding of the levels they join (levels written to nine
    // decimals), relative to the lengths themselves.
    const auto equal = [](const SceneDimension& a, const SceneDimension& b) {
        const double la = std::fabs(a.to - a.from), lb = std::fabs(b.to - b.from);
        return a.axis == b.axis && a.label == b.label && std::fabs(la - lb) <= 1e-7 * std::max(la, lb);
    };
    // The chains measure the joints' levels; a load on a member (a point
    // force's or a couple's place, a distributed load's ends inside the
    // member, a redundant drawn on a primary structure) and a cut are
    // located on them as well: a length of the chain that such a place
    // falls inside is given as its parts (see below).  A place on an upright
    // member is located by its height, any other by its x.  (A resultant
    // drawn for a distributed load stands where the text finds it.)
    const std::vector<SceneDimension> dims = [&] {
        std::vector<double> at_x, at_y;
        const auto place = [&](const std::string& mkey, double t) {
            // (The member by the view's index of them: a figure of many
            // loads does not look each one's member up along the list.)
            const auto it = view.member.find(mkey);
            if (it == view.member.end() || it->second >= scene.members.size()) return;
            const SceneMember* m = &scene.members[it->second];
            if (m->key != mkey || view.node.find(m->i) == view.node.end() || view.node.find(m->j) == view.node.end())
                return;
            const Pt a = view.at_node(m->i), b = view.at_node(m->j);
            const double L = std::hypot(b.x - a.x, b.y - a.y);
            if (!(L > 0.0) || !std::isfinite(t) || t <= 1e-6 * L || t >= L * (1.0 - 1e-6)) return;
            if (std::fabs(b.x - a.x) <= 1e-6 * L) at_y.push_back(a.y + (b.y - a.y) * t / L);
            else at_x.push_back(a.x + (b.x - a.x) * t / L);
        };
        for (const SceneLoad& ld : scene.loads) {
            // (A document figure's row locates a resultant as well: the
            // moment equations take its arm from that place.)
            if (!ld.member || !ld.a || (ld.dashed && !resultants)) continue;
            place(*ld.member, *ld.a);
            if (ld.b) place(*ld.member, *ld.b);
        }
        for (const SceneCut& c : scene.cuts)
            if (c.a) place(c.member, *c.a);
        std::vector<SceneDimension> out;
        for (const SceneDimension& dim : scene.dimensions) {
            const std::vector<double>& levels = dim.axis == "x" ? at_x : dim.axis == "y" ? at_y : std::vector<double>{};
            std::vector<double> inside;
            const double lo = std::min(dim.from, dim.to), hi = std::max(dim.from, dim.to);
            const double least = 1e-6 * std::max(1.0, hi - lo);
            for (const double v : levels)
                if (v > lo + least && v < hi - least) inside.push_back(core::num::round_to(v, 9));
            std::sort(inside.begin(), inside.end());
            inside.erase(std::unique(inside.begin(), inside.end()), inside.end());
            // Places whose ticks would stand within three quarters of a
            // pixel (times s) of each other, or of an end, draw one tick:
            // the reader sees one place there, and a length between them
            // would be one that no line shows (two resultants a few
            // millimetres apart along a span of metres).  The first of
            // them stands for the rest.
            {
                const auto px = [&](double v) {
                    return dim.axis == "x" ? view.p(v, 0.0).x : view.p(0.0, v).y;
                };
                const double apart = 0.75 * s;
                std::vector<double> kept;
                for (const double v : inside) {
                    const double from_last = kept.empty() ? std::fabs(px(v) - px(lo)) : std::fabs(px(v) - px(kept.back()));
                    if (from_last >= apart && std::fabs(px(hi) - px(v)) >= apart) kept.push_back(v);
                }
                inside = std::move(kept);
            }
            const std::string unit = unit_of(dim.label);
            if (inside.empty() || !written(unit, 0.0, 1.0)) {
                out.push_back(dim);
                continue;
            }
            if (dim.from > dim.to) std::reverse(inside.begin(), inside.end());
            double from = dim.from;
            inside.push_back(dim.to);
            std::vector<SceneDimension> parts;
            bool room_for_all = true;
            for (const double to : inside) {
                SceneDimension part = dim;
                part.from = from;
                part.to = to;
                part.label = *written(unit, from, to);
                room_for_all = room_for_all && pixels(part) >= room(part);
                parts.push_back(std::move(part));
                from = to;
            }
            // Where a part would be too short for its label, the length
            // stays whole, ticked at the places inside it: a sum of a
            // short part and a neighbour would dimension neither.
            // (Along the row each part is given with its own length: a
            // tick with no length beside it locates nothing a reader can
            // measure; a part too short for its label by its line has it
            // a line higher or lower, see below.)
            if (room_for_all || every_length) {
                out.insert(out.end(), parts.begin(), parts.end());
            } else {
                SceneDimension whole = dim;
                inside.pop_back();
                whole.ticks.insert(whole.ticks.end(), inside.begin(), inside.end());
                out.push_back(std::move(whole));
            }
        }
        return out;
    }();
    // (A length's own ticks go with it into a run or a sum.)
    const auto ticks_of = [&](std::size_t i, std::size_t run, SceneDimension& into) {
        for (std::size_t k = 0; k < run; ++k) {
            into.ticks.insert(into.ticks.end(), dims[i + k].ticks.begin(), dims[i + k].ticks.end());
            if (k + 1 < run) into.ticks.push_back(dims[i + k].to);
        }
    };
    std::vector<SceneDimension> shown;
    for (std::size_t i = 0; i < dims.size();) {
        const SceneDimension& first = dims[i];
        std::size_t run = 1;
        while (i + run < dims.size() && equal(dims[i + run], first) && dims[i + run].from == dims[i + run - 1].to)
            ++run;
        // Where each length has room for its label, each is given.
        if (run == 1 || pixels(first) >= room(first)) {
            for (std::size_t k = 0; k < run; ++k) shown.push_back(dims[i + k]);
            i += run;
            continue;
        }
        SceneDimension group = first;
        group.to = dims[i + run - 1].to;
        group.label = times(run, first.label);
        // Ticked at every joint it spans, where its n parts end: "8 × 5.00
        // m" under a cable ticked at each of its joints, so that each part
        // reads as one length.
        group.ticks.clear();
        ticks_of(i, run, group);
        // Where "n × a" does not fit over the run but the sum of its
        // lengths does (the halves of a short span about a hinge), the run
        // gives the sum, ticked at each joint it passes so that the lengths
        // it adds show: a label too long for its line goes over the next
        // one's.
        if (const auto a = split(first.label); a && (!every_length || first.axis == "y") && pixels(group) < room(group)) {
            SceneDimension sum = group;
            sum.label = written(unit_of(first.label), group.from, group.to)
                            .value_or(core::num::fixed_display(a->first * static_cast<double>(run), 2) + a->second);
            if (pixels(sum) >= room(sum)) {
                group.label = sum.label;
                group.ticks.clear();
                ticks_of(i, run, group);
            }
        }
        shown.push_back(group);
        i += run;
    }
    // A dimension still too short for its label (the unequal levels of an
    // arch's joints) is given together with the next one in its chain, the
    // two lengths added ("0.25 m" and "0.50 m" as "0.75 m"), where both are
    // written in one unit.
    // Where the two meet at a support, or anywhere along the row of
    // lengths across, the short one stays on its own when it ends the chain
    // and the other has room (an overhang's label goes beyond the chain's
    // end); else the sum keeps a tick where they meet.
    const auto chain_end = [&](const std::string& axis, double level, bool low) {
        for (const SceneDimension& o : shown)
            if (o.axis == axis && (low ? o.to == level : o.from == level)) return false;
        return true;
    };
    // A run "n × a" with room for its label joins no other length where
    // the two have room for both labels side by side: a storey of its own
    // beside it keeps its own label rather than hide the run in a sum
    // ("4.50 m" under "24 × 3.50 m", not "88.50 m").
    const auto counted = [&](const SceneDimension& o) {
        return o.label.find("\u00d7") != std::string::npos && pixels(o) >= room(o);
    };
    const auto kept_apart = [&](const SceneDimension& a, const SceneDimension& b) {
        return (counted(a) || counted(b)) && pixels(a) + pixels(b) >= room(a) + room(b);
    };
    // A short length at a support between two with room for their labels
    // is given on its own rather than summed with a neighbour (a sum over a
    // support dimensions neither span), its label a line higher over its
    // own length (see dimensions), reaching an em past its ends at the
    // most; so are two short lengths at an end of the chain, each with its
    // label inside its own line, the end one's label beyond the chain's
    // end.  A longer run of short lengths
    // is summed as before (staggered, its labels would take their
    // neighbours' rows): by its line, between the end ticks' slashes, a
    // short length's label has no room.
    const auto inside_own = [&](const SceneDimension& o) {
        return o.axis == "x" && measurer.metrics(font, o.label).advance + 4.0 * s <= pixels(o);
    };
    const auto is_short = [&](const SceneDimension& o) { return pixels(o) < room(o); };
    // (A line higher, over the ticks, a label may reach a little past its
    // length's ends, an em at the most.)
    const auto over_own = [&](const SceneDimension& o) {
        return o.axis == "x" && measurer.metrics(font, o.label).advance <= pixels(o) + 24.0 * s;
    };
    const auto joined = [&](std::size_t a, std::size_t b) {
        return shown[a].axis == shown[b].axis && shown[a].to == shown[b].from;
    };
    // Whether length i's label by its line stands an em (and the labels'
    // margins) from its neighbour j's there, j where it is joined to i:
    // else, given on its own, it would leave that row for another.
    const auto middle = [&](const SceneDimension& o) { return (view.p(o.from, 0.0).x + view.p(o.to, 0.0).x) / 2.0; };
    const auto keeps_row = [&](std::size_t i, std::ptrdiff_t j) {
        if (j < 0 || static_cast<std::size_t>(j) >= shown.size()) return true;
        const auto o = static_cast<std::size_t>(j);
        if (!(o < i ? joined(o, i) : joined(i, o))) return true;
        const double gap = std::fabs(middle(shown[o]) - middle(shown[i])) -
                           (measurer.metrics(font, shown[o].label).advance + measurer.metrics(font, shown[i].label).advance) / 2.0;
        return gap >= 16.0 * s;
    };
    // Which of the two lengths k - 1 and k takes the higher row (0: none,
    // they are summed; 1: k; -1: k - 1).
    const auto staggered = [&](std::size_t k, bool last_whole) {
        if (!last_whole || k == 0 || !joined(k - 1, k)) return 0;
        const SceneDimension &p = shown[k - 1], &q = shown[k];
        const bool first = k < 2 || !joined(k - 2, k - 1), last = k + 1 >= shown.size() || !joined(k, k + 1);
        const auto i = static_cast<std::ptrdiff_t>(k);
        // (Where the figure finds a line higher taken, as under a support's
        // glyph close over the row, or a neighbour's label would leave its
        // row, the two are summed.)
        const auto may = [&](const SceneDimension& o) { return !raise_ok || raise_ok(o); };
        // (One between two with room: the chain's last one goes beyond
        // its end instead.)
        if (!is_short(p) && is_short(q) && over_own(q) && !last && !is_short(shown[k + 1]))
            return keeps_row(k - 1, i - 2) && keeps_row(k + 1, i + 2) && may(q) ? 1 : 0;
        if (!is_short(p) || !is_short(q) || !inside_own(p) || !inside_own(q)) return 0;
        if (first && (last || !is_short(shown[k + 1]))) return keeps_row(k + 1, i + 2) && may(q) ? 1 : 0;
        if (last && !is_short(shown[k - 2])) return keeps_row(k - 2, i - 3) && may(p) ? -1 : 0;
        return 0;
    };
    bool last_whole = false;      // whether merged.back() is shown[k - 1] itself
    bool last_staggered = false;  // and one of a staggered pair
    std::vector<SceneDimension> merged;
    for (std::size_t k = 0; k < shown.size(); ++k) {
        const SceneDimension& dim = shown[k];
        int raise = 0;
        // A short length next to another short one joins it rather than a
        // long one before it: only the two short lengths are summed, and
        // the long one keeps its own label.
        const bool next_short = k + 1 < shown.size() && shown[k + 1].axis == dim.axis &&
                                shown[k + 1].from == dim.to && unit_of(shown[k + 1].label) == unit_of(dim.label) &&
                                pixels(shown[k + 1]) < room(shown[k + 1]);
        if (!merged.empty()) {
            SceneDimension& last = merged.back();
            auto a = split(last.label), b = split(dim.label);
            // A run "k × a" too short for its label counts as its length,
            // in its unit.
            const std::string unit = unit_of(last.label);
            if (unit == unit_of(dim.label) && written(unit, last.from, last.to)) {
                const std::optional<std::pair<double, std::string>> whole{std::pair{0.0, " " + unit}};
                if (last.label.find("\u00d7") != std::string::npos) a = whole;
                if (dim.label.find("\u00d7") != std::string::npos) b = whole;
            }
            const bool last_short = pixels(last) < room(last), dim_short = pixels(dim) < room(dim);
            const bool support = at_support(dim.axis, dim.from);
            raise = support ? staggered(k, last_whole) : 0;
            // (The second of a staggered pair keeps apart from the next
            // length too, which has room for its label.)
            // A short length that ends a row beside one with room for its
            // label stays on its own, wherever the two meet (an overhang at
            // its support, a leaning leg's foot a metre past its head): its
            // label goes beyond the row's end, and the joint it starts at
            // stays located.
            const bool row = dim.axis == "x" || support;
            const bool end_apart = row && ((dim_short && !last_short && chain_end(dim.axis, dim.to, false)) ||
                                           (last_short && !dim_short && chain_end(last.axis, last.from, true)));
            const bool apart = end_apart || (support && (raise != 0 || last_staggered));
            if (raise < 0 && last.axis == dim.axis && last.to == dim.from) last.raised = true;
            // (Up the column, as along the row, every height is given on
            // its own, however short: a run of short heights, the levels of
            // an arch's crown, has its labels staggered, see dimensions.)
            const bool sums = !every_length;
            if (sums && last.axis == dim.axis && last.to == dim.from && a && b && a->second == b->second && !apart &&
                !kept_apart(last, dim) && (last_short || (dim_short && !next_short))) {
                // (Ticked where the two meet: every joint and every
                // place the chain locates keeps its tick in a sum.)
                last.ticks.push_back(dim.from);
                last.ticks.insert(last.ticks.end(), dim.ticks.begin(), dim.ticks.end());
                const double from = last.from;
                last.to = dim.to;
                last.label = written(unit, from, dim.to).value_or(core::num::fixed_display(a->first + b->first, 2) + a->second);
                last_whole = false;
                last_staggered = false;
                continue;
            }
        }
        merged.push_back(dim);
        last_whole = true;
        if (raise > 0) merged.back().raised = true;
        last_staggered = raise != 0;
    }
    // Along the row every length is given on its own, never summed with a
    // neighbour (a sum's inner tick would locate a place without its
    // length).  A length too short for its label between its end ticks
    // has it a line higher over its ticks, or a line lower under them
    // where the one before it took the higher line's room: a run of short
    // lengths alternates above and below, each label clear of the last one
    // in its row.
    // (Rows: 0 a line higher, 1 to ROWS - 1 that many lines lower; a
    // label that finds none of them free is placed where the figure finds
    // room by its line.)
    constexpr int ROWS = 3;
    std::array<double, ROWS> ends{};  // the last label's right edge in each row
    int last_row = -1;
    for (std::size_t k = 0; k < merged.size() && every_length; ++k) {
        SceneDimension& o = merged[k];
        if (o.axis != "x") continue;
        o.raised = false;
        if (k == 0 || merged[k - 1].axis != "x" || merged[k - 1].to != o.from) ends.fill(-1e300), last_row = -1;
        // (One that ends the row has its label beyond the end, where it
        // would crowd its neighbour's: see dimensions.)
        const bool row_end = k == 0 || merged[k - 1].axis != "x" || merged[k - 1].to != o.from ||
                             k + 1 == merged.size() || merged[k + 1].axis != "x" || merged[k + 1].from != o.to;
        if (!is_short(o) || row_end) continue;
        const double half = measurer.metrics(font, o.label).advance / 2.0;
        const double lo = middle(o) - half, hi = middle(o) + half, gap = 12.0 * s;
        // Above first, else below, each row clear of its last label (after
        // one above, below first: a run alternates).
        for (int n = 0; n < ROWS; ++n) {
            const int row = last_row == 0 ? (n + 1) % ROWS : n;
            if (lo < ends[static_cast<std::size_t>(row)] + gap || (row == 0 && raise_ok && !raise_ok(o))) continue;
            if (row == 0) o.raised = true;
            else o.lowered = row;
            ends[static_cast<std::size_t>(row)] = hi;
            last_row = row;
            break;
        }
    }
    return merged;
}

// Where a cable's sag line stands (see SagLine).
SagLine sag_line(const RenderContext& ctx, const View& view, const SceneDimension& dim, double s) {
    // The line stands at the sag point itself, so that its ends lie on
    // the chord and on the cable there.  Where a load's arrow comes down
    // to a joint at the sag point (a point load there, or the ends of a
    // uniform load's runs), the arrow would lie along the line and read
    // as the dimension, its value as the load's: the line then stands a
    // little to one side along the chord, tied to the chord and to the
    // joint by short extension lines, as a dimension is moved off a force.
    const double at_x = view.p(*dim.at, 0.0).x, top = view.p(0.0, dim.to).y, low = view.p(0.0, dim.from).y;
    const Pt chord_a = view.p(view.at_node(dim.i)), chord_b = view.p(view.at_node(dim.j));
    const bool arrow_at_sag = [&] {
        if (ctx.view_scene == nullptr) return false;
        const Scene& sc = *ctx.view_scene;
        const auto at_sag = [&](const std::string& key) {
            const auto n = std::find_if(sc.nodes.begin(), sc.nodes.end(), [&](const SceneNode& m) { return m.key == key; });
            return n != sc.nodes.end() && std::fabs(view.p(n->x, 0.0).x - at_x) <= 1.0;
        };
        for (const SceneLoad& ld : sc.loads) {
            if (ld.node && at_sag(*ld.node)) return true;
            if (ld.member && (ld.w1 || ld.w2))
                for (const SceneMember& m : sc.members)
                    if (m.key == *ld.member && (at_sag(m.i) || at_sag(m.j))) return true;
        }
        return false;
    }();
    // (To the side the chord falls: a load's name goes up the chord's
    // rising side of its arrow, where the line would stand between them.)
    const double side = chord_b.y <= chord_a.y ? (chord_b.x >= chord_a.x ? -1.0 : 1.0) : (chord_b.x >= chord_a.x ? 1.0 : -1.0);
    const double guess = arrow_at_sag ? at_x + side * 10.0 * s : at_x;
    // (Drawn, the line keeps clear of the arrows the first pass found:
    // a uniform load's stand all along the cable, a few pixels apart.
    // Nearest the sag point, 6 to 16 px off it on the rising side first,
    // at 5 px, times s, from any arrow; else as far from them as it can.)
    double x = guess;
    if (arrow_at_sag && !ctx.collecting) {
        const auto clearance = [&](double xx) {
            double g = 1e300;
            for (const auto& [p, q] : ctx.marks) {
                if (!(std::fabs(p.x - q.x) < 0.5 && std::fabs(p.y - q.y) > 8.0 * s)) continue;
                if (std::fabs(p.x - guess) <= 1.0) continue;  // the line itself, as the first pass drew it
                if (std::max(p.y, q.y) < std::min(top, low) || std::min(p.y, q.y) > std::max(top, low)) continue;
                g = std::min(g, std::fabs(p.x - xx));
            }
            return g;
        };
        double best = -1.0;
        bool found = false;
        for (const double way : {side, -side}) {
            for (const double k : {10.0, 8.0, 12.0, 6.0, 14.0, 16.0}) {
                const double xx = at_x + way * k * s, g = clearance(xx);
                if (g >= 5.0 * s) {
                    x = xx, found = true;
                    break;
                }
                if (g > best) best = g, x = xx;
            }
            if (found) break;
        }
    }
    return {x, guess, side, arrow_at_sag};
}

namespace {

// A cable's sag: the chord between its supports dashed, and a dimension
// line at the sag point from the chord down to the cable, ticked where it
// meets each, its length beside it (right of the line, else left, else
// under the cable by the line's lower end, where the loads over the cable
// leave no room beside it).
void sag_dimension(RenderContext& ctx, Canvas& d, const View& view, const SceneDimension& dim, double s,
                   std::optional<double> chain_y) {
    if (!dim.at || view.node.find(dim.i) == view.node.end() || view.node.find(dim.j) == view.node.end()) return;
    const Rgb c = ctx.palette.dim;
    const double w = std::max(1.0, std::trunc(s));
    const Pt chord_a = view.p(view.at_node(dim.i)), chord_b = view.p(view.at_node(dim.j));
    dashed(d, chord_a, chord_b, c, w, 6.0 * s);
    // The labels placed after the sag's own (the loads' names and values,
    // the reactions') keep a gap off the whole chord, its gaps between the
    // dashes too: a name on the dashed line reads as struck through.  The
    // chord is blocked in short pieces, so that the band round a sloping
    // chord stays narrow.
    // (Only its part on the figure, where the labels go.)
    struct BlockChord {
        RenderContext& ctx;
        Pt a, b;
        double s;
        Box figure;
        ~BlockChord() {
            if (ctx.collecting || !pass::clip_to(a, b, figure)) return;
            const double L = std::hypot(b.x - a.x, b.y - a.y);
            const int n = std::max(1, pass::trunc_int(std::ceil(L / (4.0 * s))));
            const auto at = [&](int k) {
                const double t = static_cast<double>(k) / n;
                return Pt{a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)};
            };
            for (int k = 0; k < n; ++k) block(ctx, at(k), at(k + 1), 2.0 * s);
        }
    } chord_blocked{ctx, chord_a, chord_b, s,
                    {-4.0 * s, -4.0 * s, d.width() + 4.0 * s, d.height() + 4.0 * s}};
    const double at_x = view.p(*dim.at, 0.0).x, top = view.p(0.0, dim.to).y, low = view.p(0.0, dim.from).y;
    const SagLine line = sag_line(ctx, view, dim, s);
    const bool arrow_at_sag = line.aside;
    const double side = line.side, guess = line.guess, x = line.x;
    if (std::fabs(x - guess) > 1.0) block(ctx, {x, top}, {x, low}, 2.0 * s);
    d.line({x, top}, {x, low}, c, w);
    for (double yy : {top, low}) d.line({x - 4.0 * s, yy + 4.0 * s}, {x + 4.0 * s, yy - 4.0 * s}, c, w);
    if (arrow_at_sag)
        for (double yy : {top, low}) d.line({at_x + side * 3.0 * s, yy}, {x + side * 3.0 * s, yy}, c, std::max(1.0, std::trunc(s)) * 0.75);
    // The vertical marks other than this line's own: the loads' arrows.
    // (A point load's arrow at a loaded sag point runs along the line
    // itself: a text beside the line stands beside that arrow as beside
    // the line, between it and no other, and is no more among the loads.)
    std::vector<std::pair<Pt, Pt>> uprights, along;
    for (const auto& [p, q] : ctx.marks) {
        if (!(std::fabs(p.x - q.x) < 0.5 && std::fabs(p.y - q.y) > 8.0 * s)) continue;
        const bool own = (std::fabs(p.x - x) <= 1.0 || std::fabs(p.x - guess) <= 1.0) && std::fabs(std::min(p.y, q.y) - std::min(top, low)) <= 1.0 &&
                         std::fabs(std::max(p.y, q.y) - std::max(top, low)) <= 1.0;
        if (own) continue;
        (std::fabs(p.x - x) <= 1.0 ? along : uprights).push_back(p.y < q.y ? std::pair{p, q} : std::pair{q, p});
    }
    // A place reads as the sag's where it stands on no chord, over no
    // arrow's upper end (between a load's name and its arrow, where it
    // reads as the load's value) and not between two arrows at their
    // height (among the loads).
    const auto reads_as_sag = [&](const Box& b) {
        if (seg_hits_box(chord_a, chord_b, Box{b.x0 - s, b.y0 - s, b.x1 + s, b.y1 + s})) return false;
        bool left = false, right = false;
        const double y = (b.y0 + b.y1) / 2.0;
        for (const auto& [up, down] : along)
            if (up.x >= b.x0 - 4.0 * s && up.x <= b.x1 + 4.0 * s && up.y - b.y1 > -2.0 * s && up.y - b.y1 < 20.0 * s)
                return false;
        for (const auto& [up, down] : uprights) {
            if (up.x >= b.x0 - 4.0 * s && up.x <= b.x1 + 4.0 * s && up.y - b.y1 > -2.0 * s && up.y - b.y1 < 20.0 * s)
                return false;
            if (y < up.y || y > down.y) continue;
            if (up.x <= b.x0 && b.x0 - up.x < 24.0 * s) left = true;
            if (up.x >= b.x1 && up.x - b.x1 < 24.0 * s) right = true;
        }
        return !(left && right);
    };
    const FontSpec font{11.0 * s, "serif", "regular"};
    // Beside the line, its full text ("f = 5.00 m").
    const auto beside = [&](const std::string& label, bool* dropped) {
        const double width = d.advance(label, font);
        const double mid = (top + low) / 2.0, shift = 16.0 * s + width;
        // (At its middle first, then up and down the line in steps, to the
        // right of it before the left at each height: between a sloping
        // chord and the cable the room is a narrow band.)
        std::vector<Pt> offsets;
        for (const double dy : {0.0, -6.0, 6.0, -12.0, 12.0, -18.0, 18.0, -24.0, 24.0})
            for (const double dx : {0.0, -shift})
                if (std::fabs(dy) * s <= std::max(12.0 * s, std::fabs(low - top) / 2.0)) offsets.push_back({dx, dy * s});
        std::vector<Pt> places;
        for (const Pt& o : offsets) {
            const Pt q{x + 8.0 * s + o.x, mid + o.y};
            if (ctx.collecting || reads_as_sag(d.text_box(q, "lm", label, font))) places.push_back(q);
        }
        if (places.empty()) {
            *dropped = true;
            return;
        }
        std::vector<Pt> around;
        for (std::size_t k = 1; k < places.size(); ++k) around.push_back({places[k].x - places[0].x, places[k].y - places[0].y});
        // (One place alone is still tried as if among others: clear of lines.)
        if (around.empty()) around.push_back({0.0, 0.0});
        text(ctx, d, places[0], label, 11.0 * s, c, "lm", "regular", "serif", around, false, 0.0, 0, dropped);
    };
    // Under a load's arrows all along the cable (a uniform load over it),
    // a text beside the line would stand among the arrows and read as the
    // load's: it goes under the cable instead, below the line's lower end,
    // clear of the joint letters there, and a short leader up to that end
    // makes it the sag's.
    const auto under = [&](const std::string& label, bool* dropped) {
        std::vector<Pt> around;
        // (Between the joint letters under the cable and the span's
        // chain below them, never beyond the chain.)
        const double hw = d.advance(label, font) / 2.0, hh = 7.0 * s;
        for (const double down : {0.0, -3.0, 3.0, 6.0, -6.0, 9.0, 12.0})
            for (const double side : {0.0, 8.0, -8.0, 16.0, -16.0, 24.0, -24.0, 32.0, -32.0, 40.0, -40.0})
                if ((down != 0.0 || side != 0.0) && side * s < hw) around.push_back({side * s, down * s});
        const Pt base{x, low + 26.0 * s};
        const Pt foot{x, low + 3.0 * s};
        // Whether the leader from `from` up to the line's foot crosses a
        // member (the cable falling away from the foot on that side).
        const auto crosses_member = [&](Pt from) {
            const auto side = [](Pt o, Pt a, Pt b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); };
            for (const auto& [p, q] : ctx.segments) {
                const double d1 = side(p, q, from), d2 = side(p, q, foot), d3 = side(from, foot, p), d4 = side(from, foot, q);
                if (((d1 > 0.0) != (d2 > 0.0)) && ((d3 > 0.0) != (d4 > 0.0))) return true;
            }
            return false;
        };
        // Only places whose leader runs clear of the labels already
        // written (the joint letters under the cable) and of the members,
        // and whose text stands across the line's foot, where it reads as
        // the line's, or (where a joint letter stands under the foot)
        // just beside it, its leader slanting up from its nearer corner.
        const auto clear = [&](Pt p, bool across) {
            if (across && (p.x - hw > x - 2.0 * s || p.x + hw < x + 2.0 * s)) return false;
            if (chain_y && p.y + hh > *chain_y - 9.0 * s) return false;
            const Pt from{std::clamp(x, p.x - hw, p.x + hw), p.y - hh};
            // (Its last pixels by the cable may touch the room a load's
            // arrow keeps round its joint there.)
            const Pt near_foot{foot.x + (from.x - foot.x) * 3.0 * s / std::max(from.y - foot.y, 3.0 * s), foot.y + 3.0 * s};
            for (const Box& b : ctx.placed)
                if (seg_hits_box(from, near_foot, Box{b.x0 - s, b.y0 - s, b.x1 + s, b.y1 + s})) return false;
            return !(from.x != x && crosses_member(from));
        };
        std::vector<Pt> places;
        places.push_back(base);
        for (const Pt& o : around) places.push_back({base.x + o.x, base.y + o.y});
        std::erase_if(places, [&](Pt p) { return !clear(p, true); });
        std::vector<Pt> aside;
        for (const double down : {14.0, 22.0, 30.0})
            for (const double gap : {4.0, 12.0, 20.0, 28.0})
                for (const double way : {1.0, -1.0}) {
                    const Pt p{x + way * (hw + gap * s), low + down * s + hh};
                    if (std::hypot(gap * s, p.y - hh - foot.y) <= 44.0 * s && clear(p, false)) aside.push_back(p);
                }
        places.insert(places.end(), aside.begin(), aside.end());
        const std::size_t before = ctx.placed.size();
        if (places.empty()) {
            *dropped = true;
            return;
        }
        std::vector<Pt> rest;
        for (std::size_t k = 1; k < places.size(); ++k) rest.push_back({places[k].x - places[0].x, places[k].y - places[0].y});
        text(ctx, d, places[0], label, 11.0 * s, c, "mm", "regular", "serif", rest, false, 0.0, 0, dropped);
        if (!*dropped && ctx.placed.size() > before) {
            const Box& b = ctx.placed.back();
            const Pt from{std::clamp(x, b.x0, b.x1), b.y0 - 1.0 * s};
            d.line(from, foot, c, std::max(1.0, std::trunc(s)) * 0.75);
            ctx.marks.push_back({from, foot});
        }
    };
    // Under a spread load's arrows no place beside the line reads as the
    // sag's: its value goes under the cable, tied to the line's foot by a
    // leader.  The way down from the foot is kept for that leader (a mark
    // of the pass that finds the marks, drawn on no figure), so that the
    // joint letters under the cable stand aside of it, not under the foot.
    if (ctx.collecting && ctx.view_scene != nullptr &&
        std::any_of(ctx.view_scene->loads.begin(), ctx.view_scene->loads.end(),
                    [](const SceneLoad& ld) { return ld.member && (ld.w1 || ld.w2); }))
        for (const double side : {-3.0, 3.0})
            d.line({x + side * s, low + 2.0 * s}, {x + side * s, low + 18.0 * s}, c, w);
    bool dropped = false;
    beside(dim.label, &dropped);
    if (!dropped || ctx.collecting) return;
    // Where the full text finds no free place beside the line, it goes
    // under the cable; where not even there, the legend gives it and the
    // symbol alone stands by the line's foot; where not even the symbol
    // finds a free place, the legend alone gives the sag: a letter on the
    // loads' arrows would read as theirs.
    dropped = false;
    under(dim.label, &dropped);
    if (!dropped) return;
    const auto eq = dim.label.find(" = ");
    if (eq != std::string::npos) {
        dropped = false;
        under(dim.label.substr(0, eq), &dropped);
    }
    ctx.legend.push_back({dim.label, c});
}

// Below the structure, and below its vertical reaction arrows (or the
// forces hanging from its lowest joints) where it has some.
double row_y(const View& view, const Scene& scene, double s) {
    bool vertical = false;
    for (const SceneReaction& r : scene.reactions)
        if (r.type && *r.type == solution::scene_keys::TYPE_FORCE && std::fabs(r.dy.value_or(0.0)) > 0.5)
            vertical = true;
    // (A cable's sag under a spread load is written under the cable, by
    // the sag line's foot, between the joint letters and this row: the row
    // leaves it a line's room more.)
    const bool sag_under = std::any_of(scene.dimensions.begin(), scene.dimensions.end(),
                                       [](const SceneDimension& d) { return d.axis == solution::scene_keys::SAG; }) &&
                           std::any_of(scene.loads.begin(), scene.loads.end(),
                                       [](const SceneLoad& ld) { return ld.member && (ld.w1 || ld.w2); });
    return view.p(0.0, view.y0).y + ((vertical || view.hanging_below ? 86.0 : 52.0) + (sag_under ? 14.0 : 0.0)) * s;
}

}  // namespace

std::optional<double> dimension_row_y(const View& view, const Scene& scene, double s) {
    for (const SceneDimension& dim : scene.dimensions)
        if (dim.axis == "x") return row_y(view, scene, s);
    return std::nullopt;
}

namespace {

// The chain of `scene`'s lengths along the row at ybot, and its heights.
void chains(RenderContext& ctx, Canvas& d, const View& view, const Scene& scene, double s, const double ybot) {
    if (scene.dimensions.empty()) return;
    double xleft = view.p(view.x0, 0.0).x - 52.0 * s;
    const Rgb c = ctx.palette.dim;
    const double w = std::max(1.0, std::trunc(s));
    // A label a line higher over its own length (see dimension_groups)
    // where that place is free of the marks and the labels placed so far.
    const FontSpec raised_font{11.0 * s, "serif", "regular"};
    // (A document figure gives every length along the row and up the
    // column on its own: see dimension_groups.)
    const std::vector<SceneDimension> shown = dimension_groups(
        scene, view, s, d.measurer(),
        [&](const SceneDimension& dim) {
            if (ctx.collecting) return true;
            const Pt at{(view.p(dim.from, 0.0).x + view.p(dim.to, 0.0).x) / 2.0, ybot - 25.0 * s};
            return fit(ctx, d, {at}, dim.label, raised_font, "mm", 2.0 * s, true).free;
        },
        true, ctx.document);
    bool shifted = false;  // the marks found before stand where the line was
    // A sideways load's arrow that would start on the ticks of the storeys'
    // dimension line (its tail within reach of them) moves the line further
    // out, where the figure has the room for it and its labels.
    {
        double ya = 1e300, yb = -1e300, widest = 0.0;
        for (const SceneDimension& dim : shown)
            if (dim.axis != "x") {
                for (const double t : {dim.from, dim.to}) ya = std::min(ya, view.p(0.0, t).y), yb = std::max(yb, view.p(0.0, t).y);
                widest = std::max(widest, d.advance(dim.label, {11.0 * s, "serif", "regular"}));
            }
        double tail = 1e300;
        for (const auto& [p, q] : ctx.marks.items()) {
            if (std::fabs(p.y - q.y) > 0.5 || std::fabs(p.x - q.x) < 12.0 * s) continue;
            const double left = std::min(p.x, q.x);
            // (The dimension line's own ticks are no load.)
            if (left > xleft - 9.0 * s && std::max(p.x, q.x) < xleft + 9.0 * s) continue;
            if (p.y < ya - 1.0 || p.y > yb + 1.0 || left < xleft - 9.0 * s || left > xleft + 16.0 * s) continue;
            tail = std::min(tail, left);
        }
        // As far out as 16 px beyond the tail, or as the labels' room on
        // the figure allows, so long as the ticks end clear of the tail.
        const double moved = std::max(tail - 16.0 * s, 10.0 * s + widest);
        if (tail < 1e300 && moved < xleft && moved + 7.0 * s <= tail - 3.0 * s) {
            xleft = moved;
            shifted = true;
        }
    }
    // A cable's sag first: its value has few places by its line, and the
    // span's labels have others along theirs.
    for (const SceneDimension& dim : shown)
        if (dim.axis == solution::scene_keys::SAG) sag_dimension(ctx, d, view, dim, s, dimension_row_y(view, scene, s));
    // A length at an end of the row whose label, over its own line, would
    // stand within an em of its neighbour's ("1.50 m 4.50 m": a short
    // overhang beside its span) is written beyond that end instead, where
    // the row has nothing else.
    const FontSpec dim_font{11.0 * s, "serif", "regular"};
    const auto first_box = [&](const SceneDimension& dim) {
        return d.text_box({(view.p(dim.from, 0.0).x + view.p(dim.to, 0.0).x) / 2.0, ybot - 9.0 * s}, "mm", dim.label,
                          dim_font);
    };
    const auto crowds = [&](const SceneDimension& dim, const SceneDimension& other) {
        // (Beside a neighbour whose label stands a line higher, a length
        // with room for its own keeps it by its line.)
        if (other.raised && std::fabs(view.p(dim.to, 0.0).x - view.p(dim.from, 0.0).x) >=
                                d.advance(dim.label, dim_font) + 10.0 * s)
            return false;
        const Box p = first_box(dim), q = first_box(other);
        return std::max(q.x0 - p.x1, p.x0 - q.x1) < 12.0 * s;
    };
    const auto beyond_end = [&](std::size_t k) -> int {
        const SceneDimension& dim = shown[k];
        // (Not a run of parts, "2 × 2.00 m": beyond its end tick it would
        // read as a length past that end.)
        if (dim.axis != "x" || dim.label.find("\u00d7") != std::string::npos) return 0;
        const auto x_at = [&](std::size_t o) { return shown[o].axis == "x"; };
        bool before = false, after = false;
        for (std::size_t o = 0; o < shown.size(); ++o) {
            if (o == k || !x_at(o)) continue;
            if (shown[o].to == dim.from) before = true;
            if (shown[o].from == dim.to) after = true;
        }
        for (std::size_t o = 0; o < shown.size(); ++o) {
            if (o == k || !x_at(o)) continue;
            if (!before && shown[o].from == dim.to && crowds(dim, shown[o])) return -1;
            if (!after && shown[o].to == dim.from && crowds(dim, shown[o])) return 1;
        }
        return 0;
    };
    // A length's label at `first`, else at the first free place of
    // `places` (offsets from it), else at the one of them that stands on
    // no line or mark, where it covers the least of the labels placed so
    // far: on the chain's own line or a neighbour's tick it would read as
    // neither's.  None of those: the nearest such place of `column`
    // (places further along the chain or out from it).  Written where no
    // place is free too: a tick without its length locates nothing.  (The
    // reactions' arrows are drawn after the chains: their shafts are kept
    // off as well.)
    const auto on_shaft = [&](const Box& box) {
        // (Nor off the figure.)
        if (box.x0 < 0.0 || box.y0 < 0.0 || box.x1 > d.width() || box.y1 > d.height()) return true;
        const Box t{box.x0 - s, box.y0 - s, box.x1 + s, box.y1 + s};
        return std::any_of(ctx.reaction_shafts.begin(), ctx.reaction_shafts.end(),
                           [&](const std::pair<Pt, Pt>& r) { return seg_hits_box(r.first, r.second, t); });
    };
    // A length's label keeps an em from the labels beside it on its line
    // ("1.23 m 1.40 m" would read as one text): a place nearer one is not
    // free.
    const auto crowds_line = [&](const Box& box) {
        const Box q{box.x0 - 12.0 * s, box.y0, box.x1 + 12.0 * s, box.y1};
        return ctx.placed.visit(q, [&](std::uint32_t k) {
            const Box& p = ctx.placed[k];
            return p.y0 < box.y1 && box.y0 < p.y1 && p.x0 < q.x1 && q.x0 < p.x1;
        });
    };
    // (`stacked`: `first` is a place in the column's stack, planned clear
    // of the column's other labels: a label on its line across the chain's
    // line does not crowd it.)
    const auto length_label = [&](const std::string& label, Pt first, const std::vector<Pt>& places,
                                  const std::vector<Pt>& column, const char* anchor, bool stacked,
                                  const FontSpec& font) -> std::optional<Box> {
        if (ctx.collecting) return std::nullopt;
        std::vector<Pt> all{first};
        for (const Pt& o : places) all.push_back({first.x + o.x, first.y + o.y});
        // (A free place of either list before any that covers a label.)
        std::optional<Fit> best;
        double least = 0.0;
        for (const std::vector<Pt>* list : std::array<const std::vector<Pt>*, 2>{&all, &column}) {
            for (const Pt& p : *list) {
                // (A place in the stack stands a pitch from its neighbours,
                // 2 px apart: kept a pixel from them, not the usual two,
                // which its neighbour's box would meet by the rounding.)
                const bool in_stack = stacked && list == &all && &p == &all.front();
                const Fit f = fit(ctx, d, {p}, label, font, anchor, (in_stack ? 1.0 : 2.0) * s, true);
                if (on_shaft(f.box)) continue;
                if (f.free && (in_stack || !crowds_line(f.box))) {
                    best = f;
                    least = -1.0;
                    break;
                }
                if (line_cover(ctx, f.box) > 0.0 || on_mark(ctx, f.box)) continue;
                // (One an em from a label on its line reads as part of it:
                // any place that covers a little of a label comes first.)
                const double cost = overlap(ctx, f.box, 2.0 * s) + (crowds_line(f.box) ? 1e6 * s * s : 0.0);
                if (!best || cost < least) best = f, least = cost;
            }
            if (least < 0.0) break;
        }
        if (!best) {
            const std::size_t before = ctx.placed.size();
            text(ctx, d, first, label, font.size, c, anchor, "regular", "serif", places);
            if (ctx.placed.size() > before) return ctx.placed.back();
            return std::nullopt;
        }
        ctx.placed.push_back(best->box);
        took_text(ctx, best->box, label);
        d.text(best->point, anchor, label, font, c);
        return best->box;
    };
    // Up the column every height has its own label, centred on its own
    // stretch beside the line.  Where heights are too short for their
    // labels there (a run of them, an arch's crown), the labels stand one
    // a line over the other in the order of their heights, each as near
    // its own stretch as the ones below it leave room (moved down where
    // they would leave the figure at its top), and each moved off its
    // stretch is led by a thin line to the chain's line at the stretch's
    // middle.  The stack's labels end together, as far out from the line
    // as leaves their leaders room, so that no leader crosses a label, and
    // no two cross: both ends climb in the same order.  Where the figure's
    // edge leaves them no such room, the column's labels are written
    // smaller, down to 9 px.  (From the bottom up; each its own place,
    // anchor "rm".)
    struct ColumnPlace {
        Pt at;
        std::optional<double> led_to;  // the height its leader runs to
        bool stacked = false;          // one of a stack (moved, or beside one moved)
    };
    std::map<std::size_t, ColumnPlace> column_place;
    FontSpec column_font = dim_font;
    {
        std::vector<std::size_t> heights;
        for (std::size_t at = 0; at < shown.size(); ++at)
            if (shown[at].axis == "y") heights.push_back(at);
        const auto middle_of = [&](std::size_t at) {
            return (view.p(0.0, shown[at].from).y + view.p(0.0, shown[at].to).y) / 2.0;
        };
        // (Bottom first, by the middles of their stretches.)
        std::stable_sort(heights.begin(), heights.end(),
                         [&](std::size_t p, std::size_t q) { return middle_of(p) > middle_of(q); });
        std::vector<double> own(heights.size()), y(heights.size());
        for (std::size_t k = 0; k < heights.size(); ++k) own[k] = middle_of(heights[k]);
        double tall = 0.0, stack_wide = 0.0;
        const auto moved_at = [&](std::size_t q) { return std::fabs(y[q] - own[q]) > 0.5; };
        const auto in_stack = [&](std::size_t k) {
            return moved_at(k) || (k > 0 && moved_at(k - 1)) || (k + 1 < heights.size() && moved_at(k + 1));
        };
        for (const double size : {11.0, 10.0, 9.0}) {
            column_font = {size * s, "serif", "regular"};
            tall = 0.0;
            for (const std::size_t at : heights) {
                const Box b = d.text_box({0.0, 0.0}, "rm", shown[at].label, column_font);
                tall = std::max(tall, b.y1 - b.y0);
            }
            const double pitch = tall + 2.0 * s;
            for (std::size_t k = 0; k < heights.size(); ++k) y[k] = k > 0 ? std::min(own[k], y[k - 1] - pitch) : own[k];
            for (std::size_t k = heights.size(); k-- > 0;)
                y[k] = std::max(y[k], k + 1 < heights.size() ? y[k + 1] + pitch : 4.0 * s + tall / 2.0);
            stack_wide = 0.0;
            for (std::size_t k = 0; k < heights.size(); ++k)
                if (in_stack(k)) stack_wide = std::max(stack_wide, d.advance(shown[heights[k]].label, column_font));
            if (xleft - 16.0 * s - stack_wide >= 4.0 * s) break;
        }
        for (std::size_t k = 0; k < heights.size(); ++k) {
            const SceneDimension& dim = shown[heights[k]];
            const double a = view.p(0.0, dim.from).y, b = view.p(0.0, dim.to).y;
            // (Beside the line a label whose height takes in its
            // neighbours' ticks keeps clear of their crossbars, 7 px either
            // side of the line.)
            const double usual = std::fabs(a - b) < tall + 4.0 * s ? 10.0 * s : 8.0 * s;
            const bool stacked = in_stack(k);
            double x = xleft - (stacked ? 16.0 * s : usual);
            if (stacked) x = std::max(x, std::min(4.0 * s + stack_wide, xleft - usual));
            column_place[heights[k]] = {{x, y[k]}, moved_at(k) ? std::optional<double>(own[k]) : std::nullopt, stacked};
        }
    }
    // (A label a line higher first, at the place found free for it before
    // the others are placed.)
    std::vector<std::size_t> order;
    for (int pass = 0; pass < 2; ++pass)
        for (std::size_t at = 0; at < shown.size(); ++at)
            if (shown[at].raised == (pass == 0)) order.push_back(at);
    for (const std::size_t at : order) {
        const SceneDimension& dim = shown[at];
        if (dim.axis == solution::scene_keys::SAG) {
            continue;
        } else if (dim.axis == "x") {
            const double a = view.p(dim.from, 0.0).x, b = view.p(dim.to, 0.0).x;
            d.line({a, ybot}, {b, ybot}, c, w);
            for (double xx : {a, b}) {
                d.line({xx - 4.0 * s, ybot + 4.0 * s}, {xx + 4.0 * s, ybot - 4.0 * s}, c, w);
                d.line({xx, ybot - 7.0 * s}, {xx, ybot + 7.0 * s}, c, w);
            }
            // A support the length passes: a tick below the line, clear of
            // the label above it.
            for (double t : dim.ticks) {
                const double xx = view.p(t, 0.0).x;
                d.line({xx, ybot - 1.0 * s}, {xx, ybot + 7.0 * s}, c, w);
                // (A label below the line keeps off it.)
                if (!ctx.collecting) ctx.marks.push_back({{xx, ybot - 1.0 * s}, {xx, ybot + 7.0 * s}});
            }
            // Above its line, else below it, else a little along it; a
            // label longer than its line goes clear of the end ticks, higher
            // or lower, else just beyond an end.
            const double half = d.advance(dim.label, {11.0 * s, "serif", "regular"}) / 2.0;
            // (Beyond the row's left end, or its right, first.)
            const double lo = std::min(a, b), hi = std::max(a, b);
            const int end = dim.raised || dim.lowered > 0 ? 0 : beyond_end(at);
            const Pt first = end < 0     ? Pt{lo - half - 6.0 * s, ybot}
                             : end > 0   ? Pt{hi + half + 6.0 * s, ybot}
                             : dim.raised  ? Pt{(a + b) / 2.0, ybot - 25.0 * s}
                             : dim.lowered > 0 ? Pt{(a + b) / 2.0, ybot + (3.0 + 16.0 * dim.lowered) * s}
                                           : Pt{(a + b) / 2.0, ybot - 9.0 * s};
            const Pt back{(a + b) / 2.0 - first.x, ybot - 9.0 * s - first.y};
            const auto from_first = [&](std::vector<Pt> offsets) {
                for (Pt& o : offsets) o = {o.x + back.x, o.y + back.y};
                if (end != 0 || dim.raised || dim.lowered > 0) offsets.insert(offsets.begin(), back);
                return offsets;
            };
            const std::vector<Pt> around = from_first({{0.0, 18.0 * s},
                  {-(b - a) / 4.0, 0.0},
                  {(b - a) / 4.0, 0.0},
                  {0.0, -7.0 * s},
                  {0.0, 25.0 * s},
                  // (A line higher, off the line of a neighbour's label
                  // that stands within an em of this one's place.)
                  {0.0, -16.0 * s},
                  {(b - a) / 2.0 + half + 6.0 * s, 9.0 * s},
                  {-(b - a) / 2.0 - half - 6.0 * s, 9.0 * s}});
            // (A document figure's row, every length given on its own,
            // has its short lengths' labels staggered: one that finds those
            // lines taken tries the lines further up and down, over its
            // stretch or half its width to either side.)
            std::vector<Pt> places = around;
            for (const double dy : {-32.0, 44.0, -48.0, 60.0})
                for (const double dx : {0.0, -half, half}) places.push_back({back.x + dx, back.y + dy * s});
            std::vector<Pt> column;
            const Pt mid{(a + b) / 2.0, ybot - 9.0 * s};
            // (Then those lines again, the label reaching past its
            // stretch's ends by up to an em and a half: a run of short
            // lengths whose lines are full.)
            for (const double reach : {0.0, half + 18.0 * s})
                for (double dy = 8.0 * s; dy <= 96.0 * s; dy += 8.0 * s)
                    for (const double sign : {-1.0, 1.0})
                        for (const double dx : reach == 0.0 ? std::vector<double>{0.0, -half / 2.0, half / 2.0, -half, half}
                                                            : std::vector<double>{-reach, reach})
                            column.push_back({mid.x + dx, mid.y + sign * dy});
            length_label(dim.label, first, places, column, "mm", false, dim_font);
        } else {
            const double a = view.p(0.0, dim.from).y, b = view.p(0.0, dim.to).y;
            // (A line moved out is a mark for the labels placed after it.)
            const auto line = [&](Pt p, Pt q) {
                d.line(p, q, c, w);
                if (shifted && !ctx.collecting) ctx.marks.push_back({p, q});
            };
            line({xleft, a}, {xleft, b});
            for (double t : dim.ticks) {
                const double yy = view.p(0.0, t).y;
                line({xleft + 1.0 * s, yy}, {xleft - 7.0 * s, yy});
            }
            for (double yy : {a, b}) {
                line({xleft - 4.0 * s, yy + 4.0 * s}, {xleft + 4.0 * s, yy - 4.0 * s});
                line({xleft - 7.0 * s, yy}, {xleft + 7.0 * s, yy});
            }
            // Beside its line, else (a storey too low for the label between
            // the ticks at its ends) a little further out at its own
            // height, else above or below.
            const Pt beside_line{xleft - 8.0 * s, (a + b) / 2.0};
            const Pt first = column_place.count(at) != 0 ? column_place.at(at).at : beside_line;
            // (A document figure's column, every height given on its own:
            // a short one whose place is taken by its neighbour's label
            // has its own on the line's other side at its height, the
            // labels of a run of short heights alternating, else a little
            // further up or down on either side, else further out.)
            const double width = d.advance(dim.label, column_font);
            const double right = 16.0 * s + width;
            // (The other places are offsets from the place beside the line.)
            const Pt shift{beside_line.x - first.x, beside_line.y - first.y};
            std::vector<Pt> places{{right, 0.0},          {-4.0 * s, 0.0},       {0.0, -14.0 * s},
                                   {0.0, 14.0 * s},       {right, -14.0 * s},    {right, 14.0 * s},
                                   {-width - 10.0 * s, 0.0}, {0.0, -28.0 * s},  {0.0, 28.0 * s}};
            for (Pt& o : places) o = {o.x + shift.x, o.y + shift.y};
            if (shift.x != 0.0 || shift.y != 0.0) places.insert(places.begin(), shift);
            std::vector<Pt> column;
            for (double dy = 7.0 * s; dy <= 63.0 * s; dy += 7.0 * s)
                for (const double sign : {-1.0, 1.0})
                    for (const double dx : {0.0, right, -4.0 * s, -width - 10.0 * s})
                        column.push_back({beside_line.x + dx, beside_line.y + sign * dy});
            const std::optional<Box> put =
                length_label(dim.label, first, places, column, "rm", column_place.count(at) != 0 && column_place.at(at).stacked,
                             column_font);
            // A label of a ladder is led to its own stretch: a thin line
            // from its side to the chain's line at the stretch's middle,
            // level over the crossbars there.
            if (put && column_place.count(at) != 0 && column_place.at(at).led_to) {
                const double own = *column_place.at(at).led_to, mid_y = (put->y0 + put->y1) / 2.0;
                const double way = put->x0 > xleft ? 1.0 : -1.0;
                const Pt from{way > 0.0 ? put->x0 - 1.0 * s : put->x1 + 1.0 * s, mid_y};
                // (Where the label ends close by the line, its leader runs
                // straight to it.)
                const Pt to{xleft + way * 1.5 * s, own};
                const double knee_x = xleft + way * 8.5 * s;
                const double lw = std::max(1.0, std::trunc(s)) * 0.75;
                if ((knee_x - from.x) * way >= 3.0 * s) {
                    const Pt knee{knee_x, own};
                    d.line(from, knee, c, lw);
                    d.line(knee, to, c, lw);
                    ctx.marks.push_back({from, knee});
                    ctx.marks.push_back({knee, to});
                } else {
                    d.line(from, to, c, lw);
                    ctx.marks.push_back({from, to});
                }
            }
        }
    }
}

// The pieces of p-q outside `boxes` grown by `gap` (those longer than a
// pixel).
std::vector<std::pair<Pt, Pt>> outside(Pt p, Pt q, const std::vector<Box>& boxes, double gap) {
    const double L = std::hypot(q.x - p.x, q.y - p.y);
    std::vector<std::pair<Pt, Pt>> out;
    if (!(L > 0.0)) return out;
    const Pt u{(q.x - p.x) / L, (q.y - p.y) / L};
    const auto in = [&](double t) {
        const Pt e{p.x + u.x * t, p.y + u.y * t};
        return std::any_of(boxes.begin(), boxes.end(), [&](const Box& b) {
            return e.x >= b.x0 - gap && e.x <= b.x1 + gap && e.y >= b.y0 - gap && e.y <= b.y1 + gap;
        });
    };
    double from = -1.0;  // where the piece outside began; below 0 inside one
    for (double t = 0.0;; t = std::min(L, t + 0.5)) {
        const bool inside = in(t);
        if (!inside && from < 0.0) from = t;
        if ((inside || t >= L) && from >= 0.0) {
            if (t - from > 1.0) out.push_back({{p.x + u.x * from, p.y + u.y * from}, {p.x + u.x * t, p.y + u.y * t}});
            from = -1.0;
        }
        if (t >= L) break;
    }
    return out;
}

// A resultant drawn for a distributed load on an inclined member, where
// the row of lengths locates it (a document figure), is located along its
// member as well, as the text measures it ("\bar{x} = 1.33 m from A",
// where the row gives its place across, 1.00 m): a length beside the
// member, on the side its arrow points to, from the member's end i to the
// resultant's place, with its length in the row's unit.  (On a level or
// upright member the row or the column measures it so, and on a beam that
// slopes a little the row's length reads as the same.)  Several on one
// member's side stand in rows from it, the shortest nearest, each from the
// one extension line at end i, as baseline dimensions.
void resultant_lengths(RenderContext& ctx, Canvas& d, const View& view, const Scene& scene, double s) {
    if (!ctx.document) return;
    // The unit the lengths are written in: the row's.
    std::string unit;
    for (const SceneDimension& dim : scene.dimensions)
        if (const auto sp = dim.label.rfind(' '); unit.empty() && sp != std::string::npos) unit = dim.label.substr(sp + 1);
    const units::Quantity* length = nullptr;
    for (const std::string_view system : units::SYSTEMS)
        if (const units::Quantity& q = units::quantity("length", system); q.text == unit) length = &q;
    if (length == nullptr) return;
    const Rgb c = ctx.palette.dim;
    const double w = std::max(1.0, std::trunc(s));
    const FontSpec font{11.0 * s, "serif", "regular"};
    const auto written = [&](double v) { return core::num::fixed_display(v * length->factor, 2) + " " + unit; };
    struct Length {
        std::string member, label;
        double a = 0.0, t = 0.0;
        Pt from_i, to_j, u, n;  // the member's ends as drawn; along it; the side
        double off = 0.0;
    };
    std::vector<Length> lengths;
    for (const SceneLoad& ld : scene.loads) {
        if (!ld.dashed || !ld.member || !ld.a) continue;
        const auto it = view.member.find(*ld.member);
        if (it == view.member.end() || it->second >= scene.members.size()) continue;
        const SceneMember& m = scene.members[it->second];
        if (view.node.find(m.i) == view.node.end() || view.node.find(m.j) == view.node.end()) continue;
        const Pt ei = view.at_node(m.i), ej = view.at_node(m.j);
        const double L = std::hypot(ej.x - ei.x, ej.y - ei.y);
        // (The row locates a place on a member by its x, an upright
        // member's by its height, as the column does: where that length
        // reads as the one along the member, a sloping beam's, it is
        // located so already.)
        if (!(L > 0.0) || std::fabs(ej.x - ei.x) <= 1e-6 * L) continue;
        const double t = *ld.a / L;
        if (!(t > 1e-6 && t < 1.0 - 1e-6)) continue;
        const std::string label = written(*ld.a);
        if (written(*ld.a * std::fabs(ej.x - ei.x) / L) == label) continue;
        const Pt a = view.p(ei), b = view.p(ej);
        const double len = std::hypot(b.x - a.x, b.y - a.y);
        const Pt u{(b.x - a.x) / len, (b.y - a.y) / len};
        // (Beside the member on the side the arrow points to: its shaft
        // and its label stand on the other.)
        Pt n{-u.y, u.x};
        const double dx = ld.dx.value_or(0.0), dy = -ld.dy.value_or(-1.0);
        if (n.x * dx + n.y * dy < 0.0) n = {-n.x, -n.y};
        // (Two resultants at one place, the same length, share one.)
        if (std::any_of(lengths.begin(), lengths.end(), [&](const Length& o) {
                return o.member == m.key && o.label == label && o.n.x * n.x + o.n.y * n.y > 0.0;
            }))
            continue;
        lengths.push_back({m.key, label, *ld.a, t, a, b, u, n});
    }
    // The rows: on each member's side, the shortest nearest the member.
    std::stable_sort(lengths.begin(), lengths.end(), [](const Length& x, const Length& y) { return x.a < y.a; });
    for (std::size_t k = 0; k < lengths.size(); ++k) {
        int row = 0;
        for (std::size_t o = 0; o < k; ++o)
            if (lengths[o].member == lengths[k].member && lengths[o].n.x * lengths[k].n.x + lengths[o].n.y * lengths[k].n.y > 0.0)
                ++row;
        lengths[k].off = (16.0 + 22.0 * row) * s;
    }
    const FontSpec least{std::max(std::trunc(8.0 * s), 6.0), "serif", "regular"};
    // The rows taken on the other side of each member, by lengths with no
    // free place on their own.
    std::map<std::string, int> other_rows;
    std::vector<Box> written_here;  // the lengths' labels placed so far
    for (const Length& g : lengths) {
        const Pt a = g.from_i, b = g.to_j, u = g.u;
        const std::string& label = g.label;
        const Pt q{a.x + (b.x - a.x) * g.t, a.y + (b.y - a.y) * g.t};
        // The strokes of the length `off` out along n: its line, the
        // extension lines at end i and at the resultant's place, a tick at
        // each end.
        const auto strokes = [&](Pt n, double off) {
            const auto at = [&](Pt o, double k) { return Pt{o.x + n.x * k, o.y + n.y * k}; };
            std::vector<std::pair<Pt, Pt>> out{{at(a, off), at(q, off)}};
            for (const Pt& e : {a, q}) {
                out.push_back({at(e, 4.0 * s), at(e, off + 5.0 * s)});
                const Pt o = at(e, off);
                const double k = 4.0 * s / std::sqrt(2.0);
                out.push_back({{o.x - (u.x + n.x) * k, o.y - (u.y + n.y) * k}, {o.x + (u.x + n.x) * k, o.y + (u.y + n.y) * k}});
            }
            return out;
        };
        // Its label beside the line's middle, a little farther out step
        // by step, or along it either way, never so far that it would read
        // as another's, at a free place; at its size, else smaller down to
        // 8 px.
        const auto beside = [&](Pt n, double off) -> std::optional<std::pair<Fit, FontSpec>> {
            const auto at = [&](Pt o, double k) { return Pt{o.x + n.x * k, o.y + n.y * k}; };
            const Pt from = at(a, off), to = at(q, off);
            const Pt mid{(from.x + to.x) / 2.0, (from.y + to.y) / 2.0};
            const double run = std::hypot(to.x - from.x, to.y - from.y);
            const auto own = strokes(n, off);
            for (double sz = font.size; sz >= least.size; sz -= 1.0 * s) {
                const FontSpec f{std::trunc(sz), "serif", "regular"};
                const Box tb = d.text_box({0.0, 0.0}, "mm", label, f);
                const double half = (tb.x1 - tb.x0) / 2.0, tall = tb.y1 - tb.y0;
                for (const double k : {0.0, 4.0, 8.0, 12.0})
                    for (const double along : {0.0, -0.2, 0.2, -0.35, 0.35}) {
                        const double reach = 3.0 * s + k * s + half * std::fabs(n.x) + tall / 2.0 * std::fabs(n.y);
                        const Pt p{mid.x + n.x * reach + u.x * along * run, mid.y + n.y * reach + u.y * along * run};
                        const Fit fp = fit(ctx, d, {p}, label, f, "mm", 2.0 * s, true);
                        // (Off its own strokes: on the other side of the
                        // member, the pass that finds the marks drew none.)
                        const Box near = pass::grow(fp.box, 1.0 * s, 1.0 * s);
                        if (fp.free && std::none_of(own.begin(), own.end(), [&](const std::pair<Pt, Pt>& e) {
                                return draw::placement::seg_meets_box(e.first, e.second, near);
                            }))
                            return std::pair{fp, f};
                    }
            }
            return std::nullopt;
        };
        // On its own side; else on the member's other side, where its
        // strokes stay inside the figure and cross no joint's letter and
        // no length's label (the labels placed so far; the pass
        // that finds the marks took the lines on its own side, and these,
        // drawn now, are marks from here on); else on a leader from the line's
        // middle to the nearest free place (out across the members round
        // it, in a closed frame's bay, where no way out between them is
        // free); else, nowhere free at all, at the least covered place by
        // its line at the smallest size: the text states the distance,
        // and a line without its length locates nothing.  (The pass that
        // finds the marks draws the lines on its own side.)
        Pt n = g.n;
        double off = g.off;
        bool moved = false;  // to the other side
        std::optional<std::pair<Fit, FontSpec>> best;
        std::optional<LeaderFit> led;
        if (!ctx.collecting) {
            best = beside(n, off);
            if (!best) {
                const Pt other{-n.x, -n.y};
                const auto inside = [&](Pt p) {
                    return p.x >= 2.0 * s && p.y >= 2.0 * s && p.x <= d.width() - 2.0 * s && p.y <= d.height() - 2.0 * s;
                };
                const auto clear = [&](const std::pair<Pt, Pt>& e) {
                    const auto crosses = [&](const Box& l) { return draw::placement::seg_meets_box(e.first, e.second, l); };
                    return std::none_of(ctx.letter_boxes.begin(), ctx.letter_boxes.end(), crosses) &&
                           std::none_of(written_here.begin(), written_here.end(), crosses);
                };
                // (Its first free row there, or a row or two farther out,
                // where a joint's letter by the member's end stands on the
                // nearer one's tick.)
                const int first_row = other_rows[g.member];
                for (int row = first_row; row < first_row + 3 && !best; ++row) {
                    const double other_off = (16.0 + 22.0 * row) * s;
                    const auto there = strokes(other, other_off);
                    bool fits = true;
                    for (std::size_t k = 0; k < there.size(); ++k)
                        fits = fits && inside(there[k].first) && inside(there[k].second) &&
                               (k == 1 || k == 3 || clear(there[k]));
                    if (fits)
                        if ((best = beside(other, other_off))) {
                            n = other, off = other_off, moved = true;
                            other_rows[g.member] = row + 1;
                        }
                }
            }
            const Pt mid{(a.x + q.x) / 2.0 + n.x * off, (a.y + q.y) / 2.0 + n.y * off};
            const Box structure = structure_box(view);
            for (const bool across : {false, true})
                for (double sz = font.size; sz >= least.size && !best; sz -= 1.0 * s) {
                    const FontSpec f{std::trunc(sz), "serif", "regular"};
                    led = leader_place(ctx, d, mid, label, f, structure, {}, {}, true, across);
                    if (led) best = std::pair{led->fit, f};
                }
            if (!best) {
                const Box tb = d.text_box({0.0, 0.0}, "mm", label, least);
                const double reach = 3.0 * s + (tb.x1 - tb.x0) / 2.0 * std::fabs(n.x) + (tb.y1 - tb.y0) / 2.0 * std::fabs(n.y);
                best = std::pair{fit(ctx, d, {{mid.x + n.x * reach, mid.y + n.y * reach}}, label, least, "mm", 2.0 * s, true),
                                 least};
            }
        }
        const auto drawn = strokes(n, off);
        for (std::size_t k = 0; k < drawn.size(); ++k) {
            // (Drawn on the other side: a mark now, that the labels placed
            // after it keep off; its extension lines broken round the
            // letters and lengths they pass.)
            if (!moved) {
                d.line(drawn[k].first, drawn[k].second, c, w);
                continue;
            }
            std::vector<Box> round(ctx.letter_boxes.begin(), ctx.letter_boxes.end());
            round.insert(round.end(), written_here.begin(), written_here.end());
            for (const auto& [p0, p1] : k == 1 || k == 3 ? outside(drawn[k].first, drawn[k].second, round, 1.5 * s)
                                                         : std::vector<std::pair<Pt, Pt>>{drawn[k]}) {
                d.line(p0, p1, c, w);
                ctx.marks.push_back({p0, p1});
            }
        }
        if (ctx.collecting) continue;
        if (led) draw_leader(ctx, d, *led, c);
        ctx.placed.push_back(best->first.box);
        written_here.push_back(best->first.box);
        took_text(ctx, best->first.box, label);
        d.text(best->first.point, "mm", label, best->second, c);
    }
}

}  // namespace

void dimensions(RenderContext& ctx, Canvas& d, const View& view, const Scene& scene, double s) {
    if (scene.dimensions.empty()) return;
    resultant_lengths(ctx, d, view, scene, s);
    const double ybot = row_y(view, scene, s);
    if (std::none_of(scene.dimensions.begin(), scene.dimensions.end(),
                     [](const SceneDimension& dim) { return dim.row_base.has_value(); })) {
        chains(ctx, d, view, scene, s, ybot);
        return;
    }
    // A truss drawn in rows: each row's lengths along a chain under that
    // row, as far below its lowest joints as the last row's is below the
    // truss's.
    const double below = ybot - view.p(0.0, view.y0).y;
    std::map<double, std::vector<SceneDimension>> by_row;
    Scene one = scene;
    one.dimensions.clear();
    for (const SceneDimension& dim : scene.dimensions)
        (dim.row_base ? by_row[*dim.row_base] : one.dimensions).push_back(dim);
    chains(ctx, d, view, one, s, ybot);
    for (auto& [base, dims] : by_row) {
        one.dimensions = std::move(dims);
        chains(ctx, d, view, one, s, view.p(0.0, base).y + below);
    }
}

}  // namespace detail

}  // namespace ui_tk::figure_render
