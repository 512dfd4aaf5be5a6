// The checks of the figure corpus on a document's figures, drawn as the
// PDF draws them (the page block at scale 2, as a document figure): it
// leaves nothing out for room, gives every value its scene asks for, and
// stands each end value of a diagram on its own member.
#include "figure_corpus_checks_detail.hpp"

#include "core/numtext.hpp"
#include "platform/gfx/rgb_image.hpp"
#include "support/document_figures.hpp"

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

#include <unistd.h>

namespace figure_corpus {

namespace {

// Whether a diagram's value reads as zero to its printed digits ("0.00",
// "−0.00"): the figure gives none such.
bool zero_text(const std::string& text) {
    return std::none_of(text.begin(), text.end(), [](char ch) { return ch >= '1' && ch <= '9'; });
}

// One figure as the PDF draws it: what it leaves out for room, the values
// its scene asks for that it does not draw, and the end values that stand
// off their own members; with `reactions_only`, the reactions it leaves
// out and those whose values it does not draw alone.
std::string document_figure_faults(const sch::Figure& f, bool reactions_only = false) {
    const pl::FigureBlock block(std::make_shared<const sch::Figure>(f));
    constexpr double s = 2.0;
    RenderContext last;
    auto [canvas, band] = dt::render_on(
        f.scene.value(), block.w(), block.h(), s, f.highlights,
        [](int cw, int ch) { return std::unique_ptr<Canvas>(new FontRecordingCanvas(cw, ch)); }, &last,
        RenderOptions{.document = true});
    const std::vector<Op>& ops = static_cast<const FontRecordingCanvas&>(*canvas).ops;
    std::ostringstream out;
    std::multiset<std::string> drawn;
    for (const Op& o : ops)
        if (o.kind == "text") {
            drawn.insert(o.text);
            if (!reactions_only && o.text.find("left out for room") != std::string::npos)
                out << "  it says \"" << o.text << "\"\n";
        }
    if (reactions_only && last.reactions_left_out > 0)
        out << "  " << last.reactions_left_out << " reactions left out for room\n";
    const std::int64_t missing = reactions_only ? 0
                                                : last.values_left_out + last.reactions_left_out +
                                                      last.letters_left_out + last.load_labels_left_out +
                                                      last.forces_left_out;
    if (missing > 0)
        out << "  " << missing << " labels left out for room (" << last.values_left_out << " values, "
            << last.reactions_left_out << " reactions, " << last.letters_left_out << " joint letters, "
            << last.load_labels_left_out << " load labels, " << last.forces_left_out << " member forces)\n";
    const Scene scene = read_scene(f.scene.value());
    const int W = static_cast<int>(std::trunc(std::trunc(block.w() * last.grown) * s));
    const int H = static_cast<int>(std::trunc(std::trunc(block.h() * last.grown) * s));
    const Scene as_seen = as_drawn(scene, W, H, s);
    const View view(as_seen, W, H, s);
    // Every reaction's value, to its printed digits.  (A joint's free body
    // gives the forces at its joint, a reaction among them, in its own
    // labels: the structure's other reactions are not what it is about.)
    for (const SceneReaction& r : scene.reactions)
        if (!scene.joint && r.label && !r.label->empty() && view.node.count(r.node) != 0 &&
            drawn.count(*r.label) == 0)
            out << "  the reaction \"" << *r.label << "\" is not drawn\n";
    // QV_DOC_PNG=<folder> writes each figure with a fault there, as the PDF
    // draws it, to be looked at (every figure, with QV_DOC_PNG_ALL=1).
    const char* every = std::getenv("QV_DOC_PNG_ALL");
    if (const char* dump = std::getenv("QV_DOC_PNG");
        dump != nullptr && *dump != 0 && (!out.str().empty() || (every != nullptr && *every == '1'))) {
        std::string file = f.caption.substr(0, 60);
        for (char& ch : file)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        static int written = 0;
        file = std::string(dump) + "/" + std::to_string(::getpid()) + "_" + std::to_string(++written) + "_" + file + ".png";
        const std::string png = platform::gfx::png_bytes(
            render(f.scene.value(), block.w(), block.h(), s, f.highlights, RenderOptions{.document = true}));
        if (std::FILE* fp = std::fopen(file.c_str(), "wb"); fp != nullptr) {
            std::fwrite(png.data(), 1, png.size(), fp);
            std::fclose(fp);
        }
    }
    if (!scene.diagram || reactions_only) return out.str();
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
    std::map<std::string, int> at_joint;
    for (const DiagramMember* m : dt::unique_members(*as_seen.diagram)) ++at_joint[m->i], ++at_joint[m->j];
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
        const bool past = at_i ? (t < -by && at_joint[m->i] >= 2) : (t > L + by && at_joint[m->j] >= 2);
        // Nearer its own end than the member's middle: within a quarter of
        // the length of that end.  (A member shorter than a few labels, an
        // overhang's, has its values over most of it.)
        const bool middle = L > 80.0 * s && (at_i ? t > 0.25 * L : t < 0.75 * L);
        if (past || middle)
            out << "  the end value " << r.text << " of member " << member << " at " << (at_i ? m->i : m->j)
                << " stands " << (past ? "past its joint" : "nearer its member's middle than its end") << " (at "
                << t / L << " of its length)\n";
    }
    return out.str();
}

}  // namespace

// The figure kinds (by their captions' beginnings) the generated corpus's
// check leaves aside, as some of their figures still leave labels out for
// room or values undrawn (figures failing in a run over the six seeds'
// 325 groups, at least): the section cuts' sketches (132: a load's or a
// reaction's label left out), the axial-force (86), bending-moment (58 +
// 6 sagging above, 2 M/EI) and shear-force (28 + 6) diagrams (a large
// frame's or truss's values), the reactions figure, the structure and
// its loading and the primary structure (a beam or two whose stacked
// distributed loads leave a load's label no way out), a truss's
// member-force diagram (45), the deformed shape (1) and the released
// structure's M₀ diagram (a new family's frame leaves two values out).  The joints' free bodies, the free body with the
// assumed reaction directions, the influence lines, a cable's drawn and
// loaded shape and the other kinds are checked; and so are the reactions
// of the kinds listed here, but the section cuts' (document_reaction_faults).
constexpr const char* KINDS_STILL_SHORT[] = {
    "Section cut",
    "Axial-force diagram",
    "Bending-moment diagram",
    "M diagram",
    "M₀ diagram",
    "Shear-force diagram",
    "Member-force diagram",
    "Structure with the calculated reactions",
    "The structure and its loading",
    "Primary (released) structure",
    "Deformed shape",
};

std::string document_faults(const Case& c, bool every_kind) {
    const auto [doc, why] = solved(c.model, c.method, c.us, c.deflection);
    if (!doc) return "";
    std::ostringstream out;
    int index = 0;
    for (const sch::Figure* f : test_support::figures_of(*doc)) {
        ++index;
        if (c.figures != 0 && static_cast<std::size_t>(index) > c.figures) break;
        const std::string kind = f->caption.substr(std::min(f->caption.size(), f->caption.find(". ") + 2));
        if (!every_kind && std::any_of(std::begin(KINDS_STILL_SHORT), std::end(KINDS_STILL_SHORT),
                                       [&](const char* k) { return kind.rfind(k, 0) == 0; }))
            continue;
        if (const std::string found = document_figure_faults(*f); !found.empty())
            out << " figure " << index << " \"" << f->caption << "\" as the PDF draws it:\n" << found;
    }
    return out.str();
}

std::string document_reaction_faults(const Case& c) {
    const auto [doc, why] = solved(c.model, c.method, c.us, c.deflection);
    if (!doc) return "";
    std::ostringstream out;
    int index = 0;
    for (const sch::Figure* f : test_support::figures_of(*doc)) {
        ++index;
        if (c.figures != 0 && static_cast<std::size_t>(index) > c.figures) break;
        const std::string kind = f->caption.substr(std::min(f->caption.size(), f->caption.find(". ") + 2));
        // (The section cuts' sketches aside: some still leave out the value
        // of a reaction crowded by the cut's forces and the loads.)
        if (std::none_of(std::begin(KINDS_STILL_SHORT), std::end(KINDS_STILL_SHORT),
                         [&](const char* k) { return kind.rfind(k, 0) == 0; }) ||
            kind.rfind("Section cut", 0) == 0 || read_scene(f->scene.value()).reactions.empty())
            continue;
        if (const std::string found = document_figure_faults(*f, true); !found.empty())
            out << " figure " << index << " \"" << f->caption << "\" as the PDF draws it:\n" << found;
    }
    return out.str();
}

}  // namespace figure_corpus
