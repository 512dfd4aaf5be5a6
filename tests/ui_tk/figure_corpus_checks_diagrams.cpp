// The checks of the figure corpus on the force diagrams: every value reads
// as its own member's, an end value at a knee beside its own band, the
// supports drawn under the diagram and clear of its leaders, a value at a
// jump on its own side (figure_corpus_checks_detail.hpp).
#include "figure_corpus_checks_detail.hpp"

#include "core/numtext.hpp"
#include "ui_tk/figure_diagrams_parts.hpp"
#include "ui_tk/washed_bands.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <map>
#include <numbers>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace figure_corpus {

// Whether two values of a diagram, the first printed `text`, differ by no
// more than a unit in that text's last place (the same number rounded
// either way): a plain decimal's alone, of one sign.
bool reads_alike(const std::string& text, double a, double b) {
    std::string digits = text;
    if (digits.rfind("\xE2\x88\x92", 0) == 0) digits = digits.substr(3);
    else if (!digits.empty() && digits[0] == '-') digits = digits.substr(1);
    if (digits.empty() || digits.find_first_not_of("0123456789.") != std::string::npos || a * b <= 0.0) return false;
    const std::size_t dot = digits.find('.');
    const double unit = std::pow(10.0, -static_cast<double>(dot == std::string::npos ? 0 : digits.size() - dot - 1));
    return std::fabs(a - b) <= unit;
}

// A point's distance from a polygon: 0 inside it.
double to_polygon(Pt c, const std::vector<Pt>& poly) {
    bool inside = false;
    double best = 1e300;
    for (std::size_t a = 0, b = poly.size() - 1; a < poly.size(); b = a++) {
        const Pt p = poly[a], q = poly[b];
        if ((p.y > c.y) != (q.y > c.y) && c.x < (q.x - p.x) * (c.y - p.y) / (q.y - p.y) + p.x) inside = !inside;
        best = std::min(best, to_segment(c, p, q));
    }
    return inside ? 0.0 : best;
}

// A box's distance from a polygon (a band as washed): 0 where they meet.
double box_to_polygon(const Box& box, const std::vector<Pt>& poly) {
    if (to_polygon(centre_of(box), poly) == 0.0) return 0.0;
    double best = 1e300;
    for (std::size_t a = 0; a < poly.size(); ++a) {
        const Pt p = poly[a], q = poly[(a + 1) % poly.size()];
        if (segment_meets_box(p, q, box)) return 0.0;
        best = std::min(best, box_to_segment(box, p, q));
    }
    return best;
}

// The diagram's largest ordinate (not below 1e-12).
double diagram_peak(const SceneDiagram& diag) {
    double peak = 1e-12;
    for (const DiagramMember& m : diag.members)
        for (const auto& [x, v] : m.points) peak = std::max(peak, std::fabs(v));
    return peak;
}

// How many pixels a unit of the diagram's quantity stands for at scale
// `s`, as the renderer draws its bands (its largest ordinate 46 px, less
// where two bands face each other across a narrow gap).
double ordinate_scale(const SceneDiagram& diag, const View& view, double s) {
    return ui_tk::figure_render::diagram_parts::ordinate_scale(view, diag, s);
}

// The diagram's members, each once, that have a length on the figure.
std::vector<const DiagramMember*> drawn_members(const SceneDiagram& diag, const View& view) {
    std::vector<const DiagramMember*> out;
    for (const DiagramMember* m : dt::unique_members(diag)) {
        const Pt A = view.at_node(m->i), B = view.at_node(m->j);
        if (std::hypot(B.x - A.x, B.y - A.y) > 0.0) out.push_back(m);
    }
    return out;
}

// A member's band of a force diagram as its ordinates give it (`amp` px
// per unit of the diagram's quantity): along the member from end i to end
// j, then back out along the ordinates' ends; empty for a member of no
// length.
std::vector<Pt> band_polygon(const View& view, const DiagramMember& m, double amp) {
    const Pt A = view.at_node(m.i), B = view.at_node(m.j);
    const double L = std::hypot(B.x - A.x, B.y - A.y);
    if (L <= 0.0) return {};
    const Pt t{(B.x - A.x) / L, (B.y - A.y) / L};
    std::vector<Pt> poly, ords;
    for (const auto& [x, v] : m.points) {
        const Pt base = view.p(A.x + t.x * x, A.y + t.y * x);
        poly.push_back(base);
        ords.push_back({base.x - t.y * v * amp, base.y - t.x * v * amp});
    }
    poly.insert(poly.end(), ords.rbegin(), ords.rend());
    return poly;
}

// The bands of the diagram's members drawn with a length, each once,
// those of an outline of three corners or more.
std::vector<Band> member_bands(const SceneDiagram& diag, const View& view, double amp) {
    std::vector<Band> bands;
    for (const DiagramMember* m : drawn_members(diag, view)) {
        Band band{m, m->member, view.p(view.at_node(m->i)), view.p(view.at_node(m->j)), band_polygon(view, *m, amp)};
        if (band.poly.size() >= 3) bands.push_back(std::move(band));
    }
    return bands;
}

// The bands as washed: each cut, at every joint where its member meets
// another at an angle, at the bisector of each corner it makes with its
// neighbours round the joint (its own side of it), so that no two share a
// pixel there.
std::vector<Band> washed_bands(const SceneDiagram& diag, const View& view, double amp, double s) {
    std::vector<Band> bands = member_bands(diag, view, amp);
    std::vector<figure_test::JointBand> cut;
    for (const Band& b : bands) {
        double depth = 0.0;
        for (const auto& [x, v] : b.m->points) depth = std::max(depth, std::fabs(v) * amp);
        // (Its ordinates at its ends: the polygon runs along the axis and
        // back out along the ordinates' ends.)
        const std::size_t half = b.poly.size() / 2;
        const Pt ord_a{b.poly.back().x - b.poly.front().x, b.poly.back().y - b.poly.front().y};
        const Pt ord_b{b.poly[half].x - b.poly[half - 1].x, b.poly[half].y - b.poly[half - 1].y};
        cut.push_back({b.a, b.b, b.poly, depth, ord_a, ord_b});
    }
    // (Within 2 px times the figure's scale.)
    cut = figure_test::cut_at_joints(std::move(cut), 2.0 * s);
    for (std::size_t k = 0; k < bands.size(); ++k) bands[k].poly = std::move(cut[k].poly);
    return bands;
}


KneeEndsBesideTheirBands::KneeEndsBesideTheirBands(const Scene& scene, const View& view, double s)
    : view_(view), s_(s) {
    if (!scene.diagram) return;
    amp_ = ordinate_scale(*scene.diagram, view, s);
    // (Its bands as washed, each cut at its joints.)
    for (Band& b : washed_bands(*scene.diagram, view, amp_, s)) {
        members_.push_back(b.m);
        bands_.push_back(std::move(b.poly));
    }
}

bool KneeEndsBesideTheirBands::beside_own(const DiagramLabelRecord& l) const {
    const std::size_t own = index_of(l.key.substr(0, l.key.rfind(':')));
    if (own == members_.size()) return false;
    const DiagramMember& m = *members_[own];
    const Pt src{l.source_x, l.source_y};
    // The joint its ordinate stands at, and a member meeting it there
    // at an angle.
    std::string joint;
    for (const std::string& end : {m.i, m.j}) {
        const DiagramLabel* label = label_at(m, end, src);
        if (label != nullptr) joint = end;
    }
    if (joint.empty()) return false;
    const Pt J = view_.p(view_.at_node(joint));
    const Pt far = view_.p(view_.at_node(joint == m.i ? m.j : m.i));
    bool knee = false;
    for (const DiagramMember* o : members_) {
        if (o == &m || (o->i != joint && o->j != joint)) continue;
        const Pt K = view_.p(view_.at_node(o->i == joint ? o->j : o->i));
        const double cross = (far.x - J.x) * (K.y - J.y) - (far.y - J.y) * (K.x - J.x);
        knee = knee || std::fabs(cross) > 0.1 * std::hypot(far.x - J.x, far.y - J.y) * std::hypot(K.x - J.x, K.y - J.y);
    }
    if (!knee) return false;
    const FontMeasurer fonts;
    const Box b = place_text(fonts.metrics({std::trunc(10.5 * s_), "sans", "bold"}, l.text), {l.x, l.y}, "mm").box;
    // (Near its ordinate's end as drawn: where its band is cut at the
    // joint short of that end, the point of its band it stands by.)
    if (distance(b, {l.lead_x, l.lead_y}) > 80.0 * s_) return false;
    const double mine = gap(b, bands_[own]);
    if (mine > 12.0 * s_) return false;
    for (std::size_t k = 0; k < members_.size(); ++k) {
        if (k == own) continue;
        const DiagramMember& o = *members_[k];
        if ((o.i == joint || o.j == joint) && same_at(o, joint, l.text)) continue;
        const double g = gap(b, bands_[k]);
        if (g == 0.0 || g <= mine) return false;
    }
    return true;
}

std::size_t KneeEndsBesideTheirBands::index_of(const std::string& member) const {
    for (std::size_t k = 0; k < members_.size(); ++k)
        if (members_[k]->member == member) return k;
    return members_.size();
}

// Member m's label at its end `end` whose ordinate ends at src.
const DiagramLabel* KneeEndsBesideTheirBands::label_at(const DiagramMember& m, const std::string& end, Pt src) const {
    const Pt A = view_.at_node(m.i), B = view_.at_node(m.j);
    const double L = std::hypot(B.x - A.x, B.y - A.y);
    const Pt t{(B.x - A.x) / L, (B.y - A.y) / L};
    for (const DiagramLabel& ml : m.labels) {
        if (!((end == m.i && std::fabs(ml.x) <= 1e-6 * L) || (end == m.j && std::fabs(ml.x - L) <= 1e-6 * L))) continue;
        const Pt base = view_.p(A.x + t.x * ml.x, A.y + t.y * ml.x);
        if (std::hypot(base.x - t.y * ml.value * amp_ - src.x, base.y - t.x * ml.value * amp_ - src.y) < 1.0) return &ml;
    }
    return nullptr;
}

bool KneeEndsBesideTheirBands::same_at(const DiagramMember& o, const std::string& joint,
                                       const std::string& text) const {
    const Pt A = view_.at_node(o.i), B = view_.at_node(o.j);
    const double L = std::hypot(B.x - A.x, B.y - A.y);
    for (const DiagramLabel& ml : o.labels)
        if (ml.text == text && ((joint == o.i && std::fabs(ml.x) <= 1e-6 * L) || (joint == o.j && std::fabs(ml.x - L) <= 1e-6 * L)))
            return true;
    return false;
}

// The distance from box b to the band (0 where they meet).
double KneeEndsBesideTheirBands::gap(const Box& b, const std::vector<Pt>& poly) {
    if (poly.size() < 3) return 1e300;
    const Pt c{0.5 * (b.x0 + b.x1), 0.5 * (b.y0 + b.y1)};
    bool in = false;
    double best = 1e300;
    for (std::size_t a = 0, e = poly.size() - 1; a < poly.size(); e = a++) {
        const Pt p = poly[a], q = poly[e];
        if (draw::placement::seg_meets_box(q, p, b)) return 0.0;
        if ((p.y > c.y) != (q.y > c.y) && c.x < (q.x - p.x) * (c.y - p.y) / (q.y - p.y) + p.x) in = !in;
        for (const Pt& k : {Pt{b.x0, b.y0}, Pt{b.x1, b.y0}, Pt{b.x1, b.y1}, Pt{b.x0, b.y1}})
            best = std::min(best, to_segment(k, q, p));
        best = std::min({best, distance(b, p), distance(b, q)});
    }
    return in ? 0.0 : best;
}

// Every diagram value reads as its own member's: nearer its own member's
// diagram (the band between the member and its ordinates) than the
// diagram of any other member, but for one that has the same value at the
// same point (an end value at a knee set beside its own band reads as its
// own, KneeEndsBesideTheirBands); and where other members meet at the end
// its ordinate stands at, over its own member's length, not beyond the
// joint.
std::string diagram_value_faults(const Scene& scene, const View& view, double s,
                                 const std::vector<DiagramLabelRecord>& layout) {
    if (!scene.diagram) return "";
    std::ostringstream out;
    const SceneDiagram& diag = *scene.diagram;
    const double amp = ordinate_scale(diag, view, s);
    std::map<std::string, int> meeting;  // joint -> members of the diagram there
    for (const DiagramMember* m : drawn_members(diag, view)) {
        ++meeting[m->i];
        ++meeting[m->j];
    }
    // Where members meet at an angle (a knee, a T, an arch's joint), each
    // band is washed on its own side of the bisector of each corner its
    // member makes there: a label there reads as the member's by whose
    // band, as washed, it stands.
    const std::vector<Band> whole = member_bands(diag, view, amp);
    std::vector<Band> bands = washed_bands(diag, view, amp, s);
    bands.erase(std::remove_if(bands.begin(), bands.end(), [](const Band& b) { return b.poly.size() < 3; }), bands.end());
    // An end value at a knee, where each end ordinate runs along or over
    // the other member's band, reads as its own member's beside its own
    // end ordinate as drawn (from the joint to the point of its band it
    // stands by, where its band is cut short of its end: its centre within
    // 36 px of it) and nearer it than the end ordinate, so drawn, at that
    // joint of a member meeting it at an angle.
    const auto drawn_end = [&](const std::string& member, Pt end) {
        for (const DiagramLabelRecord& r : layout)
            if (r.member == member && std::hypot(r.source_x - end.x, r.source_y - end.y) < 1.0) return Pt{r.lead_x, r.lead_y};
        return end;
    };
    const auto knee_end_owned = [&](const DiagramLabelRecord& l, const Band& other) {
        const Pt c{l.x, l.y}, src{l.source_x, l.source_y};
        const Band* own = nullptr;
        for (const Band& b : whole)
            if (b.member == l.member) own = &b;
        if (own == nullptr) return false;
        const double L = std::hypot(own->b.x - own->a.x, own->b.y - own->a.y);
        const Pt u = unit(own->b - own->a);
        const double ts = (src.x - own->a.x) * u.x + (src.y - own->a.y) * u.y;
        std::string joint_i, joint_j;
        for (const DiagramMember* m : dt::unique_members(diag))
            if (m->member == l.member) joint_i = m->i, joint_j = m->j;
        Pt J;
        if (std::fabs(ts) <= 2.0 * s && meeting[joint_i] >= 2) J = own->a;
        else if (std::fabs(ts - L) <= 2.0 * s && meeting[joint_j] >= 2) J = own->b;
        else return false;
        Pt far_end;
        if (std::hypot(other.a.x - J.x, other.a.y - J.y) < 0.5) far_end = other.b;
        else if (std::hypot(other.b.x - J.x, other.b.y - J.y) < 0.5) far_end = other.a;
        else return false;
        const Pt v = unit(far_end - J);
        if (std::fabs(u.x * v.y - u.y * v.x) < 0.25) return false;  // straight on
        const double mine = to_segment(c, J, {l.lead_x, l.lead_y});
        if (mine > 36.0 * s) return false;
        double theirs = std::hypot(c.x - J.x, c.y - J.y);
        for (const DiagramMember* m : dt::unique_members(diag)) {
            if (m->member != other.member) continue;
            const Pt A = view.at_node(m->i), B = view.at_node(m->j);
            const double Lm = std::hypot(B.x - A.x, B.y - A.y);
            const Pt t{(B.x - A.x) / Lm, (B.y - A.y) / Lm};
            for (const DiagramLabel& ml : m->labels) {
                const Pt base = view.p(A.x + t.x * ml.x, A.y + t.y * ml.x);
                if (std::hypot(base.x - J.x, base.y - J.y) >= 0.5) continue;
                theirs = std::min(theirs, to_segment(c, J, drawn_end(m->member, {base.x - t.y * ml.value * amp, base.y - t.x * ml.value * amp})));
            }
        }
        return mine + 0.5 * std::max(1.0, s) < theirs;
    };
    const KneeEndsBesideTheirBands knee_ends(scene, view, s);
    for (const DiagramLabelRecord& l : layout) {
        if (l.left_out) continue;
        const Pt c{l.x, l.y}, src{l.source_x, l.source_y};
        const Band* own = nullptr;
        for (const Band& b : bands)
            if (b.member == l.member) own = &b;
        if (own == nullptr) continue;
        const double d_own = to_polygon(c, own->poly);
        const bool beside_own = knee_ends.beside_own(l);
        for (const Band& b : bands) {
            if (b.member == l.member || beside_own) continue;
            // The same value at the same point (a continuous beam's support
            // moment) or at the same joint (a knee's moment, each member's
            // ordinate at its own end) is one label for both.
            const Pt ou = unit(own->b - own->a);
            const double along_own = (src.x - own->a.x) * ou.x + (src.y - own->a.y) * ou.y;
            const Pt foot{own->a.x + ou.x * along_own, own->a.y + ou.y * along_own};
            bool same = false;
            for (const DiagramMember* m : dt::unique_members(diag)) {
                if (m->member != b.member) continue;
                const Pt A = view.at_node(m->i), B = view.at_node(m->j);
                const double L = std::hypot(B.x - A.x, B.y - A.y);
                const Pt t{(B.x - A.x) / L, (B.y - A.y) / L};
                for (const DiagramLabel& ml : m->labels) {
                    const Pt base = view.p(A.x + t.x * ml.x, A.y + t.y * ml.x);
                    const Pt end{base.x - t.y * ml.value * amp, base.y - t.x * ml.value * amp};
                    same = same || (ml.text == l.text && (std::hypot(end.x - src.x, end.y - src.y) < 3.0 * s ||
                                                          std::hypot(base.x - foot.x, base.y - foot.y) < 0.5));
                }
            }
            if (same) continue;
            if (knee_end_owned(l, b)) continue;
            if (to_polygon(c, b.poly) <= d_own + 0.5) {
                out << "  \"" << l.text << "\" (" << l.key << ") sits nearer the diagram of " << b.member
                    << " than its own\n";
                break;
            }
        }
        // At a joint where other members meet, over its own member's
        // length.
        const double L = std::hypot(own->b.x - own->a.x, own->b.y - own->a.y);
        const Pt u{(own->b.x - own->a.x) / L, (own->b.y - own->a.y) / L};
        const double ts = (src.x - own->a.x) * u.x + (src.y - own->a.y) * u.y;
        const double tc = (c.x - own->a.x) * u.x + (c.y - own->a.y) * u.y;
        for (const auto& [end, t_end, beyond] :
             {std::tuple{std::string_view("i"), 0.0, tc < -1.0}, std::tuple{std::string_view("j"), L, tc > L + 1.0}}) {
            (void)end;
            if (!beyond || std::fabs(ts - t_end) > 2.0 * s) continue;
            std::string joint;
            for (const DiagramMember* m : dt::unique_members(diag))
                if (m->member == l.member) joint = t_end == 0.0 ? m->i : m->j;
            // (Unless every other member ending there has the same value
            // at that end: a continuous beam's support moment, given once
            // for both, reads as the value at the joint on either side.)
            bool shared = true;
            for (const DiagramMember* m : dt::unique_members(diag)) {
                if (m->member == l.member || (m->i != joint && m->j != joint)) continue;
                const Pt A = view.at_node(m->i), B = view.at_node(m->j);
                const double Lm = std::hypot(B.x - A.x, B.y - A.y);
                const double x_at = m->i == joint ? 0.0 : Lm;
                shared = shared && std::any_of(m->labels.begin(), m->labels.end(), [&](const DiagramLabel& ml) {
                    return ml.text == l.text && std::fabs(ml.x - x_at) <= 1e-6 * std::max(1.0, Lm);
                });
            }
            if (meeting[joint] >= 2 && !shared)
                out << "  \"" << l.text << "\" (" << l.key << ") stands beyond the end of its member at " << joint
                    << ", where another member meets\n";
        }
    }
    return out.str();
}

namespace {

// The strokes of the support glyph at joint J among the recorded ops: ink
// drawn close round its joint, but the joint's dot and the hinge rings on
// the members (`members`, pixels).
std::vector<std::size_t> support_strokes(Pt J, const std::vector<std::pair<Pt, Pt>>& members, const std::vector<Op>& ops,
                                         double s) {
    const Palette pal;
    std::vector<std::size_t> own;
    for (std::size_t k = 0; k < ops.size(); ++k) {
        const Op& op = ops[k];
        std::vector<Pt> pts = op.pts;
        if (op.kind == "ellipse") {
            const Pt c = centre_of(op.box);
            if (std::hypot(c.x - J.x, c.y - J.y) < 1.0 || op.outline != pal.ink) continue;
            if (op.fill == WHITE && std::any_of(members.begin(), members.end(), [&](const auto& m) {
                    return to_segment(c, m.first, m.second) < 1.0;
                }))
                continue;
            pts = {{op.box.x0, op.box.y0}, {op.box.x1, op.box.y1}};
        } else if ((op.kind != "line" && op.kind != "polygon" && op.kind != "polyline") ||
                   !(op.color == pal.ink || op.outline == pal.ink)) {
            continue;
        }
        if (pts.empty() || std::any_of(pts.begin(), pts.end(), [&](Pt q) {
                return std::hypot(q.x - J.x, q.y - J.y) > 35.0 * s;
            }))
            continue;
        // A member's own line (a short overhang) is drawn over its band.
        const bool on_member = op.kind != "ellipse" && std::any_of(members.begin(), members.end(), [&](const auto& m) {
            return std::all_of(pts.begin(), pts.end(), [&](Pt q) { return to_segment(q, m.first, m.second) < 3.0 * s; });
        });
        if (!on_member) own.push_back(k);
    }
    return own;
}

}  // namespace

// A diagram is drawn over the supports, not the supports over it, and the
// supports show through it: the band of a value at a support stays whole
// and readable, and so does the support.
std::string support_under_diagram_faults(const Scene& scene, const View& view, const std::vector<Op>& ops,
                                         double s) {
    if (!scene.diagram) return "";
    std::ostringstream out;
    const Palette pal;
    std::vector<std::pair<Pt, Pt>> members;
    for (const SceneMember& m : scene.members) members.push_back({view.p(view.at_node(m.i)), view.p(view.at_node(m.j))});
    for (const SceneSupport& sup : scene.supports) {
        const auto it = view.node.find(sup.node);
        if (it == view.node.end()) continue;
        const Pt J = view.p(it->second);
        const std::vector<std::size_t> own = support_strokes(J, members, ops, s);
        for (std::size_t k = 0; k < ops.size(); ++k) {
            const Op& band = ops[k];
            if (band.kind != "polygon" || !band.fill || !(light(*band.fill) || band.alpha < 1.0) ||
                band.pts.size() < 3 || *band.fill == WHITE)
                continue;
            for (std::size_t o : own) {
                const Op& op = ops[o];
                std::vector<Pt> pts = op.kind == "ellipse" ? std::vector<Pt>{centre_of(op.box)} : op.pts;
                bool over = false;
                for (const Pt& q : pts) over = over || to_polygon(q, band.pts) == 0.0;
                if (!over) continue;
                if (o > k) {
                    out << "  the support at " << sup.node << " is drawn over the diagram\n";
                    return out.str();
                }
                if (band.alpha >= 1.0) {
                    out << "  the diagram hides the support at " << sup.node << "\n";
                    return out.str();
                }
            }
        }
    }
    return out.str();
}

namespace {

// A value drawn over a fill matches the fill it stands on: its white box
// (`inner`: a pixel and a half inside it) meets its own member's band, or
// that of a member with the same value at the same joint (a continuous
// beam's support moment, a knee's, given once for both), and no other
// member's: over another member's band it would read as that band's value.
std::string over_fill_faults(const Scene& scene, const View& view, double s, const DiagramLabelRecord& r, const Op& text,
                             const Box& inner) {
    if (inner.x1 <= inner.x0 || inner.y1 <= inner.y0) return "";
    std::ostringstream out;
    const SceneDiagram& diag = *scene.diagram;
    const double amp = ordinate_scale(diag, view, s);
    const auto meets = [&](const std::vector<Pt>& poly) {
        if (to_polygon(centre_of(inner), poly) == 0.0) return true;
        for (std::size_t a = 0; a < poly.size(); ++a)
            if (segment_meets_box(poly[a], poly[(a + 1) % poly.size()], inner)) return true;
        return false;
    };
    bool on_own = false, met = false;  // (touching a band's edge is not over it)
    std::vector<Pt> own_ends;
    for (const DiagramMember* m : dt::unique_members(diag))
        if (m->member == r.member) own_ends = {view.p(view.at_node(m->i)), view.p(view.at_node(m->j))};
    // An end value at a knee (a joint another member of the diagram meets
    // at an angle) may stand over the other member's band as its last
    // resort, by its own ordinate.
    for (const DiagramMember* m : dt::unique_members(diag)) {
        if (m->member != r.member || own_ends.size() != 2) continue;
        const Pt a = own_ends[0], b = own_ends[1];
        const double ordinate = std::fabs(r.value) * amp;
        for (const Pt& J : own_ends) {
            const Pt far = std::hypot(J.x - a.x, J.y - a.y) < 0.5 ? b : a;
            const Pt n{(J.x - far.x) / std::hypot(J.x - far.x, J.y - far.y), (J.y - far.y) / std::hypot(J.x - far.x, J.y - far.y)};
            // The ordinate's end lies square off the member at J.
            const double along = (r.source_x - J.x) * n.x + (r.source_y - J.y) * n.y;
            const double across = std::fabs((r.source_x - J.x) * n.y - (r.source_y - J.y) * n.x);
            if (std::fabs(along) > 0.5 || std::fabs(across - ordinate) > 0.5) continue;
            for (const DiagramMember* o : dt::unique_members(diag)) {
                if (o->member == r.member) continue;
                const Pt p = view.p(view.at_node(o->i)), q = view.p(view.at_node(o->j));
                const Pt other = std::hypot(p.x - J.x, p.y - J.y) < 0.5 ? q : std::hypot(q.x - J.x, q.y - J.y) < 0.5 ? p : J;
                const double lo = std::hypot(other.x - J.x, other.y - J.y);
                if (lo > 0.0 && std::fabs(n.x * (other.y - J.y) - n.y * (other.x - J.x)) > 0.1 * lo) return "";
            }
        }
    }
    // (Each band as washed, cut at its joints: a label over the part of
    // another's ordinates cut away stands over no fill of it.)
    for (const Band& washed : washed_bands(diag, view, amp, s)) {
        const DiagramMember* m = washed.m;
        const std::vector<Pt>& band = washed.poly;
        if (band.size() < 3 || !meets(band)) continue;
        met = true;
        if (m->member == r.member) {
            on_own = true;
            continue;
        }
        bool shared = false;
        const Pt A = view.at_node(m->i), B = view.at_node(m->j);
        const double L = std::hypot(B.x - A.x, B.y - A.y);
        const Pt u{(B.x - A.x) / L, (B.y - A.y) / L};
        for (const DiagramLabel& l : m->labels) {
            const Pt at = view.p(A.x + u.x * l.x, A.y + u.y * l.x);
            for (const Pt& e : own_ends) shared = shared || (l.text == r.text && std::hypot(at.x - e.x, at.y - e.y) < 0.5);
        }
        if (!shared) out << "  " << show(text) << " (" << r.key << ") stands over the band of " << m->member << "\n";
        on_own = on_own || shared;
    }
    if (met && !on_own) out << "  " << show(text) << " (" << r.key << ") stands over a fill, not its own member's band\n";
    return out.str();
}

}  // namespace

// A diagram value's leader crosses no support's glyph: it would read as
// part of the support (from an ordinate's end inside the glyph it crosses
// only its way out).  And a value the layout says stands over a band's
// fill (the last resort, at a knee) is drawn over one, and one it says
// stands clear of the fills is drawn clear of them; and no band's
// outline runs across a value's text.
std::string diagram_leader_and_fill_faults(const Scene& scene, const View& view, const std::vector<Op>& ops, double s,
                                           const std::vector<DiagramLabelRecord>& layout) {
    if (!scene.diagram) return "";
    std::ostringstream out;
    std::vector<std::pair<Pt, Pt>> members;
    for (const SceneMember& m : scene.members) members.push_back({view.p(view.at_node(m.i)), view.p(view.at_node(m.j))});
    std::set<std::string> values;
    for (const DiagramLabelRecord& r : layout) values.insert(r.text);
    const std::vector<Leader> leaders = leaders_of(ops, s);
    for (const SceneSupport& sup : scene.supports) {
        const auto it = view.node.find(sup.node);
        if (it == view.node.end()) continue;
        const Pt J = view.p(it->second);
        // The glyph's strokes, each once (an outline drawn over its fill
        // gives its edges twice).
        std::vector<std::pair<Pt, Pt>> strokes;
        const auto add = [&](Pt p, Pt q) {
            if (std::none_of(strokes.begin(), strokes.end(), [&](const auto& e) {
                    return (std::hypot(e.first.x - p.x, e.first.y - p.y) < 0.01 && std::hypot(e.second.x - q.x, e.second.y - q.y) < 0.01) ||
                           (std::hypot(e.first.x - q.x, e.first.y - q.y) < 0.01 && std::hypot(e.second.x - p.x, e.second.y - p.y) < 0.01);
                }))
                strokes.push_back({p, q});
        };
        for (const std::size_t k : support_strokes(J, members, ops, s)) {
            const Op& op = ops[k];
            if (op.kind == "ellipse") {
                const Box& b = op.box;
                const Pt c[4] = {{b.x0, b.y0}, {b.x1, b.y0}, {b.x1, b.y1}, {b.x0, b.y1}};
                for (int e = 0; e < 4; ++e) add(c[e], c[(e + 1) % 4]);
            } else {
                for (std::size_t p = 0; p + 1 < op.pts.size(); ++p) add(op.pts[p], op.pts[p + 1]);
                if (op.kind == "polygon" && op.pts.size() > 2) add(op.pts.back(), op.pts.front());
            }
        }
        // Whether p lies inside the glyph's outline: a level line from it
        // crosses the strokes an odd number of times to either side.
        const auto inside = [&](Pt p) {
            const double y = p.y + 0.013;
            int left = 0, right = 0;
            for (const auto& [c, d] : strokes)
                if ((c.y > y) != (d.y > y)) ++(c.x + (y - c.y) / (d.y - c.y) * (d.x - c.x) < p.x ? left : right);
            return left % 2 == 1 && right % 2 == 1;
        };
        for (const Leader& l : leaders) {
            if (values.count(l.label->text) == 0) continue;
            const double in = std::hypot(l.from.x - J.x, l.from.y - J.y);
            std::vector<std::size_t> crossed;
            for (std::size_t e = 0; e < strokes.size(); ++e)
                if (lines_cross(l.from, l.to, strokes[e].first, strokes[e].second)) crossed.push_back(e);
            if (crossed.empty()) continue;
            // A leader from an ordinate's end inside the glyph (a small
            // value at the support) leaves it by the joint: within twice
            // the end's distance from the joint, the crossing is its way
            // out.
            if (in < 12.0 * s) {
                const double r = 2.0 * in + 2.0 * s + 0.5;
                const double dx = l.to.x - l.from.x, dy = l.to.y - l.from.y, fx = l.from.x - J.x, fy = l.from.y - J.y;
                const double A = dx * dx + dy * dy, B = fx * dx + fy * dy, C = fx * fx + fy * fy - r * r;
                const double t = A > 0.0 ? (-B + std::sqrt(std::max(0.0, B * B - A * C))) / A : 1.0;
                if (t >= 1.0) continue;
                const Pt from{l.from.x + t * dx, l.from.y + t * dy};
                if (std::none_of(strokes.begin(), strokes.end(),
                                 [&](const auto& e) { return lines_cross(from, l.to, e.first, e.second); }))
                    continue;
            }
            // Or it leaves the outline its end lies inside across one edge,
            // crossing no other stroke, and past that edge keeps a pixel
            // (times s) clear of the strokes that do not meet it.
            bool way_out = in < 12.0 * s && crossed.size() == 1 && inside(l.from);
            if (way_out) {
                const Pt e0 = strokes[crossed[0]].first, e1 = strokes[crossed[0]].second;
                const auto meets_edge = [&](Pt u) {
                    return std::hypot(u.x - e0.x, u.y - e0.y) < 0.01 || std::hypot(u.x - e1.x, u.y - e1.y) < 0.01;
                };
                for (std::size_t e = 0; e < strokes.size() && way_out; ++e) {
                    const auto [c, d] = strokes[e];
                    if (e == crossed[0] || meets_edge(c) || meets_edge(d)) continue;
                    const double gap = std::min({to_segment(c, l.from, l.to), to_segment(d, l.from, l.to),
                                                 to_segment(l.from, c, d), to_segment(l.to, c, d)});
                    if (gap < 1.0 * s) way_out = false;
                }
            }
            if (!way_out) out << "  the leader of " << show(*l.label) << " crosses the support at " << sup.node << "\n";
        }
    }
    // The bands as drawn, and each value's white box (drawn just before
    // its text).
    std::vector<const std::vector<Pt>*> bands;
    for (const Op& op : ops)
        if (op.kind == "polygon" && op.alpha < 1.0 && op.pts.size() >= 3) bands.push_back(&op.pts);
    const auto meets_band = [&](const Box& b) {
        if (b.x1 <= b.x0 || b.y1 <= b.y0) return false;
        for (const std::vector<Pt>* poly : bands) {
            if (to_polygon(centre_of(b), *poly) == 0.0) return true;
            for (std::size_t a = 0; a < poly->size(); ++a)
                if (segment_meets_box((*poly)[a], (*poly)[(a + 1) % poly->size()], b)) return true;
        }
        return false;
    };
    // The bands' outlines: the strokes drawn over the washes.
    std::vector<const std::vector<Pt>*> outlines;
    std::size_t after = ops.size();
    for (std::size_t k = 0; k < ops.size(); ++k)
        if (ops[k].kind == "polygon" && ops[k].alpha < 1.0) after = k + 1;
    for (std::size_t k = after; k < ops.size() && ops[k].kind == "polyline"; ++k) outlines.push_back(&ops[k].pts);
    for (const DiagramLabelRecord& r : layout) {
        if (r.left_out) continue;
        for (std::size_t k = 1; k < ops.size(); ++k) {
            const Op& t = ops[k];
            if (t.kind != "text" || t.text != r.text || ops[k - 1].kind != "rectangle" ||
                std::hypot(centre_of(t.box).x - r.x, centre_of(t.box).y - r.y) > 3.0 * s)
                continue;
            const Box& bg = ops[k - 1].box;
            // Clear of the edges by more than a pixel and a half either way.
            const double in = 1.5 * std::max(1.0, s);
            // No outline runs across its text: the value would read as cut
            // by the line, on both sides of it at once.
            const Box across = inner(t.box);
            bool cut = false;
            for (const std::vector<Pt>* line : outlines)
                for (std::size_t a = 1; a < line->size() && !cut && across.x1 > across.x0 && across.y1 > across.y0; ++a)
                    cut = segment_meets_box((*line)[a - 1], (*line)[a], across);
            if (cut) out << "  " << show(t) << " (" << r.key << ") stands across a band's outline\n";
            if (r.over_fill && !meets_band({bg.x0 - in, bg.y0 - in, bg.x1 + in, bg.y1 + in}))
                out << "  " << show(t) << " (" << r.key << ") is said to stand over a fill, and stands clear of them\n";
            if (!r.over_fill && meets_band({bg.x0 + in, bg.y0 + in, bg.x1 - in, bg.y1 - in}))
                out << "  " << show(t) << " (" << r.key << ") stands over a fill, and is said to stand clear of them\n";
            if (r.over_fill) out << over_fill_faults(scene, view, s, r, t, {bg.x0 + in, bg.y0 + in, bg.x1 - in, bg.y1 - in});
            break;
        }
    }
    return out.str();
}

namespace {

// How much of segment p–q lies inside the polygon (even-odd).
double length_inside(Pt p, Pt q, const std::vector<Pt>& poly) {
    std::vector<double> at{0.0, 1.0};
    const Pt d{q.x - p.x, q.y - p.y};
    for (std::size_t a = 0, b = poly.size() - 1; a < poly.size(); b = a++) {
        const Pt u = poly[b], e{poly[a].x - u.x, poly[a].y - u.y};
        const double den = d.x * e.y - d.y * e.x;
        if (std::fabs(den) < 1e-12) continue;
        const double t = ((u.x - p.x) * e.y - (u.y - p.y) * e.x) / den;
        const double w = ((u.x - p.x) * d.y - (u.y - p.y) * d.x) / den;
        if (t > 0.0 && t < 1.0 && w >= 0.0 && w <= 1.0) at.push_back(t);
    }
    std::sort(at.begin(), at.end());
    double inside = 0.0;
    for (std::size_t k = 1; k < at.size(); ++k) {
        const double m = 0.5 * (at[k - 1] + at[k]);
        if (to_polygon({p.x + m * d.x, p.y + m * d.y}, poly) == 0.0) inside += (at[k] - at[k - 1]);
    }
    return inside * std::hypot(d.x, d.y);
}

}  // namespace

// A diagram value's leader runs over no other member's fill, as drawn: it
// would tie the value to that member's band.  (Its start on its own
// band's edge, at a cut, may touch the cut.  A value the same for a
// member meeting its own at the joint its ordinate stands at, given once
// for both, is that member's too.)
std::string leader_over_fill_faults(const Scene& scene, const View& view, const std::vector<Op>& ops, double s,
                                    const std::vector<DiagramLabelRecord>& layout) {
    if (!scene.diagram) return "";
    std::ostringstream out;
    const std::vector<const DiagramMember*> members = drawn_members(*scene.diagram, view);
    std::vector<std::pair<Pt, Pt>> axes;
    for (const DiagramMember* m : members) axes.push_back({view.p(view.at_node(m->i)), view.p(view.at_node(m->j))});
    // The washes, each with its run (a figure drawn again on the same
    // canvas washes its bands again) and its member: the one whose band,
    // as its ordinates give it, holds every corner of the wash (a piece of
    // it, cut at a joint); where several do (bands over each other) or
    // none, the one among them whose axis holds most of its corners that
    // lie on one axis only.  (A column's band, narrow, has more corners
    // on the beam it meets at either end than on its own axis.)
    const std::vector<Band> bands = member_bands(*scene.diagram, view, ordinate_scale(*scene.diagram, view, s));
    struct Wash {
        const std::vector<Pt>* poly;
        std::size_t run;
        const DiagramMember* m;
    };
    std::vector<Wash> washes;
    std::vector<std::size_t> run_starts;
    bool in_run = false;
    for (std::size_t k = 0; k < ops.size(); ++k) {
        const Op& op = ops[k];
        const bool wash = op.kind == "polygon" && op.alpha < 1.0 && op.pts.size() >= 3 && op.fill;
        if (wash && !in_run) run_starts.push_back(k);
        in_run = wash;
        if (!wash) continue;
        std::vector<bool> holds(members.size(), false);
        for (const Band& b : bands) {
            const auto at = std::find(members.begin(), members.end(), b.m);
            if (at == members.end()) continue;
            holds[static_cast<std::size_t>(at - members.begin())] =
                std::all_of(op.pts.begin(), op.pts.end(),
                            [&](const Pt& c) { return to_polygon(c, b.poly) <= 1.0 * std::max(1.0, s); });
        }
        const auto holding = std::count(holds.begin(), holds.end(), true);
        if (holding == 1) {
            washes.push_back({&op.pts, run_starts.size(),
                              members[static_cast<std::size_t>(std::find(holds.begin(), holds.end(), true) - holds.begin())]});
            continue;
        }
        std::vector<int> on(members.size(), 0);
        for (const Pt& c : op.pts) {
            std::size_t hits = 0, last = 0;
            for (std::size_t a = 0; a < axes.size(); ++a)
                if (to_segment(c, axes[a].first, axes[a].second) <= 0.5 * std::max(1.0, s)) ++hits, last = a;
            if (hits == 1 && (holding == 0 || holds[last])) ++on[last];
        }
        const auto best = std::max_element(on.begin(), on.end());
        if (best == on.end() || *best == 0 || std::count(on.begin(), on.end(), *best) > 1) continue;
        washes.push_back({&op.pts, run_starts.size(), members[static_cast<std::size_t>(best - on.begin())]});
    }
    // Whether member o gives the same value as record r at the joint r's
    // ordinate stands at.
    const auto shared_with = [&](const DiagramLabelRecord& r, const DiagramMember& o) {
        const DiagramMember* own = nullptr;
        for (const DiagramMember* m : members)
            if (m->member == r.member) own = m;
        if (own == nullptr) return false;
        const Pt a = view.p(view.at_node(own->i)), b = view.p(view.at_node(own->j));
        const double L = std::hypot(b.x - a.x, b.y - a.y);
        const double foot = ((r.source_x - a.x) * (b.x - a.x) + (r.source_y - a.y) * (b.y - a.y)) / L;
        const std::string joint = foot <= 2.0 * s ? own->i : foot >= L - 2.0 * s ? own->j : std::string();
        if (joint.empty() || (o.i != joint && o.j != joint)) return false;
        const Pt A = view.at_node(o.i), B = view.at_node(o.j);
        const double Lo = std::hypot(B.x - A.x, B.y - A.y);
        return std::any_of(o.labels.begin(), o.labels.end(), [&](const DiagramLabel& l) {
            return l.text == r.text && std::fabs(l.x - (joint == o.i ? 0.0 : Lo)) <= 1e-6 * std::max(1.0, Lo);
        });
    };
    const std::vector<Leader> leaders = leaders_of(ops, s);
    for (const DiagramLabelRecord& r : layout) {
        if (r.left_out || !r.leader) continue;
        for (const Leader& l : leaders) {
            const Pt c = centre_of(l.label->box);
            if (l.label->text != r.text || std::hypot(c.x - r.x, c.y - r.y) > 3.0 * s) continue;
            const std::size_t at = static_cast<std::size_t>(l.label - ops.data());
            const std::size_t run = static_cast<std::size_t>(
                std::upper_bound(run_starts.begin(), run_starts.end(), at) - run_starts.begin());
            std::map<const DiagramMember*, double> over;
            for (const Wash& w : washes)
                if (w.run == run && w.m->member != r.member) over[w.m] += length_inside(l.from, l.to, *w.poly);
            for (const auto& [m, length] : over)
                if (length > 1.0 * std::max(1.0, s) && !shared_with(r, *m))
                    out << "  the leader of " << show(*l.label) << " (" << r.key << ") runs " << std::lround(length / s)
                        << " px (over s) over the fill of " << m->member << "\n";
            break;
        }
    }
    return out.str();
}

// A value at a jump inside a member (a couple's) reads as its own side's:
// its white box lies over none of the band across the jump line, nor over
// the line, nor beyond the other side's ordinate end, where the eye would
// take it for the other side's value.  (Where the other side's ordinate
// runs the other way across the member, the value's own face is open.)
std::string jump_side_faults(const Scene& scene, const View& view, const std::vector<Op>& ops, double s,
                             const std::vector<DiagramLabelRecord>& layout) {
    if (!scene.diagram) return "";
    std::ostringstream out;
    const SceneDiagram& diag = *scene.diagram;
    const double peak = diagram_peak(diag), amp = ordinate_scale(diag, view, s);
    for (const DiagramMember* m : dt::unique_members(diag)) {
        const Pt A = view.at_node(m->i), B = view.at_node(m->j);
        const double L = std::hypot(B.x - A.x, B.y - A.y);
        if (L <= 0.0) continue;
        const Pt u{(B.x - A.x) / L, (B.y - A.y) / L};
        // On the figure: along the member, and the way a positive ordinate goes.
        const Pt along{u.x, -u.y}, up{-u.y, -u.x};
        for (std::size_t k = 0; k + 1 < m->points.size(); ++k) {
            const auto& [x0, v0] = m->points[k];
            const auto& [x1, v1] = m->points[k + 1];
            if (std::fabs(x1 - x0) > 1e-6 * L || std::fabs(v1 - v0) <= 1e-9 * peak) continue;
            const Pt foot = view.p(A.x + u.x * x0, A.y + u.y * x0);
            for (const auto& [own, other, way] : {std::tuple{v0, v1, 1.0}, std::tuple{v1, v0, -1.0}}) {
                if (std::fabs(other) <= 1e-9 * peak) continue;
                const Pt end{foot.x + up.x * own * amp, foot.y + up.y * own * amp};
                const Pt to_other{way * along.x, way * along.y};
                const double sign = other > 0.0 ? 1.0 : -1.0;
                const Pt toward{sign * up.x, sign * up.y};
                for (const DiagramLabelRecord& r : layout) {
                    // (Two ends a pixel apart tell their values apart by value.)
                    if (r.left_out || r.member != m->member || std::hypot(r.source_x - end.x, r.source_y - end.y) > 0.5 ||
                        std::fabs(r.value - own) >= std::fabs(r.value - other))
                        continue;
                    for (std::size_t j = 1; j < ops.size(); ++j) {
                        const Op& t = ops[j];
                        if (t.kind != "text" || t.text != r.text || ops[j - 1].kind != "rectangle" ||
                            std::hypot(centre_of(t.box).x - r.x, centre_of(t.box).y - r.y) > 3.0 * s)
                            continue;
                        // The white box a pixel in from its edges, in the
                        // jump's frame: how far past the jump line along the
                        // member and how far toward the other ordinate.
                        const Box bg = inner(ops[j - 1].box);
                        const auto a_of = [&](Pt p) { return (p.x - foot.x) * to_other.x + (p.y - foot.y) * to_other.y; };
                        const auto w_of = [&](Pt p) { return (p.x - foot.x) * toward.x + (p.y - foot.y) * toward.y; };
                        const Pt c[4] = {{bg.x0, bg.y0}, {bg.x1, bg.y0}, {bg.x1, bg.y1}, {bg.x0, bg.y1}};
                        bool across = false;
                        for (std::size_t e = 0; e < 4; ++e) {
                            const Pt p = c[e], q = c[(e + 1) % 4];
                            if (a_of(p) > 0.0 && w_of(p) > 0.0) across = true;
                            if ((a_of(p) > 0.0) != (a_of(q) > 0.0)) {
                                const double f = a_of(p) / (a_of(p) - a_of(q));
                                if (w_of({p.x + f * (q.x - p.x), p.y + f * (q.y - p.y)}) > 0.0) across = true;
                            }
                        }
                        if (across)
                            out << "  " << show(t) << " (" << r.key << ") stands across the jump from its ordinate\n";
                        break;
                    }
                }
            }
        }
    }
    return out.str();
}

}  // namespace figure_corpus

namespace figure_corpus {

// Every end value of a diagram (its ordinate's foot at an end of its
// member) reads as its own member's, at a joint where members meet as
// anywhere: its text, as drawn, stands over no other member's fill, and
// by its ordinate (with no leader to tell whose it is) nearer its own
// member's band (as washed, cut at the joint) than any other member's; but for a member with the same
// value at that joint, given once for both.
std::string end_value_owner_faults(const Scene& scene, const View& view, const std::vector<Op>& ops, double s,
                                   const std::vector<DiagramLabelRecord>& layout) {
    if (!scene.diagram) return "";
    std::ostringstream out;
    const SceneDiagram& diag = *scene.diagram;
    const double amp = ordinate_scale(diag, view, s);
    const std::vector<Band> bands = washed_bands(diag, view, amp, s);
    // The distance from box b to a band (0 where they meet).
    const auto gap = box_to_polygon;
    // Whether member o gives the same value at joint J (a knee's moment,
    // given once for both members).
    const auto same_at = [&](const Band& o, Pt J, const std::string& text) {
        const Pt A = view.at_node(o.m->i), B = view.at_node(o.m->j);
        const double L = std::hypot(B.x - A.x, B.y - A.y);
        const Pt u{(B.x - A.x) / L, (B.y - A.y) / L};
        return std::any_of(o.m->labels.begin(), o.m->labels.end(), [&](const DiagramLabel& l) {
            const Pt at = view.p(A.x + u.x * l.x, A.y + u.y * l.x);
            return l.text == text && std::hypot(at.x - J.x, at.y - J.y) < 0.5;
        });
    };
    for (const DiagramLabelRecord& r : layout) {
        if (r.left_out) continue;
        const auto own = std::find_if(bands.begin(), bands.end(), [&](const Band& b) { return b.m->member == r.member; });
        if (own == bands.end()) continue;
        // Its ordinate's foot at an end of its member.
        const double L = std::hypot(own->b.x - own->a.x, own->b.y - own->a.y);
        const Pt u{(own->b.x - own->a.x) / L, (own->b.y - own->a.y) / L};
        const double ts = (r.source_x - own->a.x) * u.x + (r.source_y - own->a.y) * u.y;
        const bool at_i = std::fabs(ts) <= 1.0 * s, at_j = std::fabs(ts - L) <= 1.0 * s;
        if (at_i == at_j) continue;
        const Pt J = at_i ? own->a : own->b;
        const Op* text = nullptr;
        for (const Op& t : ops)
            if (t.kind == "text" && t.text == r.text && std::hypot(centre_of(t.box).x - r.x, centre_of(t.box).y - r.y) <= 3.0 * s)
                text = &t;
        if (text == nullptr) continue;
        const Box box = inner(text->box);
        // (The nearer of its own band and those of the same value there.)
        double mine = gap(box, own->poly);
        for (const Band& o : bands)
            if (o.m != own->m && same_at(o, J, r.text)) mine = std::min(mine, gap(box, o.poly));
        for (const Band& o : bands) {
            if (o.m == own->m || same_at(o, J, r.text)) continue;
            const double theirs = gap(box, o.poly);
            if (theirs == 0.0) {
                out << "  the end value " << show(*text) << " of " << r.member << " at "
                    << (at_i ? own->m->i : own->m->j) << " stands over the fill of " << o.m->member << "\n";
                break;
            }
            if (theirs <= mine && !r.leader) {
                out << "  the end value " << show(*text) << " of " << r.member << " at "
                    << (at_i ? own->m->i : own->m->j) << " stands nearer the diagram of " << o.m->member << " ("
                    << theirs / s << " px over s) than its own (" << mine / s << ")\n";
                break;
            }
        }
    }
    // At a knee each member's end value is its own: where the value of a
    // member meeting it there at an angle, the same text as its own, is
    // given, its own is given too (by its own ordinate, square to its
    // member: one label by the other's would read as the other's only),
    // or by a member meeting it there straight on (a continuous beam's
    // support moment, given once for both), or where the two ordinates'
    // ends meet (within 3 px, times s: at a shallow bend one label by
    // that point reads as both).
    const auto given_at = [&](const Band& b, const std::string& text, Pt J, const Pt* near = nullptr) {
        const double L = std::hypot(b.b.x - b.a.x, b.b.y - b.a.y);
        const Pt u{(b.b.x - b.a.x) / L, (b.b.y - b.a.y) / L};
        return std::any_of(layout.begin(), layout.end(), [&](const DiagramLabelRecord& r) {
            if (r.member != b.m->member || r.text != text) return false;
            if (near != nullptr) return std::hypot(r.source_x - near->x, r.source_y - near->y) < 3.0 * s;
            // (Its ordinate's foot at J.)
            return std::fabs((r.source_x - J.x) * u.x + (r.source_y - J.y) * u.y) <= 1.0 * s;
        });
    };
    // (A value the same all along a member is given once, at its middle.)
    const auto constant = [](const DiagramMember& m) {
        double top = 0.0;
        for (const auto& [x, v] : m.points) top = std::max(top, std::fabs(v));
        return std::all_of(m.points.begin(), m.points.end(),
                           [&](const auto& p) { return std::fabs(p.second - m.points.front().second) <= 1e-6 * top; });
    };
    for (const Band& own : bands)
        for (const auto& joint : {std::tuple{own.a, own.b, own.m->i}, std::tuple{own.b, own.a, own.m->j}}) {
            const auto& J = std::get<0>(joint);
            const auto& far = std::get<1>(joint);
            const auto& end = std::get<2>(joint);
            if (constant(*own.m)) break;
            const Pt u = unit(far - J);
            // The members ending at J, and whether each meets own at an angle.
            std::vector<std::pair<const Band*, bool>> there;
            for (const Band& o : bands) {
                if (o.m == own.m) continue;
                const bool from_a = std::hypot(o.a.x - J.x, o.a.y - J.y) < 0.5;
                if (!from_a && std::hypot(o.b.x - J.x, o.b.y - J.y) >= 0.5) continue;
                const Pt v = unit((from_a ? o.b : o.a) - J);
                there.push_back({&o, std::fabs(u.x * v.y - u.y * v.x) >= 0.1});
            }
            const auto given_straight_on = [&](const std::string& text) {
                return std::any_of(there.begin(), there.end(),
                                   [&](const auto& t) { return !t.second && given_at(*t.first, text, J); });
            };
            for (const auto& [other, angled] : there) {
                if (!angled) continue;
                const Band& o = *other;
                for (const DiagramLabel& l : own.m->labels) {
                    // (A zero is given no label.)
                    if (l.value == 0.0 || l.text.find_first_not_of("0.-\xE2\x88\x92") == std::string::npos) continue;
                    if (!same_at(own, J, l.text) || !same_at(o, J, l.text) || !given_at(o, l.text, J)) continue;
                    // (Own ordinate's end at J, as band_polygon draws it.)
                    const Pt A = view.at_node(own.m->i), B = view.at_node(own.m->j);
                    const double L = std::hypot(B.x - A.x, B.y - A.y);
                    const Pt t{(B.x - A.x) / L, (B.y - A.y) / L};
                    const Pt base = view.p(A.x + t.x * l.x, A.y + t.y * l.x);
                    const Pt tip{base.x - t.y * l.value * amp, base.y - t.x * l.value * amp};
                    if (std::hypot(base.x - J.x, base.y - J.y) < 0.5 && !given_at(own, l.text, J) &&
                        !given_straight_on(l.text) && !given_at(o, l.text, J, &tip)) {
                        out << "  the end value \"" << l.text << "\" of " << own.m->member << " at " << end
                            << " is given only by the diagram of " << o.m->member << "\n";
                        break;
                    }
                }
            }
        }
    return out.str();
}

}  // namespace figure_corpus

namespace figure_corpus {

OptInCheck opt_in::end_value_bands{"QV_CORPUS_END_VALUE_BANDS"};
OptInCheck opt_in::frame_leaders_crossed_over{"QV_CORPUS_LEADERS_CROSSED_OVER"};
OptInCheck opt_in::leaders_apart{"QV_CORPUS_LEADERS_APART"};

namespace {

std::string leaders_apart_kind;  // the captions' part checked ("" for all)

}  // namespace

bool leaders_apart_checked(const std::string& caption) {
    const char* all = std::getenv(opt_in::leaders_apart.env);
    return (all != nullptr && *all == '1') ||
           (opt_in::leaders_apart.on && caption.find(leaders_apart_kind) != std::string::npos);
}

CheckLeadersApart::CheckLeadersApart(std::string kind) : OptInGuard(opt_in::leaders_apart), was(leaders_apart_kind) {
    leaders_apart_kind = std::move(kind);
}

CheckLeadersApart::~CheckLeadersApart() { leaders_apart_kind = was; }

// Each end value reads as the value at its own end: where its member's
// two end values differ in text, its text stands nearer its own end's
// ordinate than the other end's (a value stacked over the middle of a
// short member, or slid toward its other end, reads as that end's), or a
// leader ties it to its own end's ordinate; and, without a leader, no
// other member's band stands nearer its text than its own band does (but
// a member's with the same value at that joint, given once for both, and
// along a beam one in line with its own where the text stands wholly on
// its own member's side of the joint).  An end value given once for a
// flat run from its end is read by its ordinate at the run's middle.
std::string end_value_end_faults(const Scene& scene, const View& view, const std::vector<Op>& ops, double s,
                                 const std::vector<DiagramLabelRecord>& layout, bool document) {
    if (!scene.diagram) return "";
    std::ostringstream out;
    const SceneDiagram& diag = *scene.diagram;
    const double amp = ordinate_scale(diag, view, s);
    // (Its bands as the figure washes them, each cut at its joints.)
    std::vector<Band> bands = washed_bands(diag, view, amp, s);
    bands.erase(std::remove_if(bands.begin(), bands.end(), [](const Band& b) { return b.poly.size() < 3; }), bands.end());
    const std::vector<Leader> leaders = leaders_of(ops, s);
    // (The distance from a text's box to a band: 0 over it.)
    const auto gap = box_to_polygon;
    std::vector<std::pair<Pt, Pt>> member_lines;
    for (const SceneMember& m : scene.members)
        member_lines.push_back({view.p(view.at_node(m.i)), view.p(view.at_node(m.j))});
    // The ordinate foot-tip at supported joint `joint` carried on through
    // the support's glyph to its far side, where box stands straight across
    // the glyph from it (its extent along the member holding the foot) and
    // no more than 28 px (times s) past the glyph; else as it is.
    const auto through_glyph = [&](const std::string& joint, Pt foot, Pt tip, const Box& box) {
        const double l = std::hypot(tip.x - foot.x, tip.y - foot.y);
        if (l <= 0.0 || std::none_of(scene.supports.begin(), scene.supports.end(),
                                     [&](const SceneSupport& sup) { return sup.node == joint; }))
            return tip;
        const Pt d{(tip.x - foot.x) / l, (tip.y - foot.y) / l}, along{-d.y, d.x};
        const Pt corners[] = {{box.x0, box.y0}, {box.x1, box.y0}, {box.x0, box.y1}, {box.x1, box.y1}};
        double lo = 1e300, hi = -1e300, near = 1e300;
        for (const Pt& c : corners) {
            const double a = (c.x - foot.x) * along.x + (c.y - foot.y) * along.y;
            lo = std::min(lo, a), hi = std::max(hi, a);
            near = std::min(near, (c.x - foot.x) * d.x + (c.y - foot.y) * d.y);
        }
        if (lo > 0.0 || hi < 0.0) return tip;
        double far = -1e300;
        for (const std::size_t k : support_strokes(view.p(view.at_node(joint)), member_lines, ops, s)) {
            const Op& op = ops[k];
            const std::vector<Pt> pts =
                op.kind == "ellipse" ? std::vector<Pt>{{op.box.x0, op.box.y0}, {op.box.x1, op.box.y1}} : op.pts;
            for (const Pt& p : pts) far = std::max(far, (p.x - foot.x) * d.x + (p.y - foot.y) * d.y);
        }
        if (far <= l || near < far || near > far + 28.0 * s) return tip;
        return Pt{foot.x + d.x * far, foot.y + d.y * far};
    };
    for (const DiagramLabelRecord& r : layout) {
        if (r.left_out) continue;
        const auto own = std::find_if(bands.begin(), bands.end(), [&](const Band& b) { return b.member == r.member; });
        if (own == bands.end()) continue;
        const DiagramMember& m = *own->m;
        const Pt A = view.at_node(m.i), B = view.at_node(m.j);
        const double L = std::hypot(B.x - A.x, B.y - A.y);
        const Pt t{(B.x - A.x) / L, (B.y - A.y) / L};
        const auto at_end = [&](const DiagramLabel& l, bool i_end) {
            return std::fabs(i_end ? l.x : l.x - L) <= 1e-6 * L;
        };
        // The ordinate at a station: from its foot out to its end.
        const auto ordinate = [&](const DiagramLabel& l) {
            const Pt base = view.p(A.x + t.x * l.x, A.y + t.y * l.x);
            return std::pair{base, Pt{base.x - t.y * l.value * amp, base.y - t.x * l.value * amp}};
        };
        // (Its label: the one its key names; else the one of its text whose
        // ordinate it is given at, the nearest: a member with one value at
        // both ends, a symmetric portal's beam, gives it twice, and a value
        // along the member with an end's text, past a jump to the end's
        // value, is not that end's.)
        const DiagramLabel* found = nullptr;
        if (const auto index = core::num::parse_real(r.key.substr(r.key.rfind(':') + 1));
            index && *index >= 0.0 && static_cast<std::size_t>(*index) < m.labels.size() &&
            m.labels[static_cast<std::size_t>(*index)].text == r.text)
            found = &m.labels[static_cast<std::size_t>(*index)];
        double nearest = 1e300;
        if (found == nullptr)
            for (const DiagramLabel& l : m.labels) {
                const Pt tip = ordinate(l).second;
                if (const double d = std::hypot(tip.x - r.source_x, tip.y - r.source_y); l.text == r.text && d < nearest)
                    found = &l, nearest = d;
            }
        if (found == nullptr) continue;
        const DiagramLabel& mine = *found;
        // (A value the same all along its member is given once, for the
        // whole member: no end's.)
        const bool constant = std::all_of(m.labels.begin(), m.labels.end(), [&](const DiagramLabel& l) { return l.text == mine.text; });
        const bool i_end = at_end(mine, true);
        if (!constant && !i_end && !at_end(mine, false)) continue;
        const DiagramLabel* other = nullptr;
        for (const DiagramLabel& l : m.labels)
            if (at_end(l, !i_end)) other = &l;
        const Op* text = nullptr;
        for (const Op& op : ops)
            if (op.kind == "text" && op.text == r.text && std::hypot(centre_of(op.box).x - r.x, centre_of(op.box).y - r.y) <= 3.0 * s)
                text = &op;
        if (text == nullptr) continue;
        const Box box = inner(text->box);
        // (Its leader: the one the layout gave it, or the short one the
        // figure draws to a value by its ordinate that stands off it, which
        // starts where its own leads from; not one to another value of the
        // same text, led to from beside it.)
        const Leader* leader = nullptr;
        for (const Leader& l : leaders)
            if (l.label == text && (r.leader || std::hypot(l.from.x - r.lead_x, l.from.y - r.lead_y) <= 1.5 * s))
                leader = &l;
        const auto [own_foot, own_tip] = ordinate(mine);
        const std::string end = i_end ? m.i : m.j;
        if (!constant && other != nullptr && other->text != mine.text) {
            // (An end value the figure gives at the middle of a flat run
            // from that end, the one value all along it, reads as the
            // run's: its ordinate there, as long as its end's, is its own.
            // Not a leader's start moved along its band's outline.)
            Pt run_foot = own_foot, run_tip = own_tip;
            const Pt pa = view.p(A), pb = view.p(B), src{r.source_x, r.source_y};
            if (const double lp = std::hypot(pb.x - pa.x, pb.y - pa.y);
                lp > 0.0 && std::hypot(src.x - own_tip.x, src.y - own_tip.y) > 1.0 * s) {
                const double along = ((src.x - pa.x) * (pb.x - pa.x) + (src.y - pa.y) * (pb.y - pa.y)) / (lp * lp);
                const Pt foot{pa.x + along * (pb.x - pa.x), pa.y + along * (pb.y - pa.y)};
                if (along > 0.0 && along < 1.0 &&
                    std::fabs(std::hypot(src.x - foot.x, src.y - foot.y) - std::hypot(own_tip.x - own_foot.x, own_tip.y - own_foot.y)) <=
                        1.0 * s)
                    run_foot = foot, run_tip = src;
            }
            // (A text straight across its support's glyph from its
            // ordinate's end, within 28 px (over s) past the glyph, reads by
            // that ordinate: the glyph carries it on to the text.)
            if (!leader) run_tip = through_glyph(end, run_foot, run_tip, box);
            const auto [far_foot, far_tip] = ordinate(*other);
            const double near_own = leader ? to_segment(leader->from, run_foot, run_tip) : box_to_segment(box, run_foot, run_tip);
            const double near_far = leader ? to_segment(leader->from, far_foot, far_tip) : box_to_segment(box, far_foot, far_tip);
            if (near_far <= near_own)
                out << "  the end value " << show(*text) << " of " << r.member << " at " << end
                    << (leader ? " (its leader's start)" : "") << " stands nearer the ordinate at its other end ("
                    << near_far / s << " px over s) than its own (" << near_own / s << ")\n";
        }
        if (leader || (document && !end_value_bands_checked())) continue;
        // (A member with the same value at that joint gives it too
        // where its ordinate ends where this one's does, one in line
        // with it, or goes within 60 degrees of its way, at a ridge: the
        // eye reads the two as one, and its band is this value's own too.
        // At a knee, where the two ordinates go different ways, each
        // stands by its own.  So is one in line that the value is given
        // for, once for a run of members with the one value all along.)
        const auto gives_it_too = [&](const Band& o) {
            const Pt oa = view.at_node(o.m->i), ob = view.at_node(o.m->j);
            const double Lo = std::hypot(ob.x - oa.x, ob.y - oa.y);
            const Pt to{(ob.x - oa.x) / Lo, (ob.y - oa.y) / Lo};
            const bool shared = !constant && (o.m->i == end || o.m->j == end) &&
                                std::any_of(o.m->labels.begin(), o.m->labels.end(), [&](const DiagramLabel& l) {
                                    if (l.text != mine.text || std::fabs(o.m->i == end ? l.x : l.x - Lo) > 1e-6 * Lo) return false;
                                    const Pt base = view.p(oa.x + to.x * l.x, oa.y + to.y * l.x);
                                    const Pt tip{base.x - to.y * l.value * amp, base.y - to.x * l.value * amp};
                                    if (std::hypot(tip.x - own_tip.x, tip.y - own_tip.y) < 3.0 * s) return true;
                                    const double a = std::hypot(tip.x - base.x, tip.y - base.y);
                                    const double b = std::hypot(own_tip.x - own_foot.x, own_tip.y - own_foot.y);
                                    return a < 0.5 || b < 0.5 ||
                                           ((tip.x - base.x) * (own_tip.x - own_foot.x) + (tip.y - base.y) * (own_tip.y - own_foot.y)) /
                                                   (a * b) >
                                               0.5;
                                });
            return shared || (constant && std::all_of(o.m->labels.begin(), o.m->labels.end(),
                                                      [&](const DiagramLabel& l) { return l.text == mine.text; }));
        };
        double to_own = gap(box, own->poly);
        for (const Band& o : bands)
            if (o.m != own->m && gives_it_too(o)) to_own = std::min(to_own, gap(box, o.poly));
        for (const Band& o : bands) {
            if (o.m == own->m) continue;
            double depth = 0.0;
            for (const auto& [x, v] : o.m->points) depth = std::max(depth, std::fabs(v) * amp);
            if (depth < 0.5 || gives_it_too(o)) continue;
            // (Nor, along a beam, a member in line with its own at that
            // joint where its text stands wholly on its own member's side
            // of the joint: the joint parts the two spans' values.)
            if (!constant && (o.m->i == end || o.m->j == end)) {
                const Pt J = view.p(view.at_node(end)), far = view.p(view.at_node(i_end ? m.j : m.i));
                const Pt beyond = view.p(view.at_node(o.m->i == end ? o.m->j : o.m->i));
                const double lm = std::hypot(far.x - J.x, far.y - J.y), lo = std::hypot(beyond.x - J.x, beyond.y - J.y);
                const Pt d{(far.x - J.x) / lm, (far.y - J.y) / lm};
                if (lm > 0.0 && lo > 0.0 && (d.x * (beyond.x - J.x) + d.y * (beyond.y - J.y)) / lo < -0.999 &&
                    std::min({(box.x0 - J.x) * d.x + (box.y0 - J.y) * d.y, (box.x1 - J.x) * d.x + (box.y0 - J.y) * d.y,
                              (box.x0 - J.x) * d.x + (box.y1 - J.y) * d.y, (box.x1 - J.x) * d.x + (box.y1 - J.y) * d.y}) >= 0.0)
                    continue;
            }
            // (A value given once for its whole member is read by where its
            // text stands as a whole: one centred over a short beam in a
            // narrow bay has its ends near the columns either side, however
            // plainly it stands over the beam.  It reads as another's where
            // both its box and its middle stand nearer that one's band.)
            if (constant && to_polygon(centre_of(box), o.poly) > to_polygon(centre_of(box), own->poly)) continue;
            if (const double theirs = gap(box, o.poly); theirs < to_own)
                out << (constant ? "  the value " : "  the end value ") << show(*text) << " of " << r.member
                    << (constant ? "" : " at " + end) << " stands, with no leader, nearer the band of " << o.member << " (" << theirs / s
                    << " px over s) than its own (" << to_own / s << ")\n";
        }
    }
    return out.str();
}

}  // namespace figure_corpus
