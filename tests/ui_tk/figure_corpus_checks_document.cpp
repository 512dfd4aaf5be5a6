// The checks of the figure corpus on a document's figures, drawn as the
// PDF draws them (the page block at scale 2, as a document figure): it
// leaves nothing out for room, gives every value its scene asks for, and
// stands each end value of a diagram on its own member.
#include "figure_corpus_checks_detail.hpp"

#include "core/numtext.hpp"
#include "support/document_figures.hpp"
#include "ui_tk/document_drawing.hpp"
#include "ui_tk/paged_layout_parts.hpp"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>


namespace figure_corpus {

namespace {

// Whether a diagram's value reads as zero to its printed digits ("0.00",
// "−0.00"): the figure gives none such.
bool zero_text(const std::string& text) {
    return std::none_of(text.begin(), text.end(), [](char ch) { return ch >= '1' && ch <= '9'; });
}

// One figure as the PDF draws it: what it leaves out for room, the values
// its scene asks for that it does not draw, and the end values that stand
// off their own members.
std::string document_figure_faults(const sch::Figure& f) {
    const figure_test::DocumentDrawn drawing = figure_test::draw_as_document(f);
    const std::vector<Op>& ops = drawing.ops;
    const RenderContext& last = drawing.last;
    const double s = drawing.s;
    // QV_DOCUMENT_PNG=<folder> writes each figure checked there, as the PDF
    // draws it, to be looked at.
    if (const char* dump = std::getenv("QV_DOCUMENT_PNG"); dump != nullptr && *dump != 0) {
        static int written = 0;
        figure_test::write_document_png(dump, std::to_string(++written) + " " + f.caption.substr(0, 40), f);
    }
    std::ostringstream out;
    std::multiset<std::string> drawn;
    for (const Op& o : ops)
        if (o.kind == "text") {
            drawn.insert(o.text);
            if (o.text.find("left out for room") != std::string::npos)
                out << "  it says \"" << o.text << "\"\n";
        }
    const std::int64_t missing = drawing.left_out();
    if (missing > 0)
        out << "  " << missing << " labels left out for room (" << last.values_left_out << " values, "
            << last.reactions_left_out << " reactions, " << last.letters_left_out << " joint letters, "
            << last.load_labels_left_out << " load labels, " << last.forces_left_out << " member forces)\n";
    const Scene scene = read_scene(f.scene.value());
    const int W = drawing.canvas_w, H = drawing.drawing_h();
    const Scene as_seen = as_drawn(scene, W, H, s);
    const View view(as_seen, W, H, s);
    out << chain_value_faults(as_seen, view, ops, s);
    out << reaction_ring_faults(as_seen, view, ops, s);
    if (reaction_leaders_checked()) out << reaction_leader_faults(as_seen, view, ops, s, H);
    if (!as_seen.axial || as_seen.axial_show_loads) out << couple_name_faults(as_seen, view, ops, s, H);
    if (!as_seen.axial || as_seen.axial_show_loads) out << arc_clear_faults(as_seen, view, ops, s, H);
    // Every reaction's value, to its printed digits.  (A joint's free body
    // gives the forces at its joint, a reaction among them, in its own
    // labels: the structure's other reactions are not what it is about.)
    for (const SceneReaction& r : scene.reactions)
        if (!scene.joint && r.label && !r.label->empty() && view.node.count(r.node) != 0 &&
            drawn.count(*r.label) == 0)
            out << "  the reaction \"" << *r.label << "\" is not drawn\n";
    // A member's figure ("Member AB highlighted") shows the solved
    // reactions: each with its value, none by its name alone.
    if (f.caption.find(" highlighted") != std::string::npos)
        for (const SceneReaction& r : scene.reactions)
            if (r.value && *r.value != 0.0 && view.node.count(r.node) != 0 &&
                (!r.label || r.label->find(" = ") == std::string::npos))
                out << "  the reaction \"" << r.label.value_or("") << "\" is drawn without its value\n";
    if (!scene.diagram) return out.str();
    // Every value of the diagram the scene gives (the ends and extremes
    // its step's text states), to its printed digits.
    // (A value practically zero beside the diagram's largest, which the
    // figure gives none of, aside.)
    double peak = 0.0;
    for (const DiagramMember& m : scene.diagram->members)
        for (const auto& [x, v] : m.points) peak = std::max(peak, std::fabs(v));
    for (const DiagramMember& m : scene.diagram->members)
        for (const DiagramLabel& l : m.labels)
            if (!zero_text(l.text) && std::fabs(l.value) > 1e-6 * peak && drawn.count(l.text) == 0)
                out << "  the value " << l.text << " of member " << m.member << " is not drawn\n";
    // Each end value by its ordinate (not on a leader, which starts at its
    // own ordinate's end), a knee's beside its own band's outline too,
    // stands over its own member, nearer its own end
    // than the member's middle, and not past its joint where another
    // member of the diagram goes on from there.
    // (A value past its joint that the member going on from there in line
    // gives too, a support moment of two spans given once, is read at the
    // joint wherever its text reaches over the joint: under the support's
    // glyph, say, a little towards the shorter span.)
    std::map<std::string, int> at_joint;
    for (const DiagramMember* m : dt::unique_members(*as_seen.diagram)) ++at_joint[m->i], ++at_joint[m->j];
    const FontMeasurer value_fonts;
    const auto given_on_too = [&](const DiagramMember& m, const std::string& joint,
                                  const std::string& text) -> const DiagramMember* {
        const Pt J = view.at_node(joint), far = view.at_node(m.i == joint ? m.j : m.i);
        const double lm = std::hypot(far.x - J.x, far.y - J.y);
        for (const DiagramMember* o : dt::unique_members(*as_seen.diagram)) {
            if (o == &m || (o->i != joint && o->j != joint)) continue;
            const Pt beyond = view.at_node(o->i == joint ? o->j : o->i);
            const double lo = std::hypot(beyond.x - J.x, beyond.y - J.y);
            if (lm <= 0.0 || lo <= 0.0 ||
                ((far.x - J.x) * (beyond.x - J.x) + (far.y - J.y) * (beyond.y - J.y)) / (lm * lo) > -0.999)
                continue;
            if (std::any_of(o->labels.begin(), o->labels.end(), [&](const DiagramLabel& l) {
                    return l.text == text && std::fabs(o->i == joint ? l.x : l.x - lo) <= 1e-6 * lo;
                }))
                return o;
        }
        return nullptr;
    };
    for (const DiagramLabelRecord& r : last.diagram_layout) {
        if (r.left_out || r.leader) continue;
        const std::string member = r.key.substr(0, r.key.rfind(':'));
        const DiagramMember* m = nullptr;
        for (const DiagramMember* d : dt::unique_members(*as_seen.diagram))
            if (d->member == member) m = d;
        if (m == nullptr) continue;
        const Pt a = view.p(view.at_node(m->i)), b = view.p(view.at_node(m->j));
        const double L = std::hypot(b.x - a.x, b.y - a.y);
        if (L <= 0.0) continue;
        // Where its ordinate stands along the member (its foot), and its
        // text's middle.
        const auto along = [&](double x, double y) { return ((x - a.x) * (b.x - a.x) + (y - a.y) * (b.y - a.y)) / L; };
        const double foot = along(r.source_x, r.source_y), t = along(r.x, r.y);
        const bool at_i = foot <= 1.0 * s, at_j = foot >= L - 1.0 * s;
        if (at_i == at_j) continue;
        const double by = 3.0 * s;
        bool past = at_i ? (t < -by && at_joint[m->i] >= 2) : (t > L + by && at_joint[m->j] >= 2);
        const std::string joint = at_i ? m->i : m->j;
        if (const DiagramMember* on = past ? given_on_too(*m, joint, r.text) : nullptr) {
            const Box tb = place_text(value_fonts.metrics({std::trunc(10.5 * s), "sans", "bold"}, r.text), {r.x, r.y}, "mm").box;
            // (How far its text reaches back along the member from its middle.)
            const double half = (std::fabs(b.x - a.x) * (tb.x1 - tb.x0) + std::fabs(b.y - a.y) * (tb.y1 - tb.y0)) / (2.0 * L);
            past = at_i ? t + half < 0.0 : t - half > L;
            // (Nor nearer the far end of the member it stands over, where
            // that member's value there differs, an overhang's free end:
            // it reads as the value there.)
            const bool on_from_i = on->i == joint;
            const double far_value = on_from_i ? on->points.back().second : on->points.front().second;
            const double here = on_from_i ? on->points.front().second : on->points.back().second;
            const Pt J = view.p(view.at_node(joint)), F = view.p(view.at_node(on_from_i ? on->j : on->i));
            const double lo = std::hypot(F.x - J.x, F.y - J.y);
            const double from_joint = ((r.x - J.x) * (F.x - J.x) + (r.y - J.y) * (F.y - J.y)) / lo;
            if (!on->points.empty() && lo > 0.0 &&
                std::fabs(far_value - here) > 1e-6 * std::max(std::fabs(here), std::fabs(far_value)) &&
                from_joint >= 0.5 * lo)
                out << "  the end value " << r.text << " of member " << member << " at " << joint
                    << " stands nearer the far end " << (on_from_i ? on->j : on->i) << " of member " << on->member
                    << " (at " << from_joint / lo << " of its length) than its joint\n";
        }
        // Nearer its own end than the member's middle: within a quarter of
        // the length of that end.  (A member shorter than a few labels, an
        // overhang's, has its values over most of it.)
        const bool middle = L > 80.0 * s && (at_i ? t > 0.25 * L : t < 0.75 * L);
        if (past || middle)
            out << "  the end value " << r.text << " of member " << member << " at " << joint
                << " stands " << (past ? "past its joint" : "nearer its member's middle than its end") << " (at "
                << t / L << " of its length)\n";
    }
    out << end_value_owner_faults(as_seen, view, ops, s, last.diagram_layout);
    out << joint_faults(as_seen, view, ops, s, last.diagram_layout, true, leaders_apart_checked(f.caption));
    out << facing_band_faults(as_seen, view, s);
    out << end_value_end_faults(as_seen, view, ops, s, last.diagram_layout, true);
    out << leader_over_fill_faults(as_seen, view, ops, s, last.diagram_layout);
    // A value on a leader stands within 120 px (times s) of its ordinate's
    // end, where it still reads as that ordinate's; and one whose leader
    // stays on its side of its member (a value whose own side has no room
    // yet crosses it, and is left to the figures' own tests) stands there,
    // over its member's length (give or take half the label and 8 px), on
    // the side its ordinate goes to, not beyond the structure on the other
    // side, where it would read as a value of the other sign.
    const FontMeasurer fonts;
    for (const DiagramLabelRecord& r : last.diagram_layout) {
        if (r.left_out || !r.leader) continue;
        const Box b = place_text(fonts.metrics({std::trunc(10.5 * s), "sans", "bold"}, r.text), {r.x, r.y}, "mm").box;
        // (Its ordinate's end as drawn, where its leader starts: where its
        // band is cut at a joint short of that end, the point of its band
        // it is led to from.)
        const Pt source{r.lead_x, r.lead_y}, c{r.x, r.y};
        if (const double far = distance(b, source); far > 124.0 * s)
            out << "  the value " << r.text << " of member " << r.member << " is " << far / s
                << " px (over s) from its ordinate's end, on its leader\n";
        for (const DiagramMember* m : dt::unique_members(*as_seen.diagram)) {
            if (m->member != r.member) continue;
            const Pt p0 = view.p(view.at_node(m->i)), p1 = view.p(view.at_node(m->j));
            const double L = std::hypot(p1.x - p0.x, p1.y - p0.y);
            if (L <= 0.0) continue;
            const Pt u{(p1.x - p0.x) / L, (p1.y - p0.y) / L};
            const double t = (c.x - p0.x) * u.x + (c.y - p0.y) * u.y;
            const double half = 0.5 * (std::fabs(u.x) * (b.x1 - b.x0) + std::fabs(u.y) * (b.y1 - b.y0));
            const auto side = [&](Pt q) { return (p1.x - p0.x) * (q.y - p0.y) - (p1.y - p0.y) * (q.x - p0.x); };
            const auto along = [&](Pt q) { return (q.x - p0.x) * u.x + (q.y - p0.y) * u.y; };
            // (The side its ordinate goes to: that of its leader's start,
            // or of its ordinate's end where that start is on its member's
            // line, led to from there where its band is cut at the joint
            // short of that end.)
            const Pt by = std::fabs(side(source)) < 0.5 * L ? Pt{r.source_x, r.source_y} : source;
            const double ts = (by.x - p0.x) * u.x + (by.y - p0.y) * u.y;
            const Pt foot{p0.x + ts * u.x, p0.y + ts * u.y}, cf{p0.x + t * u.x, p0.y + t * u.y};
            const double ss = side(by), sc = side(c);
            // (Where the line from its ordinate's end to it crosses the
            // member between its ends: from its member's line, where it
            // leaves that line.)
            const bool crosses = ss * sc < 0.0 && [&] {
                const double w = by.x == source.x && by.y == source.y ? ss / (ss - sc) : 0.0;
                const double x = along({source.x + w * (c.x - source.x), source.y + w * (c.y - source.y)});
                return x > 0.0 && x < L;
            }();
            if (!crosses && t >= -half - 8.0 * s && t <= L + half + 8.0 * s &&
                (c.x - cf.x) * (by.x - foot.x) + (c.y - cf.y) * (by.y - foot.y) < 0.0)
                out << "  the value " << r.text << " of member " << r.member
                    << " stands across its member from its ordinate, on its leader\n";
        }
    }
    return out.str();
}

}  // namespace

std::string document_faults(const Case& c) {
    const auto [doc, why] = solved(c.model, c.method, c.us, c.deflection);
    if (!doc) return "";
    std::ostringstream out;
    int index = 0;
    for (const sch::Figure* f : test_support::figures_of(*doc)) {
        ++index;
        if (c.figures != 0 && static_cast<std::size_t>(index) > c.figures) break;
        if (const std::string found = document_figure_faults(*f); !found.empty())
            out << " figure " << index << " \"" << f->caption << "\" as the PDF draws it:\n" << found;
    }
    return out.str();
}

namespace {

// The faults `each` finds in the figures of `kind` of the case's document
// (each given its figure's number), or that it has none of that kind.
std::string faults_of_kind(const Case& c, const std::string& kind,
                           const std::function<void(int, const sch::Figure&, std::ostringstream&)>& each) {
    const auto [doc, why] = solved(c.model, c.method, c.us, c.deflection);
    if (!doc) return "  not solved: " + why + "\n";
    std::ostringstream out;
    int index = 0, of_kind = 0;
    for (const sch::Figure* f : test_support::figures_of(*doc)) {
        ++index;
        if (f->caption.find(". " + kind) == std::string::npos) continue;
        ++of_kind;
        each(index, *f, out);
    }
    if (of_kind == 0) out << "  no figure of the kind \"" << kind << "\"\n";
    return out.str();
}

}  // namespace

std::string document_faults_of(const Case& c, const std::string& kind) {
    return faults_of_kind(c, kind, [](int index, const sch::Figure& f, std::ostringstream& out) {
        if (const std::string found = document_figure_faults(f); !found.empty())
            out << " figure " << index << " \"" << f.caption << "\" as the PDF draws it:\n" << found;
    });
}

std::string document_parts_faults_of(const Case& c, const std::string& kind) {
    return faults_of_kind(c, kind, [](int index, const sch::Figure& f, std::ostringstream& out) {
        const auto parts = pl::figure_parts(std::make_shared<const sch::Figure>(f));
        for (std::size_t k = 0; k < parts.size(); ++k)
            if (const std::string found = document_figure_faults(*parts[k]); !found.empty())
                out << " figure " << index << " part " << k + 1 << " of " << parts.size() << " \"" << parts[k]->caption
                    << "\" as the PDF draws it:\n"
                    << found;
    });
}

}  // namespace figure_corpus
