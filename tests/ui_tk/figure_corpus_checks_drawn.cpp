// What a figure's marks say of the structure as it stands: a support whose
// reactions are released in part is drawn as what it keeps, and the
// distributed loads of one figure are drawn to one scale of intensity.
#include "figure_corpus_checks_detail.hpp"
#include "figure_support_glyphs.hpp"

#include "solution/scene_keys.hpp"

#include <algorithm>
#include <cmath>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace figure_corpus {

namespace K = solution::scene_keys;

std::string released_support_faults(const core::Value& scene, const View& view, const std::vector<Op>& ops, double s) {
    std::ostringstream out;
    const core::Value* supports = scene.find(K::SUPPORTS);
    if (supports == nullptr || !supports->is_list()) return "";
    for (const core::Value& r : supports->as_list()) {
        const core::Value* listed = r.find(K::RELEASED);
        if (listed == nullptr || !listed->is_list() || listed->as_list().empty()) continue;
        const std::string joint = r.get(K::NODE).as_text();
        if (view.node.count(joint) == 0) continue;
        std::set<std::string> released;
        for (const core::Value& c : listed->as_list()) released.insert(c.as_text());
        const std::string kind = r.get(K::KIND).as_text();
        const std::string want = figure_test::kept_glyph(kind, released);
        const std::string got = figure_test::support_glyph_at(ops, view.p(view.at_node(joint)), s);
        if (got != want)
            out << "  the support at " << joint << " (" << kind << ", " << released.size() << " of its reactions released) is drawn as "
                << got << ", where it keeps a " << want << "\n";
    }
    return out.str();
}

std::string load_scale_faults(const Scene& scene, const View& view, const std::vector<Op>& ops, double s) {
    // (A storey frame's loads stand on their members, as tall as each
    // one's room; a cut's figure draws a load over both parts in runs.)
    if (view.loads_on_members || !scene.cuts.empty()) return "";
    const Palette pal;
    std::vector<const SceneLoad*> spread;
    for (const SceneLoad& ld : scene.loads)
        if (ld.type != "point" && ld.type != "moment" && ld.member && ld.a && ld.b && ld.dx && ld.dy && (ld.w1 || ld.w2))
            spread.push_back(&ld);
    std::vector<const Op*> tops;
    for (const Op& op : ops)
        if (op.kind == "polyline" && op.color == pal.load && op.pts.size() >= 2) tops.push_back(&op);
    // (Each load's line over its arrows, in the scene's order; where they
    // do not pair off, as when a load is drawn in another colour, nothing
    // is said.)
    if (spread.size() < 2 || tops.size() != spread.size()) return "";
    const auto peak = [](const SceneLoad& ld) { return std::max(std::fabs(ld.w1.value_or(0.0)), std::fabs(ld.w2.value_or(0.0))); };
    // Each load's height as drawn: its line's highest point over the line
    // its arrows end on (theirs from a point of its line, and those of the
    // loads whose lines it continues along one straight line: a short piece of a load split at a
    // beam's hinges may have no arrow of its own at its peak), measured
    // along them; with one arrow alone, its tallest arrow.
    // (Two lines continue one another where they meet end to end along
    // one straight line, as a load's pieces do; not the lines over two
    // rafters meeting at a ridge.)
    const auto meet = [](const Op& a, const Op& b) {
        const Pt u{a.pts.back().x - a.pts.front().x, a.pts.back().y - a.pts.front().y};
        const Pt v{b.pts.back().x - b.pts.front().x, b.pts.back().y - b.pts.front().y};
        const double lu = std::hypot(u.x, u.y), lv = std::hypot(v.x, v.y);
        if (!(lu > 0.0) || !(lv > 0.0) || std::fabs(u.x * v.y - u.y * v.x) > 1e-3 * lu * lv) return false;
        for (const Pt& p : {a.pts.front(), a.pts.back()})
            for (const Pt& q : {b.pts.front(), b.pts.back()})
                if (std::hypot(p.x - q.x, p.y - q.y) < 0.5) return true;
        return false;
    };
    const auto arrows_from = [&](const Op& line) {
        std::vector<std::pair<Pt, Pt>> out;
        for (const Pt& v : line.pts)
            for (const Op& op : ops)
                if (op.kind == "line" && op.color == pal.load && op.pts.size() == 2 &&
                    std::hypot(op.pts[0].x - v.x, op.pts[0].y - v.y) < 0.01)
                    out.emplace_back(op.pts[0], op.pts[1]);
        return out;
    };
    std::vector<double> tall(spread.size(), 0.0);
    for (std::size_t k = 0; k < tops.size(); ++k) {
        const std::vector<std::pair<Pt, Pt>> own = arrows_from(*tops[k]);
        std::vector<std::pair<Pt, Pt>> arrows = own;
        for (std::size_t j = 0; j < tops.size(); ++j)
            if (j != k && meet(*tops[k], *tops[j]))
                for (const auto& a : arrows_from(*tops[j])) arrows.push_back(a);
        for (const auto& [top, base] : own) tall[k] = std::max(tall[k], std::hypot(base.x - top.x, base.y - top.y));
        if (arrows.empty()) continue;
        // (The two bases furthest apart give the line they end on.)
        Pt b1 = arrows.front().second, b2 = b1;
        for (const auto& a : arrows)
            if (std::hypot(a.second.x - b1.x, a.second.y - b1.y) > std::hypot(b2.x - b1.x, b2.y - b1.y)) b2 = a.second;
        const Pt e{b2.x - b1.x, b2.y - b1.y};
        const double de = std::hypot(arrows.front().second.x - arrows.front().first.x,
                                     arrows.front().second.y - arrows.front().first.y);
        if (std::hypot(e.x, e.y) < 1.0 || !(de > 0.0)) continue;
        const Pt d{(arrows.front().second.x - arrows.front().first.x) / de,
                   (arrows.front().second.y - arrows.front().first.y) / de};
        const double across = d.x * e.y - d.y * e.x;
        if (std::fabs(across) < 1e-9) continue;
        for (const Pt& v : tops[k]->pts)
            tall[k] = std::max(tall[k], ((b1.x - v.x) * e.y - (b1.y - v.y) * e.x) / across);
    }
    std::size_t largest = 0;
    for (std::size_t k = 1; k < spread.size(); ++k)
        if (peak(*spread[k]) > peak(*spread[largest])) largest = k;
    const double full = tall[largest], most = peak(*spread[largest]);
    if (!(full > 6.0 * s) || !(most > 0.0)) return "";
    std::ostringstream out;
    for (std::size_t k = 0; k < spread.size(); ++k) {
        if (k == largest || !(tall[k] > 0.0)) continue;
        // Heights in proportion to the peaks, a small load's no lower than
        // a fifth of the largest's.
        const double want = full * std::max(peak(*spread[k]) / most, 0.2);
        if (std::fabs(tall[k] - want) > std::max(1.0, 0.02 * want))
            out << "  the load \"" << spread[k]->label.value_or("") << "\" of " << core::num::general(peak(*spread[k]), 4)
                << " at its peak is drawn " << core::num::general(tall[k], 3) << " px tall beside "
                << core::num::general(full, 3) << " px for \"" << spread[largest]->label.value_or("") << "\" of "
                << core::num::general(most, 4) << ": " << core::num::general(want, 3) << " px on one scale\n";
    }
    return out.str();
}

}  // namespace figure_corpus
