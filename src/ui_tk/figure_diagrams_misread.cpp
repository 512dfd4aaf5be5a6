// The values of a document figure's force diagram that, as laid out, read
// as another's: for diagram_labels to give them again on leaders.
#include "ui_tk/figure_diagrams_own_band.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace ui_tk::figure_render::diagram_parts {

using namespace detail;
using pass::grow;

std::vector<std::size_t> values_read_as_others(const Canvas& d, const View& view, const Scene& scene, double s,
                                               const std::vector<DiagramLabelRecord>& layout) {
    std::vector<std::size_t> out;
    if (!scene.diagram) return out;
    const std::shared_ptr<LeaderAnswers> answers = new_leader_answers();
    const LeaderAnswers::Bands& bands = bands_of(*answers, view, scene, s);
    // (Each fill's runs, made where it is first asked.)
    std::vector<std::vector<Box>> made(bands.fills.size());
    std::vector<bool> has(bands.fills.size(), false);
    const auto runs = [&](std::size_t k) -> const std::vector<Box>& {
        if (!has[k]) made[k] = band_runs(bands.fills[k]), has[k] = true;
        return made[k];
    };
    std::map<std::string, const DiagramMember*> member_of;
    for (const DiagramMember* m : unique_members(*scene.diagram)) member_of.try_emplace(m->member, m);
    // Each value's text box and white background, as drawn (found through
    // a grid: a large frame has many).
    std::vector<Box> text(layout.size()), back(layout.size());
    box_grid::BoxGrid back_grid(40.0 * std::max(s, 0.25));
    for (std::size_t n = 0; n < layout.size(); ++n) {
        const DiagramLabelRecord& r = layout[n];
        if (r.left_out) continue;
        const FontSpec f{std::trunc(FIGURE_LABEL_SIZE * s * r.size), "sans", "bold"};
        text[n] = place_text(d.measurer().metrics(f, r.text), {r.x, r.y}, "mm").box;
        back[n] = grow(text[n], 3.0, 2.0);
        back_grid.insert(static_cast<std::uint32_t>(n), back[n]);
    }
    // Whether a leader is drawn to value n: one placed on a leader whose
    // text stands more than 14 px (times s) from where it starts, or one
    // by its ordinate drawn with its short leader.
    const auto led = [&](std::size_t n) {
        const DiagramLabelRecord& r = layout[n];
        if (r.leader_drawn) return true;
        if (r.beside_own_band || !r.leader) return false;
        const Box& b = back[n];
        return std::hypot(std::clamp(r.lead_x, b.x0, b.x1) - r.lead_x, std::clamp(r.lead_y, b.y0, b.y1) - r.lead_y) >
               14.0 * s;
    };
    const auto to_point = [](const Box& b, Pt p) {
        return std::hypot(std::clamp(p.x, b.x0, b.x1) - p.x, std::clamp(p.y, b.y0, b.y1) - p.y);
    };
    const auto add = [&](std::size_t n) {
        if (std::find(out.begin(), out.end(), n) == out.end()) out.push_back(n);
    };
    for (std::size_t n = 0; n < layout.size(); ++n) {
        const DiagramLabelRecord& r = layout[n];
        if (r.left_out) continue;
        if (led(n)) {
            // A leader starting on another value's background reads as
            // that value's: the other is given again first, then this one.
            const Pt start{r.lead_x, r.lead_y};
            const double by = 1.5 + 0.5 * s;
            std::vector<std::uint32_t> under;
            back_grid.visit({start.x - by, start.y - by, start.x + by, start.y + by}, [&](std::uint32_t o) {
                if (o != n && to_point(back[o], start) <= by) under.push_back(o);
                return false;
            });
            std::sort(under.begin(), under.end());
            for (const std::uint32_t o : under) {
                if (!led(o)) add(o);
                add(n);
            }
            continue;
        }
        // An end value by its ordinate, at a joint, reads as the member's
        // whose band its text stands nearest: it is another's where another
        // member's band (but one with its value at that joint, given once
        // for both, or one in line with its own where the text stands wholly
        // on its own member's side) stands nearer than its own.
        const auto found = member_of.find(r.member);
        if (found == member_of.end()) continue;
        const DiagramMember& m = *found->second;
        if (view.node.count(m.i) == 0 || view.node.count(m.j) == 0) continue;
        const auto index = r.key.rfind(':');
        std::size_t at = m.labels.size();
        if (index != std::string::npos) {
            const std::string digits = r.key.substr(index + 1);
            if (!digits.empty() && std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
                at = static_cast<std::size_t>(std::stoul(digits));
        }
        if (at >= m.labels.size() || m.labels[at].text != r.text) continue;
        const Pt A = view.at_node(m.i), B = view.at_node(m.j);
        const double L = std::hypot(B.x - A.x, B.y - A.y);
        if (L <= 0.0) continue;
        const bool i_end = std::fabs(m.labels[at].x) <= 1e-6 * L, j_end = std::fabs(m.labels[at].x - L) <= 1e-6 * L;
        if (i_end == j_end) continue;
        const std::string& end = i_end ? m.i : m.j;
        const Pt J = view.p(i_end ? A : B), far = view.p(i_end ? B : A);
        const Box& t = text[n];
        double own = std::numeric_limits<double>::infinity();
        if (const auto it = bands.fills_of.find(r.member); it != bands.fills_of.end())
            for (const std::size_t k : it->second) own = std::min(own, box_to_band(t, bands.fills[k], runs(k), 1e300));
        if (!std::isfinite(own)) continue;
        // (Only the bands whose extents lie that near are asked.)
        std::vector<std::uint32_t> near;
        bands.fill_grid.visit(grow(t, own, own), [&](std::uint32_t k) {
            near.push_back(k);
            return false;
        });
        std::sort(near.begin(), near.end());
        for (const std::uint32_t k : near) {
            if (bands.fill_member[k] == r.member) continue;
            const auto theirs = member_of.find(bands.fill_member[k]);
            if (theirs == member_of.end()) continue;
            const DiagramMember& o = *theirs->second;
            if (o.i == end || o.j == end) {
                const Pt oa = view.at_node(o.i), ob = view.at_node(o.j);
                const double Lo = std::hypot(ob.x - oa.x, ob.y - oa.y);
                if (Lo <= 0.0) continue;
                // (Its value at that joint the same, as written and as
                // large: given once for both.)
                const double mine = std::fabs(m.labels[at].value);
                if (std::any_of(o.labels.begin(), o.labels.end(), [&](const DiagramLabel& l) {
                        return l.text == r.text && std::fabs(o.i == end ? l.x : l.x - Lo) <= 1e-6 * Lo &&
                               std::fabs(std::fabs(l.value) - mine) <= 1e-6 * mine;
                    }))
                    continue;
                // (In line with its own, the text on its own member's side.)
                const Pt beyond = view.p(o.i == end ? ob : oa);
                const double lm = std::hypot(far.x - J.x, far.y - J.y), lo = std::hypot(beyond.x - J.x, beyond.y - J.y);
                if (lm > 0.0 && lo > 0.0) {
                    const Pt u{(far.x - J.x) / lm, (far.y - J.y) / lm};
                    const double side = std::min({(t.x0 - J.x) * u.x + (t.y0 - J.y) * u.y, (t.x1 - J.x) * u.x + (t.y0 - J.y) * u.y,
                                                  (t.x0 - J.x) * u.x + (t.y1 - J.y) * u.y, (t.x1 - J.x) * u.x + (t.y1 - J.y) * u.y});
                    if ((u.x * (beyond.x - J.x) + u.y * (beyond.y - J.y)) / lo < -0.999 && side >= 0.0) continue;
                }
            }
            double depth = 0.0;
            for (const auto& [x, v] : o.points) depth = std::max(depth, std::fabs(v) * bands.amp);
            if (depth < 0.5) continue;
            if (box_to_band(t, bands.fills[k], runs(k), own) < own) {
                add(n);
                break;
            }
        }
    }
    return out;
}

}  // namespace ui_tk::figure_render::diagram_parts
