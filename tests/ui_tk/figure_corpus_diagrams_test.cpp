// The figure corpus on its force diagrams' values: each in the figure's
// one value size, the gable frame's ridge moment drawn, every diagram's
// largest value of each sign drawn (figure_corpus_checks.hpp), the
// values of generated structures' document figures that have no room by
// their ordinates given on leaders, and the same drawings made with the
// leader searches' short cuts as without.
#include "figure_corpus_checks.hpp"

#include "figure_corpus_generator.hpp"
#include "support/document_figures.hpp"
#include "support/same_drawings.hpp"
#include "support/structures.hpp"
#include "ui_tk/figure_diagrams_parts.hpp"
#include "ui_tk/paged_layout_figures.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace figure_corpus {

namespace {

// Every diagram value a figure of the corpus draws is in the figure's one
// value size, at the viewer's size and the page's: a value with no room
// by its ordinate goes on a leader or is left out and counted, never
// written smaller (which reads as a lesser kind of value).
TEST(FigureCorpus, EveryDiagramValueIsInTheFiguresOneSize) {
    std::ostringstream out;
    int values = 0;
    for (const Case& c : the_corpus()) {
        const auto [doc, why] = solved(c.model, c.method, c.us, c.deflection);
        if (!doc) continue;
        std::size_t index = 0;
        for (const sch::Figure* f : test_support::figures_of(*doc)) {
            if (c.figures != 0 && index >= c.figures) break;
            ++index;
            const Scene scene = read_scene(f->scene.value());
            if (!scene.diagram) continue;
            const pl::FigureBlock block(std::make_shared<const sch::Figure>(*f));
            for (const auto& [w, h] : {std::pair{620, 330}, std::pair{block.w(), block.h()}})
                for (const DiagramLabelRecord& r : diagram_label_layout(f->scene.value(), w, h, 1.0)) {
                    if (r.left_out) continue;
                    ++values;
                    if (r.size != 1.0)
                        out << "  " << c.name << ", figure " << index << " at " << w << " x " << h << ": \"" << r.text
                            << "\" at " << r.size << " of the value size\n";
                }
        }
    }
    EXPECT_GT(values, 0);
    EXPECT_EQ(out.str(), "");
}

// The diagram values a figure draws, as laid out for its drawing (with the
// note of the values left out, where there is one).
std::vector<DiagramLabelRecord> drawn_diagram_values(const sch::Figure& f, int w, int h, double s = 1.0) {
    RenderContext last;
    auto [canvas, band] = dt::render_on(
        f.scene.value(), w, h, s, f.highlights,
        [](int cw, int ch) { return std::unique_ptr<Canvas>(new FontRecordingCanvas(cw, ch)); }, &last);
    return last.diagram_layout;
}

// Where a figure has too little room for all its values, the ridge moment
// of a gable frame is among those it keeps.  The gable frame on an inclined
// roller (span 8 m, eaves 4 m, ridge D 2 m higher, 20 kN/m over each
// rafter's length of sqrt(20) m, so W = 89.44 kN at x = 2 m and x = 6 m):
// about A, R·sin 60°·8 = W·2 + W·6 gives the roller's R = 103.28 kN, so
// A carries 51.64 kN sideways and 89.44 kN up.  The moment at D from the
// left: 51.64·6 − 89.44·4 + 89.44·2 = 130.95 kN·m (the eaves C: 51.64·4 =
// 206.56 kN·m), drawn as "−130.95".  It stands at D at the size of the
// Diagrams tab and at the page's.
TEST(FigureCorpus, TheGableFramesRidgeMomentIsDrawn) {
    const auto it = std::find_if(the_corpus().begin(), the_corpus().end(),
                                 [](const Case& c) { return c.name == "gable frame on an inclined roller"; });
    ASSERT_NE(it, the_corpus().end());
    const auto [doc, why] = solved(it->model, it->method);
    ASSERT_TRUE(doc) << why;
    int seen = 0;
    for (const sch::Figure* f : test_support::figures_of(*doc)) {
        const Scene scene = read_scene(f->scene.value());
        if (!scene.diagram || scene.diagram->quantity != "M") continue;
        ++seen;
        const pl::FigureBlock block(std::make_shared<const sch::Figure>(*f));
        for (const auto& [w, h] : {std::pair{620, 330}, std::pair{block.w(), block.h()}}) {
            const View view(scene, w, h, 1.0);
            const Pt D = view.p(view.at_node("D"));
            bool drawn = false;
            for (const DiagramLabelRecord& r : drawn_diagram_values(*f, w, h)) {
                if (r.text != "\u2212" "130.95") continue;
                EXPECT_FALSE(r.left_out) << "at " << w << " x " << h;
                // Its ordinate stands at the ridge.
                EXPECT_LT(std::hypot(r.source_x - D.x, r.source_y - D.y), 60.0) << "at " << w << " x " << h;
                drawn = drawn || !r.left_out;
            }
            EXPECT_TRUE(drawn) << "at " << w << " x " << h;
        }
    }
    EXPECT_EQ(seen, 1);
}

// Where a diagram draws any of its values, it draws its largest positive
// and its largest negative value (each given once, at one of the places it
// occurs): a student reads those first.  Every diagram figure of the
// corpus, at the sizes the program draws it: among them a beam's small
// overhang moment whose ordinate ends inside the support's glyph between
// two joints' letters (seed 6's beam 1, figure 4: on a leader out of the
// glyph, on the span's side beyond the joint, or under the glyph) and the
// beam's end moment at the far knee of the two hinged portals, whose
// ordinate runs down the column (figure 12: beside the column, over the
// column's band).
TEST(FigureCorpus, EveryDiagramDrawsItsLargestValueOfEachSign) {
    std::ostringstream out;
    int checked = 0;
    for (const Case& c : the_corpus()) {
        const auto [doc, why] = solved(c.model, c.method, c.us, c.deflection);
        if (!doc) continue;
        std::size_t index = 0;
        for (const sch::Figure* f : test_support::figures_of(*doc)) {
            if (c.figures != 0 && index >= c.figures) break;
            ++index;
            if (!read_scene(f->scene.value()).diagram) continue;
            const pl::FigureBlock block(std::make_shared<const sch::Figure>(*f));
            for (const auto& [w, h, page] :
                 {std::tuple{620, 330, false}, std::tuple{880, 420, false}, std::tuple{block.w(), block.h(), true}}) {
                if (!c.both_sizes && w == 880 && !page) continue;
                const std::vector<DiagramLabelRecord> values = drawn_diagram_values(*f, w, h);
                if (std::all_of(values.begin(), values.end(), [](const DiagramLabelRecord& r) { return r.left_out; }))
                    continue;
                ++checked;
                for (const double sign : {1.0, -1.0}) {
                    double largest = 0.0;
                    for (const DiagramLabelRecord& r : values) largest = std::max(largest, sign * r.value);
                    if (largest <= 0.0) continue;
                    // Each text it is written as there (the same value may
                    // occur at several places: one of them is enough).
                    std::set<std::string> texts;
                    bool drawn = false;
                    for (const DiagramLabelRecord& r : values)
                        if (sign * r.value >= largest * (1.0 - 1e-9)) {
                            texts.insert(r.text);
                            drawn = drawn || !r.left_out;
                        }
                    if (!drawn)
                        out << "  " << c.name << ", figure " << index << " \"" << f->caption << "\" at " << w << " x "
                            << h << ": \"" << *texts.begin() << "\" left out\n";
                }
            }
        }
    }
    EXPECT_GT(checked, 0);
    EXPECT_EQ(out.str(), "");
}

// Generated structures whose force diagrams, as the PDF draws them, had
// a value with no room by its ordinate and none on a leader either: an
// arch's axial-force value at a joint of its crown, whose neighbour's
// band surrounds its ordinate's end (so that its neighbour's value read
// as that member's); the same at a knee of an arch whose ends' bands are
// the widest; one whose neighbour's band meets its ordinate's end, the
// room below it taken by its neighbours' values; a shear at a roller, whose ordinate ends inside the roller's
// glyph between two bands; a gable frame's bending-moment values in a
// crowded bay, with room only across their own member; two arches' crowns,
// where the values given on leaders before a crown's value, or its
// neighbours by their ordinates, took all the room its leader reaches;
// and an arch's crown value across its member whose text stood past the
// member's end, on the side away from its ordinate.  Each is given on a
// leader from its own ordinate's end, and the figure leaves nothing out.
struct LeftOutBefore {
    std::uint64_t seed;
    const char* name;  // how the structure's name begins
    const char* method;
    const char* deflection;
    const char* kind;  // how the figure's caption goes on from its number
};

void PrintTo(const LeftOutBefore& o, std::ostream* os) { *os << o.name << "(" << o.kind << ")"; }

class DocumentDiagramValues : public ::testing::TestWithParam<LeftOutBefore> {};

TEST_P(DocumentDiagramValues, GoOnLeadersWhereTheyHaveNoRoomByTheirOrdinates) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "drawn at the PDF's scale by the release build";
#endif
    const LeftOutBefore& o = GetParam();
    bool found = false;
    for (figure_test::GeneratedStructure& st : figure_test::generated_structures(o.seed, PER_FAMILY)) {
        if (st.name.rfind(o.name, 0) != 0) continue;
        found = true;
        const Case c{st.name, std::move(st.model), o.method, 0, true, st.us, o.deflection};
        EXPECT_EQ(document_faults_of(c, o.kind), "") << c.name;
    }
    EXPECT_TRUE(found) << o.name;
}

const LeftOutBefore LEFT_OUT_BEFORE[] = {
    {78, "generated arch 6 of seed 78 ", "classical_equilibrium", "from_displacement_method", "Axial-force diagram"},
    {78, "generated arch 1 of seed 78 ", "kani", "unit_load", "Axial-force diagram"},
    {78, "generated arch 4 of seed 78 ", "castigliano", "unit_load", "Axial-force diagram"},
    {78, "generated beam 10 of seed 78 ", "flexibility_matrix", "castigliano_deflection", "Shear-force diagram"},
    {78, "generated frame 2 of seed 78 ", "direct_stiffness", "from_displacement_method", "Bending-moment diagram"},
    {2, "generated arch 2 of seed 2 ", "flexibility_matrix", "unit_load", "Axial-force diagram"},
    {6, "generated arch 0 of seed 6 ", "classical_equilibrium", "from_displacement_method", "Axial-force diagram"},
    {3, "generated arch 5 of seed 3 ", "flexibility_matrix", "from_displacement_method", "Axial-force diagram"},
};

INSTANTIATE_TEST_SUITE_P(FigureCorpus, DocumentDiagramValues, ::testing::ValuesIn(LEFT_OUT_BEFORE));

// Where a document diagram's values find no place, its tries pass over
// what could not help them: a search that found no place is not made
// again with more of the figure taken, nor one that found a place on the
// rings round its start with more taken only clear of it, no other order
// is tried where the values left out find no place alone, a try's last
// orders stop once they leave out as many as the best, and a try is not
// drawn where as many values as make it of no use find no place alone
// (each resting on a search finding no place among more marks that it
// missed among fewer, and finding the nearest free place still where what
// was added lies clear of it), and whether a place reads as another
// band's value is asked only of the bands near enough to tell, each within
// the distance that tells.  Drawn without those short cuts, every
// diagram (axial, shear, moment) of seeded beams, frames and trusses and
// of storey frames of two sizes, whole and in the parts a page draws it
// in, settled at the viewer's scale and the PDF's, is the same drawing and
// leaves out as many labels.  (By seed: 0 for the storey frames.)
class DocumentDiagramTries : public ::testing::TestWithParam<std::uint64_t> {};

TEST_P(DocumentDiagramTries, PassOverOnlyWhatCannotHelp) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "drawn at the PDF's scale by the release build";
#endif
    namespace parts = ui_tk::figure_render::diagram_parts;
    std::vector<std::pair<std::string, ms::StructuralModel>> structures;
    if (GetParam() == 0)
        for (const int n : {3, 5})
            structures.emplace_back("storey frame " + std::to_string(n),
                                    test_support::storey_frame(n, n, 3.5, 6.0, 8.0, 15.0));
    else
        for (figure_test::GeneratedStructure& st : figure_test::generated_structures(GetParam(), 4))
            for (const char* kind : {"generated beam ", "generated frame ", "generated truss "})
                if (st.name.rfind(kind, 0) == 0 && !st.us) structures.emplace_back(st.name, std::move(st.model));
    int diagrams = 0;
    for (const auto& [name, model] : structures) {
        const auto [doc, why] = solved(model, "direct_stiffness");
        if (!doc) continue;
        for (const sch::Figure* f : test_support::figures_of(*doc)) {
            if (!read_scene(f->scene.value()).diagram) continue;
            ++diagrams;
            // (Whole, and in the parts a page draws it in.)
            test_support::expect_drawn_alike(name, *f, parts::set_leader_short_cuts);
        }
    }
    EXPECT_GT(diagrams, 0);
}

INSTANTIATE_TEST_SUITE_P(FigureCorpus, DocumentDiagramTries, ::testing::Values(0u, 78u, 2u, 6u));

}  // namespace

}  // namespace figure_corpus
