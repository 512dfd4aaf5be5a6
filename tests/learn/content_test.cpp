// The Learn book's shipped content: chapters, block and equation counts,
// the method chapters against the method catalogue, the worked examples'
// numbers and the search results a student relies on.
//
// Each book part is checked from its file in the source tree's data/learn
// folder; the whole-book checks through the index need all seven files.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <type_traits>
#include <variant>

#include "core/build_paths.hpp"
#include "engine/method_catalog.hpp"
#include "learn/book.hpp"
#include "learn/loader.hpp"

namespace {

namespace fs = std::filesystem;
using learn::PartContent;
using learn::Section;

fs::path source_folder() { return fs::path(core::build_paths::source_root()) / "data" / "learn"; }

bool have(std::string_view id) { return fs::exists(source_folder() / (std::string(id) + ".json")); }

// Every part of the book, in book order; a part whose file is missing fails
// the test that asks for it.
const std::vector<PartContent>& present() {
    static const std::vector<PartContent> parts = [] {
        std::vector<PartContent> out;
        for (std::string_view id : learn::PART_IDS) {
            if (have(id)) out.push_back(learn::load_part(source_folder(), id));
            else ADD_FAILURE() << id << ".json is not shipped";
        }
        return out;
    }();
    EXPECT_EQ(parts.size(), learn::PART_IDS.size()) << "a part of the book is not shipped";
    return parts;
}

std::vector<Section> present_chapters() {
    std::vector<Section> out;
    for (const auto& part : learn::number_parts(present()))
        for (const auto& s : part.sections) out.push_back(s);
    return out;
}

struct ChapterShape {
    std::string id;
    std::size_t blocks;
    int equations;  // -1: only the part's total is fixed
};

struct PartShape {
    std::string id;
    std::string title;
    std::vector<ChapterShape> chapters;
    std::size_t equations;
};

const std::vector<PartShape> SHAPES{
    {"foundations", "Foundations", {{"welcome", 8, 0}, {"equilibrium", 10, 3}, {"determinacy", 11, 4}}, 7},
    {"determinate",
     "Determinate Structures",
     {{"classical_equilibrium", 12, 4},
      {"method_of_joints", 10, 5},
      {"method_of_sections", 6, 3},
      {"tension_coefficients", 7, 4},
      {"equilibrium_matrix", 7, 1},
      {"cable_analysis", 13, 7}},
     24},
    {"deflections",
     "Deflections",
     {{"double_integration", 9, 7},
      {"moment_area", 9, 4},
      {"conjugate_beam", 6, 2},
      {"unit_load", 9, 4},
      {"castigliano_deflection", 8, 3}},
     20},
    {"force_methods",
     "Force Methods (Indeterminate)",
     {{"force_method", 8, 4}, {"flexibility_matrix", 6, 3}, {"castigliano", 6, 3}, {"three_moment", 8, 4}},
     14},
    {"displacement",
     "Displacement Methods (Indeterminate)",
     {{"slope_deflection", 10, 5},
      {"moment_distribution", 9, 2},
      {"kani", 9, 6},
      {"direct_stiffness", 14, 3},
      {"from_displacement_method", 5, 0}},
     16},
    {"approximate", "Approximate Methods", {{"portal_method", 8, 1}, {"cantilever_method", 8, 2}}, 3},
    {"nscp",
     "Loads by NSCP 2015",
     {{"nscp_overview", 8, 0},
      {"nscp_dead", 6, 1},
      {"nscp_live", 7, 1},
      {"nscp_combinations", 17, 10},
      {"nscp_wind", 17, 7},
      {"nscp_seismic", 17, 8},
      {"nscp_other", 21, 9}},
     36},
};

TEST(LearnContent, PartsHaveTheirChaptersBlocksAndEquations) {
    ASSERT_FALSE(present().empty());
    for (const PartContent& part : present()) {
        SCOPED_TRACE(part.id);
        const auto shape =
            std::find_if(SHAPES.begin(), SHAPES.end(), [&](const PartShape& s) { return s.id == part.id; });
        ASSERT_NE(shape, SHAPES.end());
        EXPECT_EQ(part.title, shape->title);
        EXPECT_FALSE(part.intro.empty());
        ASSERT_EQ(part.sections.size(), shape->chapters.size());
        std::size_t total = 0;
        for (std::size_t j = 0; j < part.sections.size(); ++j) {
            const Section& s = part.sections[j];
            const ChapterShape& want = shape->chapters[j];
            EXPECT_EQ(s.id, want.id);
            EXPECT_EQ(s.block_list().size(), want.blocks) << s.id;
            const std::size_t eqs = learn::equations(s.block_list()).size();
            if (want.equations >= 0) {
                EXPECT_EQ(eqs, static_cast<std::size_t>(want.equations)) << s.id;
            }
            total += eqs;
        }
        EXPECT_EQ(total, shape->equations);
    }
}

TEST(LearnContent, MethodChaptersCarryTheCatalogueCodes) {
    std::set<std::string> codes;
    for (const auto& entry : engine::method_catalog::TITLES) codes.insert(std::string(entry.first));
    ASSERT_EQ(codes.size(), 22u);
    std::set<std::string> method_ids;
    for (const PartContent& part : present()) {
        const bool method_part = part.id != "foundations" && part.id != "nscp";
        for (const Section& s : part.sections) {
            if (method_part) {
                EXPECT_TRUE(codes.contains(s.id)) << s.id << " is not a method code";
                method_ids.insert(s.id);
            } else {
                EXPECT_FALSE(codes.contains(s.id)) << s.id;
            }
        }
    }
    EXPECT_EQ(method_ids, codes);
}

const Section* find_chapter(const std::vector<Section>& chapters, std::string_view id) {
    for (const Section& s : chapters)
        if (s.id == id) return &s;
    return nullptr;
}

// The sketches of a chapter, at any depth, in reading order.
void collect_figs(const std::vector<learn::Block>& blocks, std::vector<const learn::Fig*>& out) {
    for (const auto& b : blocks) {
        if (const auto* f = std::get_if<learn::Fig>(&b)) out.push_back(f);
        if (const auto* x = std::get_if<learn::Example>(&b)) collect_figs(x->blocks, out);
    }
}

std::vector<const learn::Fig*> figs_of(const std::vector<Section>& chapters, std::string_view id) {
    std::vector<const learn::Fig*> out;
    if (const Section* s = find_chapter(chapters, id)) collect_figs(s->block_list(), out);
    return out;
}

TEST(LearnContent, SharedSketchesAreOneFigure) {
    const auto chapters = present_chapters();
    ASSERT_TRUE(have("determinate")) << "determinate.json is not shipped";
    {
        const auto joints = figs_of(chapters, "method_of_joints");
        const auto coefficients = figs_of(chapters, "tension_coefficients");
        const auto matrix = figs_of(chapters, "equilibrium_matrix");
        ASSERT_EQ(joints.size(), 1u);
        ASSERT_EQ(coefficients.size(), 1u);
        ASSERT_EQ(matrix.size(), 1u);
        EXPECT_EQ(joints[0]->spec.get(), coefficients[0]->spec.get());
        EXPECT_EQ(joints[0]->spec.get(), matrix[0]->spec.get());
        EXPECT_FALSE(joints[0]->caption.empty());
        EXPECT_TRUE(coefficients[0]->caption.empty());
        const learn::FigureSpec& truss = *joints[0]->spec;
        EXPECT_TRUE(truss.truss);
        EXPECT_EQ(truss.loads, (std::vector<learn::PointLoad>{{"D", 0, -1, "30 kN"}, {"C", 1, 0, "12 kN"}}));
        const auto pratt = figs_of(chapters, "method_of_sections");
        ASSERT_EQ(pratt.size(), 1u);
        EXPECT_EQ(pratt[0]->spec->nodes.size(), 8u);
        EXPECT_EQ(pratt[0]->spec->members.size(), 13u);
        const auto cable = figs_of(chapters, "cable_analysis");
        ASSERT_EQ(cable.size(), 1u);
        std::vector<std::string> names;
        for (const auto& [name, at] : cable[0]->spec->nodes) names.push_back(name);
        EXPECT_EQ(names, (std::vector<std::string>{"A", "_1", "_2", "B"}));
        EXPECT_EQ(cable[0]->spec->nodes.at("_1"), (learn::Point{10, -3}));
    }
    ASSERT_TRUE(have("approximate")) << "approximate.json is not shipped";
    {
        const auto portal = figs_of(chapters, "portal_method");
        const auto cantilever = figs_of(chapters, "cantilever_method");
        ASSERT_EQ(portal.size(), 1u);
        ASSERT_EQ(cantilever.size(), 1u);
        EXPECT_EQ(portal[0]->spec.get(), cantilever[0]->spec.get());
        EXPECT_EQ(portal[0]->caption,
                  "One storey, two bays of 6 m, storey height 4 m, fixed bases, 30 kN lateral load at the roof.");
        EXPECT_EQ(cantilever[0]->caption, portal[0]->caption);
        const learn::FigureSpec& frame = *portal[0]->spec;
        EXPECT_EQ(frame.nodes.size(), 6u);
        EXPECT_EQ(frame.members.size(), 5u);
        for (const auto& [node, kind] : frame.supports) EXPECT_EQ(kind, "fixed") << node;
        EXPECT_EQ(frame.supports.size(), 3u);
        EXPECT_EQ(frame.loads, (std::vector<learn::PointLoad>{{"D", 1, 0, "30 kN"}}));
        EXPECT_TRUE(frame.udl.empty());
        EXPECT_FALSE(frame.truss);
    }
    ASSERT_TRUE(have("displacement")) << "displacement.json is not shipped";
    {
        const learn::FigureSpec* beam = nullptr;
        for (std::string_view id :
             {"slope_deflection", "moment_distribution", "kani", "direct_stiffness", "from_displacement_method"}) {
            const auto f = figs_of(chapters, id);
            ASSERT_EQ(f.size(), 1u) << id;
            if (beam == nullptr) beam = f[0]->spec.get();
            EXPECT_EQ(f[0]->spec.get(), beam) << id;
            EXPECT_EQ(f[0]->caption.rfind("A is fixed, B is a roller and C is fixed.", 0), 0u) << id;
        }
        EXPECT_EQ(beam->supports.at("C"), "fixed");
    }
}

// Every chapter of the loads part closes its teaching summary with one caution
// that sends the reader to the official code text.
TEST(LearnContent, EveryLoadsChapterHasOneVerifyCaution) {
    ASSERT_TRUE(have("nscp")) << "nscp.json is not shipped";
    for (const Section& s : learn::load_part(source_folder(), "nscp").sections) {
        std::vector<std::string> cautions;
        for (const auto& b : s.block_list())
            if (const auto* c = std::get_if<learn::Caution>(&b)) cautions.push_back(c->text);
        ASSERT_EQ(cautions.size(), 1u) << s.id;
        EXPECT_NE(cautions[0].find("verify every coefficient with the official NSCP 2015 text"), std::string::npos)
            << s.id;
    }
}

// Results of the worked examples, as they stand in each chapter's visible text.
TEST(LearnContent, WorkedExampleNumbersStandInTheirChapters) {
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases{
        {"equilibrium", {"60 kN", "B_y = 40\\ \\mathrm{kN}", "A_y = 50\\ \\mathrm{kN}", "Ax = 0", "= 0 ✓"}},
        {"determinacy", {"(5 + 3) - 2(4) = 0", "0, determinate", "15 − 12", "13 − 12", "n = 4 − (3 + 1) = 0"}},
        {"classical_equilibrium", {"Ay = 50 kN", "By = 40 kN", "80 kN·m", "V = −40 kN", "45 kN·m", "x = 3 m"}},
        {"method_of_joints",
         {"Ax = −12 kN", "B_y = 19.5", "A_y = 30 - 19.5 = 10.5", "26 T", "17.5 C", "32.5 C", "30 T",
          "FCD = 30 kN (T)"}},
        {"method_of_sections", {"30 kN", "-53.33", "40\\ \\mathrm{kN\\ (T)}", "16.67", "160 kN·m"}},
        {"tension_coefficients", {"t_{AC} = -3.5", "t_{AD} = 6.5", "−17.5 kN (C)", "26 kN (T)"}},
        {"equilibrium_matrix", {"FAD = 26", "FBC = −32.5", "Ax = −12", "By = 19.5", "7 unknowns"}},
        {"cable_analysis", {"200 kN·m", "66.67", "69.60", "250\\ \\mathrm{kN}", "100\\ \\mathrm{kN}", "269.3"}},
        {"double_integration", {"C₁ = −90", "-168.75", "-10.55", "C₁ = −66.67", "v = −6.67 mm", "16 000 kN·m²"}},
        {"moment_area", {"0.005625", "11.25\\ \\mathrm{mm}", "16 000 kN·m²"}},
        {"conjugate_beam", {"0.005625", "11.25\\ \\mathrm{mm}", "16 000 kN·m²"}},
        {"unit_load", {"437.0", "0.002185", "2.19 mm downward"}},
        {"castigliano_deflection", {"0.008156", "8.16 mm", "90/EI", "40.5/EI", "16 000 kN·m²"}},
        {"force_method", {"1620", "72}{EI}", "R_B = 22.5", "37.5 kN", "45 kN·m (hogging)", "25.31 kN·m", "2.25 m"}},
        {"flexibility_matrix", {"55.56", "48.61", "5729.2", "55 kN = 1.1wL", "20 kN = 0.4wL"}},
        {"castigliano", {"R_B = 10", "RA = 22 kN", "−36 kN·m"}},
        {"three_moment", {"M_B = -39", "23.5", "10.25", "66.25", "= 100 kN"}},
        {"slope_deflection",
         {"−32 +26 −26 +17", "EI\\,\\theta_B = -6", "31 kN", "VBA = 29 kN", "22.25 kN", "17.75 kN",
          "RB = 29 + 22.25 = 51.25 kN"}},
        {"moment_distribution", {"DFBA = 0.4", "DFBC = 0.6", "Final −32 +26 −26 +17"}},
        {"kani",
         {"uBA = −½(0.4) = −0.2", "uBC = −½(0.6) = −0.3", "M_{AB} = -30 + 0 + (-2) = -32",
          "M_{CB} = 20 + 0 + (-3) = 17"}},
        {"direct_stiffness", {"\\frac{5}{3}EI", "-0.000375", "−32 +26 −26 +17"}},
        {"from_displacement_method", {"EIθB = −6 kN·m²", "−0.000375 rad"}},
        {"portal_method", {"Vext = 7.5 kN", "Vint = 15 kN", "15/3 = 5 kN", "5 − 5 = 0"}},
        {"cantilever_method", {"x = 6 m", "F = 5\\ \\mathrm{kN}", "7.5, 15 and 7.5 kN", "5 × 3 = 15 kN·m"}},
        {"nscp_dead", {"18.66"}},
        {"nscp_live", {"7.2\\ \\mathrm{kN/m}", "18.66 kN/m"}},
        {"nscp_combinations", {"26.12", "33.91", "152.6", "85.5  ← governs", "6.0  (no reversal)", "64.75 kN·m"}},
        {"nscp_wind",
         {"69.44 m/s", "0.865", "1.001", "2.174", "2.515", "1.478", "1.710", "-1.069", "2.547 kPa", "2.779 kPa",
          "±0.453", "27.79", "53.26", "25.47", "106.52"}},
        {"nscp_seismic",
         {"W = 4200 kN", "0.4264", "741.7", "543.5", "203.3 kN", "158.1 kN", "F_t = 0", "28 350 kN·m", "241.57",
          "201.31", "100.65", "442.88", "543.53", "4298 kN·m"}},
        {"nscp_other",
         {"\\frac{1}{3}", "18\\ \\mathrm{kPa}", "27\\ \\mathrm{kN/m}", "24.5", "30.7", "0.74 kPa", "72\\ \\mathrm{MPa}",
          "144\\ \\mathrm{kN}"}},
    };
    const auto chapters = present_chapters();
    for (const auto& entry : cases) {
        const auto& id = entry.first;
        const auto& numbers = entry.second;
        const auto s = std::find_if(chapters.begin(), chapters.end(), [&](const Section& c) { return c.id == id; });
        if (s == chapters.end()) {
            ADD_FAILURE() << id << " is not in the book";
            continue;
        }
        const std::string text = learn::plain_text(*s);
        for (const std::string& n : numbers) {
            EXPECT_NE(text.find(n), std::string::npos) << id << " lacks " << n;
        }
    }
}

// Each query against the chapters that must answer it, and nothing else.
TEST(LearnContent, SearchFindsWhatAStudentTypes) {
    using Ids = std::vector<std::string>;
    const std::vector<std::pair<std::string, Ids>> cases{
        {"Pause and think", {"welcome"}},
        {"Units and signs", {"welcome"}},
        {"free-body", {"equilibrium"}},
        {"resultant", {"equilibrium"}},
        {"FBD", {"equilibrium", "classical_equilibrium"}},
        {"parallelogram", {"determinacy"}},
        {"Counting formulas", {"determinacy"}},
        {"portal", {"determinacy", "portal_method", "cantilever_method"}},
        {"Diagrams tab", {"classical_equilibrium"}},
        {"Settings", {"classical_equilibrium"}},
        {"zero-force", {"method_of_joints"}},
        {"Pratt", {"method_of_sections"}},
        {"space trusses", {"tension_coefficients"}},
        {"singular", {"equilibrium_matrix"}},
        {"direction cosines", {"equilibrium_matrix"}},
        {"catenary", {"cable_analysis"}},
        {"General cable theorem", {"cable_analysis"}},
        {"macaulay", {"double_integration"}},
        {"langle", {"double_integration"}},
        {"10.55", {"double_integration"}},
        {"conjugate", {"conjugate_beam"}},
        {"conjugate beam", {"conjugate_beam"}},
        {"MACAULAY", {"double_integration"}},
        {"spandrel", {"moment_area"}},
        {"moment-area", {"moment_area"}},
        {"virtual", {"unit_load"}},
        {"unit couple", {"unit_load"}},
        {"437.0", {"unit_load"}},
        {"fictitious", {"castigliano_deflection"}},
        {"castigliano", {"castigliano_deflection", "castigliano"}},
        {"strain energy", {"castigliano_deflection", "castigliano"}},
        {"Maxwell", {"force_method", "flexibility_matrix"}},
        {"Maxwell flexibility", {"flexibility_matrix"}},
        {"maxwell FLEXIBILITY", {"flexibility_matrix"}},
        {"reciprocal", {"force_method"}},
        {"Clapeyron", {"three_moment"}},
        {"three-moment", {"three_moment"}},
        {"66.25", {"three_moment"}},
        {"least work", {"castigliano"}},
        {"  Least  WORK", {"castigliano"}},
        {"LEAST\twork ", {"castigliano"}},
        {"hogging", {"force_method", "castigliano", "three_moment"}},
        {"chord rotation", {"slope_deflection"}},
        {"Hardy Cross", {"moment_distribution"}},
        {"carry-over", {"moment_distribution"}},
        {"iterative", {"kani"}},
        {"engineers liked", {"kani"}},
        {"Assemble", {"direct_stiffness"}},
        {"K·D", {"direct_stiffness"}},
        {"Reading θB", {"from_displacement_method"}},
        {"FEM", {"slope_deflection", "moment_distribution", "kani"}},
        {"kN·m (clockwise +)", {"slope_deflection", "direct_stiffness"}},
        {"preliminary-design", {"portal_method"}},
        {"two portals", {"portal_method"}},
        {"slender", {"cantilever_method"}},
        {"shear-sharing", {"cantilever_method"}},
        {"inflection", {"portal_method", "cantilever_method"}},
        {"Nominal vs factored", {"nscp_overview"}},
        {"interior floor beam", {"nscp_dead"}},
        {"Reinforced concrete", {"nscp_dead"}},
        {"Live load reduction", {"nscp_live"}},
        {"classrooms", {"nscp_live"}},
        {"LRFD", {"nscp_combinations"}},
        {"U_1", {"nscp_combinations"}},
        {"Exposure", {"nscp_wind"}},
        {"velocity pressure", {"nscp_wind"}},
        {"365.76", {"nscp_wind"}},
        {"near-source", {"nscp_seismic"}},
        {"Static Force Procedure", {"nscp_seismic"}},
        {"Tawi-Tawi", {"nscp_seismic"}},
        {"Water tank", {"nscp_other"}},
        {"Impact", {"nscp_other"}},
        {"floor beam", {"nscp_dead", "nscp_live", "nscp_combinations"}},
        {"(governs)", {"nscp_combinations", "nscp_seismic"}},
        {"xyzzy", {}},
    };
    const auto chapters = present_chapters();
    for (const auto& [query, expected] : cases) {
        Ids got;
        for (const auto& s : learn::search_in(chapters, query)) got.push_back(s.id);
        EXPECT_EQ(got, expected) << "query \"" << query << "\"";
    }
    // A blank query gives every chapter in reading order.
    for (std::string_view blank : {"", "  \t"}) {
        const auto all = learn::search_in(chapters, blank);
        ASSERT_EQ(all.size(), chapters.size());
        for (std::size_t i = 0; i < all.size(); ++i) EXPECT_EQ(all[i].id, chapters[i].id);
    }
}

// The build's data folder holds the same files as the source tree, found by
// the program's data-folder lookup.
TEST(LearnContent, BuildCopiesTheFiles) {
    const fs::path folder = learn::content_folder();
    ASSERT_FALSE(folder.empty());
    const auto bytes = [](const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    };
    for (std::string_view id : learn::PART_IDS) {
        const std::string name = std::string(id) + ".json";
        ASSERT_TRUE(have(id)) << name << " is not shipped";
        EXPECT_EQ(bytes(folder / name), bytes(source_folder() / name)) << name;
    }
}

// Every text the Learn page sets as plain text: all but the equations and
// the names of the sketches' points.
void add_texts(const std::vector<learn::Block>& blocks, std::vector<std::string>& out) {
    const auto spec_labels = [&out](const learn::FigureSpec& f) {
        for (const auto& l : f.loads) out.push_back(l.label);
        for (const auto& u : f.udl) out.push_back(u.label);
        for (const auto& d : f.dims) out.push_back(d.label);
        for (const auto& m : f.moments) out.push_back(m.label);
    };
    for (const learn::Block& block : blocks) {
        std::visit(
            [&](const auto& b) {
                using B = std::decay_t<decltype(b)>;
                if constexpr (std::is_same_v<B, learn::Eq>) {
                    out.push_back(b.caption);
                } else if constexpr (std::is_same_v<B, learn::Note>) {
                    out.insert(out.end(), {b.title, b.text});
                } else if constexpr (std::is_same_v<B, learn::Ask>) {
                    out.insert(out.end(), {b.question, b.answer});
                } else if constexpr (std::is_same_v<B, learn::Table>) {
                    out.insert(out.end(), b.headers.begin(), b.headers.end());
                    for (const auto& row : b.rows) out.insert(out.end(), row.begin(), row.end());
                    out.push_back(b.caption);
                } else if constexpr (std::is_same_v<B, learn::Fig>) {
                    out.push_back(b.caption);
                    if (b.spec) spec_labels(*b.spec);
                } else if constexpr (std::is_same_v<B, learn::Example>) {
                    out.push_back(b.title);
                    add_texts(b.blocks, out);
                } else {
                    out.push_back(b.text);
                }
            },
            block);
    }
}

// Plain text shows no equation markup: subscripts are written out (F_AC as
// FAC), and only the typeset equations carry "_".
TEST(LearnContent, PlainTextCarriesNoSubscriptMarkup) {
    for (const auto& part : learn::number_parts(present())) {
        std::vector<std::string> texts{part.title, part.intro};
        for (const auto& s : part.sections) {
            std::vector<std::string> own{s.title, s.summary};
            add_texts(s.block_list(), own);
            for (const std::string& t : own)
                EXPECT_EQ(t.find('_'), std::string::npos) << s.id << ": \"" << t << "\"";
        }
        for (const std::string& t : texts) EXPECT_EQ(t.find('_'), std::string::npos) << part.id << ": " << t;
    }
}

// Through the index: needs every part's file.
TEST(LearnContent, WholeBook) {
    for (std::string_view id : learn::PART_IDS)
        ASSERT_TRUE(have(id)) << id << ".json is not shipped";
    const auto parts = learn::parts();
    ASSERT_EQ(parts.size(), 7u);
    EXPECT_EQ(parts[3].title, "Part 4 \u00B7 Force Methods (Indeterminate)");
    const auto all = learn::sections();
    EXPECT_EQ(all.size(), 32u);
    EXPECT_EQ(all.front().id, "welcome");
    EXPECT_EQ(all.front().number, "1.1");
    EXPECT_EQ(all.front().part, "foundations");
    EXPECT_EQ(learn::equations().size(), 120u);
    EXPECT_EQ(learn::search("").size(), 32u);
    EXPECT_EQ(learn::section("moment_distribution").number, "5.2");
    EXPECT_EQ(learn::part_of("kani").id, "displacement");
    for (std::size_t k = 0; k < parts.size(); ++k) {
        EXPECT_EQ(parts[k].id, learn::PART_IDS[k]);
        EXPECT_EQ(parts[k].sections.front().number, std::to_string(k + 1) + ".1");
    }
    EXPECT_EQ(all.back().id, "nscp_other");
    EXPECT_EQ(all.back().number, "7.7");
    EXPECT_THROW(learn::section("Welcome"), learn::ChapterNotFound);
    EXPECT_THROW(learn::part_of("KANI"), learn::ChapterNotFound);
}

}  // namespace
