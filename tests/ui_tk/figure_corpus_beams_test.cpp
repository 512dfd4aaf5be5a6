// The figure corpus on the lengths and the reactions of beams: a chain of
// lengths too short for their labels given together as their length (on
// a generated beam and roof truss), and every beam's reaction values read
// as their own supports' (figure_corpus_checks.hpp).
#include "figure_corpus_checks.hpp"

#include "core/numtext.hpp"
#include "figure_corpus_generator.hpp"
#include "support/document_figures.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace figure_corpus {

namespace {

// Lengths too short for their labels, as the generator made them at seed
// 9, where they misled:
//   - a 12-panel North Light roof truss in US units: the levels of its
//     sloping chord, "8 × 0.49 ft" and the next one's "0.98 ft", stood one
//     over the other by the column of heights;
//   - a beam of 5 spans with a hinge in the middle of a 3 m span between
//     two reaction arrows: "2 × 1.50 m", longer than its line, went up
//     onto the arrows' shafts.
// Each is drawn as the generated corpus draws it, and every length a
// chain gives as a sum is the length between its ends (not the sum of the
// rounded lengths it joins).
TEST(FigureCorpus, ShortLengthsOfAChainAreGivenTogetherAsTheirLength) {
    const std::vector<figure_test::GeneratedStructure> made = figure_test::generated_structures(9, PER_FAMILY);
    for (const char* name : {"generated truss 16 of seed 9 (Roof:North Light, 12 panels, US)",
                             "generated beam 0 of seed 9 (5 spans, a hinge)"}) {
        SCOPED_TRACE(name);
        const auto it = std::find_if(made.begin(), made.end(), [&](const auto& st) { return st.name == name; });
        ASSERT_NE(it, made.end()) << "the generator no longer makes it";
        const Case c{it->name, it->model, "", 2, true, it->us};
        for (double s : GENERATED_SCALES) EXPECT_EQ(figure_faults(c, s, true), "") << "at scale " << s;
        const auto [doc, why] = solved(c.model, "", c.us);
        ASSERT_TRUE(doc) << why;
        const sch::Figure& f = *test_support::figures_of(*doc).front();
        const Scene scene = read_scene(f.scene.value());
        const pl::FigureBlock block(std::make_shared<const sch::Figure>(f));
        const FontRecordingCanvas measure(block.w(), block.h());
        int sums = 0;
        for (double s : GENERATED_SCALES)
            for (const SceneDimension& dim :
                 dt::dimension_groups(scene,
                                      View(scene, static_cast<int>(std::trunc(block.w() * s)),
                                           static_cast<int>(std::trunc(block.h() * s)), s),
                                      s, measure.measurer())) {
                if (dim.axis == "sag" || dim.label.find("\u00d7") != std::string::npos) continue;
                // The length in the unit the label names, to two decimals.
                const bool feet = dim.label.size() > 3 && dim.label.substr(dim.label.size() - 3) == " ft";
                const double length = std::fabs(dim.to - dim.from) / (feet ? 0.3048 : 1.0);
                EXPECT_EQ(dim.label, core::num::fixed_display(length, 2) + (feet ? " ft" : " m"));
                // A sum: a line over more than one of the scene's lengths.
                sums += std::count_if(scene.dimensions.begin(), scene.dimensions.end(), [&](const SceneDimension& o) {
                            return o.axis == dim.axis && o.from >= dim.from && o.to <= dim.to;
                        }) > 1
                            ? 1
                            : 0;
            }
        EXPECT_GT(sums, 0) << "no sum of lengths to check";
    }
}

// The free bodies of every beam of the corpus, down to those whose
// supports stand close together on the page (five spans of 4 to 8 m, the
// 4 m span 46 px wide on a 32 m beam drawn 574 px wide): each vertical
// reaction's value reads as its own support's, none nearer another
// support's arrow than its own, at every size.  The check above does not
// see it: such a value sits on no mark and within reach of its joint.
TEST(FigureCorpus, TheReactionValuesOfABeamReadAsTheirOwnSupports) {
    for (const Case& c : the_corpus()) {
        if (c.name.find("beam") == std::string::npos) continue;
        const auto [doc, why] = solved(c.model, c.method);
        ASSERT_TRUE(doc) << why;
        int index = 0, with_reactions = 0;
        for (const sch::Figure* f : test_support::figures_of(*doc)) {
            ++index;
            const Scene scene = read_scene(f->scene.value());
            if (scene.reactions.empty() || scene.diagram) continue;
            ++with_reactions;
            const pl::FigureBlock block(std::make_shared<const sch::Figure>(*f));
            for (const auto& [w, h] : {std::pair{620, 330}, std::pair{880, 420}, std::pair{block.w(), block.h()}}) {
                auto [canvas, band] = dt::render_on(f->scene.value(), w, h, 1.0, f->highlights, [](int cw, int ch) {
                    return std::unique_ptr<Canvas>(new FontRecordingCanvas(cw, ch));
                });
                // (As the figure draws it: a beam's cut figure is a sketch.)
                const Scene drawn = ui_tk::figure_render::as_drawn(scene, w, h, 1.0);
                EXPECT_EQ(reaction_misreads(drawn, View(drawn, w, h, 1.0),
                                            static_cast<const FontRecordingCanvas&>(*canvas).ops, 1.0),
                          "")
                    << c.name << ", figure " << index << " at " << w << " x " << h;
            }
        }
        EXPECT_GT(with_reactions, 0) << c.name;
    }
}

}  // namespace

}  // namespace figure_corpus
