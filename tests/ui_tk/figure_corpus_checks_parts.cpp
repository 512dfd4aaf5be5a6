// The checks of the figure corpus on the figures a page draws in parts on
// following figures: a figure is parted only where, drawn whole as the
// page draws it, it would leave a label out; its parts stand at one
// length scale; each reaction and each load at a joint is given its value
// in one part alone (another part that draws the joint may name it); and
// no part of a truss ends in a member standing free in the air where the
// whole joins it to others.
#include "figure_corpus_checks_detail.hpp"

#include "support/document_figures.hpp"
#include "ui_tk/document_drawing.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace figure_corpus {

namespace {

// A figure drawn as a page draws it at scale s: how many labels it leaves
// out, the scene as drawn and its length scale in page px a metre.
struct AsPrinted {
    std::int64_t left_out = 0;
    Scene scene;
    double scale = 0.0;
};

AsPrinted as_printed(const sch::Figure& f, double s) {
    const figure_test::DocumentDrawn drawing = figure_test::draw_as_document(f, s);
    const RenderContext& last = drawing.last;
    AsPrinted out;
    out.left_out = drawing.left_out();
    const int W = drawing.canvas_w, H = drawing.drawing_h();
    out.scene = as_drawn(read_scene(f.scene.value()), W, H, s);
    // (At its length scale as drawn: in rows where a part is.)
    const View view(last.in_rows ? dt::drawn_rows(out.scene, W, H, s) : out.scene, W, H, s);
    out.scale = view.scale / (s * std::max(1.0, last.drawn_larger));
    return out;
}

// The name of a valued label ("By = 193.44 kN" → "By"), none for a label
// without its value.
std::optional<std::string> valued_name(const std::optional<std::string>& label) {
    if (!label) return std::nullopt;
    const auto at = label->find(" = ");
    if (at == std::string::npos) return std::nullopt;
    return label->substr(0, at);
}

}  // namespace

std::string parted_figure_faults(const sch::Figure& f, double s) {
    const auto parts = pl::figure_parts(std::make_shared<const sch::Figure>(f));
    if (parts.size() <= 1) return "";
    std::ostringstream out;
    const AsPrinted whole = as_printed(f, s);
    if (whole.left_out == 0)
        out << "  drawn in " << parts.size() << " parts, though drawn whole it leaves nothing out\n";
    // Each valued reaction and joint load of the whole, by its joint and
    // name: the parts that give its value.
    std::map<std::pair<std::string, std::string>, int> valued;
    for (const SceneReaction& r : whole.scene.reactions)
        if (const auto name = valued_name(r.label)) valued[{r.node, *name}] = 0;
    for (const SceneLoad& ld : whole.scene.loads)
        if (ld.node)
            if (const auto name = valued_name(ld.label)) valued[{*ld.node, *name}] = 0;
    double least = 1e300, most = 0.0;
    for (std::size_t q = 0; q < parts.size(); ++q) {
        const AsPrinted part = as_printed(*parts[q], s);
        least = std::min(least, part.scale), most = std::max(most, part.scale);
        std::set<std::pair<std::string, std::string>> here;
        for (const SceneReaction& r : part.scene.reactions)
            if (const auto name = valued_name(r.label)) here.insert({r.node, *name});
        for (const SceneLoad& ld : part.scene.loads)
            if (ld.node)
                if (const auto name = valued_name(ld.label)) here.insert({*ld.node, *name});
        for (const auto& key : here)
            if (const auto it = valued.find(key); it != valued.end()) ++it->second;
        // A truss's part: each joint that one member of the part reaches
        // alone, where the whole joins more members there, stands in the
        // air (a chord's end whose vertical another part draws).
        if (part.scene.part_of) {
            std::map<std::string, int> in_part, in_whole;
            for (const SceneMember& m : part.scene.members) ++in_part[m.i], ++in_part[m.j];
            for (const SceneMember& m : whole.scene.members) ++in_whole[m.i], ++in_whole[m.j];
            std::set<std::string> supported;
            for (const SceneSupport& sup : part.scene.supports) supported.insert(sup.node);
            for (const auto& [joint, n] : in_part)
                if (n == 1 && in_whole[joint] > 1 && supported.count(joint) == 0)
                    out << "  part " << q + 1 << " ends in a member standing free at " << joint << "\n";
        }
    }
    // (One scale to the eye: a part drawn on a larger canvas and brought
    // back to its size, where it still left a label out, keeps its
    // margins at the page's size and draws its structure a little larger.)
    if (most > 1.2 * least)
        out << "  its parts stand at different length scales (" << least << " to " << most << " px a metre)\n";
    // (A figure about a member keeps the parts that hold it alone: the
    // rest are given in none.)
    const bool every_part = static_cast<int>(parts.size()) == pl::figure_part_count(f);
    for (const auto& [key, n] : valued)
        if (n > 1 || (n == 0 && every_part))
            out << "  \"" << key.second << "\" at " << key.first << " is given its value in " << n << " parts\n";
    return out.str();
}

std::string parted_faults(const Case& c, double s) {
    const auto [doc, why] = solved(c.model, c.method, c.us, c.deflection);
    if (!doc) return "";
    std::ostringstream out;
    int index = 0;
    for (const sch::Figure* f : test_support::figures_of(*doc)) {
        ++index;
        if (c.figures != 0 && static_cast<std::size_t>(index) > c.figures) break;
        if (const std::string found = parted_figure_faults(*f, s); !found.empty())
            out << " figure " << index << " \"" << f->caption << "\" at scale " << s << ":\n" << found;
    }
    return out.str();
}

}  // namespace figure_corpus
