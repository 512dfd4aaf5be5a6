// Every load a figure draws is named on it, and its value is given: by its
// mark ("C2 = 20.00 kN·m"), or, where only its name stands there or the
// label is left out for room, in the figure's legend ("C2 = 20.00 kN·m",
// "C1, C2 = 20.00 kN·m"), in the units of the document's own system.  A
// name with no value anywhere on the figure leaves the student with a
// mark they cannot use; a value left out of the legend as well leaves a
// couple unnamed and unvalued ("with couples by forces 4 of seed 16": the
// couple C2 of a section cut drawn bare).  Over seeded beams and frames
// with couples at supports, at fixed ends and by forces, beams and Gerber
// beams with loads by their cuts, and generated beams and frames, every
// figure drawn at the viewer's sizes and at its block's on a page at the
// PDF's scale, on a recording canvas with the real fonts.
//
// QV_LEGEND_VALUES_PNG=<folder> writes the figures checked, at the PDF's
// scale, to be looked at.
#include "ui_tk/figure_render_detail.hpp"

#include "solution/schema.hpp"
#include "support/document_figures.hpp"
#include "ui_tk/couple_figures.hpp"
#include "ui_tk/figure_corpus_generator.hpp"
#include "ui_tk/figure_recording.hpp"
#include "ui_tk/paged_layout.hpp"
#include "ui_tk/seeded_figures.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace ui_tk::figure_render;
using figure_test::FontRecordingCanvas;
using figure_test::GeneratedStructure;
using figure_test::Op;
namespace sch = solution::schema;
namespace dt = ui_tk::figure_render::detail;
namespace pl = ui_tk::paged_layout;

using figure_test::seeded::beams_and_frames;
using figure_test::seeded::Family;

const Family FAMILIES[] = {
    {"couples at supports", [] { return figure_test::generated_couples_at_supports(16, 8); }},
    {"couples at fixed ends", [] { return figure_test::generated_couples_at_fixed_ends(16, 8); }},
    {"couples by forces", [] { return figure_test::generated_couples_by_forces(16, 8); }},
    {"loads by cuts", [] { return figure_test::generated_loads_by_cuts(16, 8); }},
    {"Gerber loads by cuts", [] { return figure_test::generated_gerber_loads_by_cuts(16, 8); }},
    {"beams and frames", beams_and_frames},
};

// The names a drawn text gives loads and the value it gives them: "P1",
// "P1 = 10.00 kN", "C1, C3 = 25.00 kN·m", "w1–w3 = 5.00 kN/m on every
// beam" (a range: w1, w2 and w3), a load case's "Case 1: P1 = …".
struct Named {
    std::vector<std::string> names;
    std::string value;
};

Named names_and_value(std::string text) {
    for (const char* tail : {" on every beam", " on every loaded member"})
        if (text.ends_with(tail)) text.resize(text.size() - std::string(tail).size());
    if (const auto colon = text.find(": "); colon != std::string::npos) text = text.substr(colon + 2);
    const auto eq = text.find(" = ");
    Named out;
    out.value = eq == std::string::npos ? std::string() : text.substr(eq + 3);
    const std::string names = eq == std::string::npos ? text : text.substr(0, eq);
    const auto split = [](const std::string& n) -> std::optional<std::pair<std::string, int>> {
        const auto digits = n.find_first_of("0123456789");
        if (digits == std::string::npos || digits == 0 || n.size() - digits > 6 ||
            n.find_first_not_of("0123456789", digits) != std::string::npos)
            return std::nullopt;
        return std::pair{n.substr(0, digits), std::stoi(n.substr(digits))};
    };
    for (std::size_t from = 0; from < names.size();) {
        const std::size_t end = std::min(names.find(',', from), names.size());
        std::string name = names.substr(from, end - from);
        while (name.starts_with(" ")) name.erase(0, 1);
        if (const auto dash = name.find("\u2013"); dash != std::string::npos) {
            const auto a = split(name.substr(0, dash)), b = split(name.substr(dash + 3));
            if (a && b && a->first == b->first)
                for (int k = a->second; k <= b->second; ++k) out.names.push_back(a->first + std::to_string(k));
        } else if (!name.empty()) {
            out.names.push_back(name);
        }
        from = end + 1;
    }
    return out;
}

// The faults of one figure drawn at one size: each load named with a
// value (its label's, as the scene gives it in the document's units) is
// named by its mark with its value, or given its value in the legend; no
// text gives a load another value.
std::string legend_faults(const Scene& scene, const std::vector<Op>& ops, double drawing) {
    std::ostringstream out;
    std::map<std::string, std::string> value_of;  // name -> value, as the scene labels it
    for (const SceneLoad& ld : scene.loads) {
        if (!ld.label) continue;
        const auto eq = ld.label->find(" = ");
        if (eq == std::string::npos) continue;
        value_of.emplace(ld.label->substr(0, eq), ld.label->substr(eq + 3));
    }
    std::set<std::string> beside, in_legend;
    for (const Op& t : ops) {
        if (t.kind != "text") continue;
        const Named n = names_and_value(t.text);
        const bool legend = t.box.y0 >= drawing;
        for (const std::string& name : n.names) {
            const auto it = value_of.find(name);
            if (it == value_of.end() || n.value.empty()) continue;
            if (n.value != it->second) {
                out << "  \"" << t.text << "\" gives " << name << " another value than " << it->second << "\n";
                continue;
            }
            (legend ? in_legend : beside).insert(name);
        }
    }
    for (const auto& [name, value] : value_of)
        if (beside.count(name) == 0 && in_legend.count(name) == 0)
            out << "  " << name << " = " << value << " is given neither by its mark nor in the legend\n";
    return out.str();
}

class FigureLegendValues : public ::testing::TestWithParam<Family> {};

TEST_P(FigureLegendValues, EveryLoadsValueIsByItsMarkOrInTheLegend) {
    const Family& family = GetParam();
    int checked = 0;
    figure_test::seeded::each_drawn(family, "QV_LEGEND_VALUES_PNG", [](const std::string&) { return true; },
                                    [&](const figure_test::seeded::Drawn& d) {
                                        ++checked;
                                        const Scene scene = read_scene(d.figure.scene.value());
                                        EXPECT_EQ(legend_faults(scene, d.ops, d.drawing), "")
                                            << d.structure.name << ", figure " << d.index << " \"" << d.figure.caption
                                            << "\" at " << d.size.w << " x " << d.size.h << " scale " << d.size.s;
                                    });
    EXPECT_GT(checked, 0) << family.what;
}

INSTANTIATE_TEST_SUITE_P(Seeded, FigureLegendValues, ::testing::ValuesIn(FAMILIES), figure_test::seeded::family_name);

}  // namespace
