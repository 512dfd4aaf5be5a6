// Whole documents laid out into pages: the worked solution of a simply
// supported beam solved by classical equilibrium, and a document with a
// long table and a wide one.  Every page must come out whole; with
// $QV_PAGE_SHEET set to a folder the pages are written there as PNG files
// (and the beam's as one PDF) for a person to look at.
#include "ui_tk/paged_layout.hpp"

#include "app/commands.hpp"
#include "core/numtext.hpp"
#include "platform/os/os.hpp"
#include "solution/equations.hpp"
#include "solution/labels.hpp"
#include "solution/scenes.hpp"
#include "support/structures.hpp"
#include "support/worked_solutions.hpp"
#include "ui_tk/fonts.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace pl = ui_tk::paged_layout;
namespace sch = solution::schema;

namespace {

std::optional<std::filesystem::path> sheet_folder() {
    const char* dir = std::getenv("QV_PAGE_SHEET");
    if (dir == nullptr || *dir == '\0') return std::nullopt;
    std::filesystem::create_directories(dir);
    return std::filesystem::path(dir);
}

void write_pages(const std::vector<pl::Page>& pages, const std::string& name, double dpi) {
    const auto dir = sheet_folder();
    if (!dir) return;
    for (std::size_t k = 0; k < pages.size(); ++k)
        platform::os::write_file_atomic(*dir / (name + "-" + std::to_string(k) + ".png"),
                                        platform::gfx::png_bytes(pages[k].image.decode()));
    pl::save_pdf(pages, *dir / (name + ".pdf"), dpi);
}

core::Value row(std::initializer_list<core::Value> cells) { return core::Value(core::Value::List(cells)); }

sch::DocumentPtr tables_document() {
    auto doc = std::make_shared<sch::SolutionDocument>();
    doc->title = "Continuous Beam \u2014 Moment Distribution Method";
    doc->cover.method = "Moment Distribution Method";
    doc->cover.structure = "Continuous Beam";
    // Three spans of 6, 8 and 5 m on pins and rollers, uniform load.
    namespace ms = model::structure;
    const ms::StructuralModel m(
        {ms::Node(1, 0, 0), ms::Node(2, 6, 0), ms::Node(3, 14, 0), ms::Node(4, 19, 0)},
        {test_support::beam_member(1, 1, 2), test_support::beam_member(2, 2, 3), test_support::beam_member(3, 3, 4)},
        {ms::Support(1, "pin"), ms::Support(2, "roller"), ms::Support(3, "roller"), ms::Support(4, "roller")}, {},
        {test_support::udl(1, 1, 6, 10), test_support::udl(2, 2, 8, 10), test_support::udl(3, 3, 5, 10)});
    const auto labels = solution::labels::make_labels(m);
    sch::Figure fig;
    fig.kind = "structure";
    fig.scene = solution::scenes::structure_scene(m, labels, solution::equations::load_labels(m, &labels), {});
    fig.caption = "Figure 1. The structure and its loading.";
    doc->problem.figure = fig;
    doc->problem.given = {"Spans 6 m, 8 m and 5 m", "EI constant"};
    doc->problem.required = {"End moments of every member", "Support reactions"};

    core::Value long_table = core::Value::Map{};
    long_table["columns"] = row({"Station", "x (m)", "V (kN)", "M (kN\u00b7m)", "\u03b8 (rad)"});
    core::Value::List rows;
    for (int k = 1; k <= 120; ++k) {
        const double x = 0.05 * k;
        rows.push_back(row({"P" + std::to_string(k), core::num::fixed(x, 2), core::num::fixed(40 - 10 * x, 2),
                            core::num::fixed(40 * x - 5 * x * x, 3), "\u2212" + core::num::fixed(1e-4 * k, 5)}));
    }
    long_table["rows"] = core::Value(std::move(rows));
    long_table["caption"] = "Shear and moment at 120 stations along the beam.";

    core::Value wide = core::Value::Map{};
    core::Value::List cols{"Joint"};
    for (int k = 1; k <= 20; ++k) cols.push_back("Cycle " + std::to_string(k));
    wide["columns"] = core::Value(std::move(cols));
    core::Value::List wrows;
    for (const char* j : {"A", "B", "C", "D"}) {
        core::Value::List cells{j};
        for (int k = 1; k <= 20; ++k) cells.push_back(core::num::fixed(100.0 / (k * (j[0] - 'A' + 1)), 2));
        wrows.push_back(core::Value(std::move(cells)));
    }
    wide["rows"] = core::Value(std::move(wrows));
    wide["caption"] = "Moment distribution";

    sch::Section sec;
    sec.key = "distribution";
    sec.heading = "STEP 1 \u2014 Moment distribution";
    sch::Step s1;
    s1.title = "Stations along the beam";
    s1.explanation = "The shear and the bending moment are listed at every station; the table runs over several pages "
                     "and repeats its heading row on each.";
    s1.table = long_table;
    sch::Step s2;
    s2.title = "Distribution cycles";
    s2.explanation = "Twenty cycles do not fit across a page: the table is cut into panels of eight cycles.";
    s2.table = wide;
    s2.equations = {{"M_{BA} = -30.00 + 4.20 = -25.80\\ \\mathrm{kN \\cdot m}", 1, "result", {}}};
    s2.answer = "M_{BA} = -25.80\\ \\mathrm{kN \\cdot m}";
    s2.checks = {{"\\sum M_B = 0", true}, {"\\sum M_C = 0", false}};
    s2.note = "Carry-over factors are one half for members of constant section.";
    sec.steps = {s1, s2};
    doc->sections = {sec};

    core::Value final_table = core::Value::Map{};
    final_table["title"] = "Table 1. End moments";
    final_table["columns"] = row({"Member", "M_i (kN\u00b7m)", "M_j (kN\u00b7m)"});
    final_table["rows"] = core::Value(core::Value::List{row({"AB", "0.00", "-25.80"}), row({"BC", "25.80", "-31.10"}),
                                                        row({"CD", "31.10", "0.00"})});
    final_table["width_frac"] = 0.7;
    doc->final_tables = {final_table};
    return doc;
}

void expect_pages_whole(const std::vector<pl::Page>& pages, double s) {
    ASSERT_GE(pages.size(), 2u);
    for (const pl::Page& p : pages) {
        EXPECT_EQ(p.image.width(), static_cast<int>(816 * s));
        EXPECT_EQ(p.image.height(), static_cast<int>(1056 * s));
        EXPECT_TRUE(p.image.packed());
        // Nothing is drawn into the band between the content and the footer.
        for (const pl::Region& r : p.painted()->regions) EXPECT_LE(r.bbox[3], (96 + 816) * s + 1e-9) << r.kind;
    }
}

}  // namespace

TEST(PageSheet, ClassicalEquilibriumBeam) {
    const auto model = test_support::simple_beam();
    const auto doc = test_support::worked_solution(model, "classical_equilibrium");
    ASSERT_TRUE(doc);
    const double s = 1.5;
    const auto pages = pl::layout(doc, s);
    expect_pages_whole(pages, s);
    std::vector<std::string> keys;
    for (const pl::Page& p : pages) keys.insert(keys.end(), p.sections.begin(), p.sections.end());
    ASSERT_FALSE(keys.empty());
    EXPECT_EQ(keys.front(), "problem");
    EXPECT_EQ(keys.back(), "final");
    for (const sch::Section& sec : doc->sections)
        EXPECT_NE(std::find(keys.begin(), keys.end(), sec.key), keys.end()) << sec.key;
    write_pages(pages, "beam", 96 * s);

    // At the export's scale 2 a raster page is 1632 × 2112 × 4 bytes; the
    // finished pages keep a small part of that.
    std::size_t largest = 0;
    for (const pl::Page& p : pl::layout(doc, 2.0)) largest = std::max(largest, p.painted()->image.memory_bytes());
    RecordProperty("largest_page_bytes_at_scale_2", static_cast<int>(largest));
    EXPECT_LT(largest, 1632u * 2112u * 4u / 8u);
}

TEST(PageSheet, LongAndWideTables) {
    const auto doc = tables_document();
    const double s = 1.5;
    const auto pages = pl::layout(doc, s);
    expect_pages_whole(pages, s);
    EXPECT_GE(pages.size(), 5u);  // cover, and 120 rows need three pages at least
    write_pages(pages, "tables", 96 * s);
}

// The Pratt truss by the method of joints and by the method of sections:
// joint free bodies, the cut figure and the joint equation tables all land
// on whole pages.
TEST(PageSheet, TrussByJointsAndBySections) {
    const auto model = test_support::pratt_truss();
    for (const char* method : {"method_of_joints", "method_of_sections"}) {
        SCOPED_TRACE(method);
        const auto doc = test_support::worked_solution(model, method);
        ASSERT_TRUE(doc);
        const double s = 1.5;
        const auto pages = pl::layout(doc, s);
        expect_pages_whole(pages, s);
        write_pages(pages, std::string("truss-") + method, 96 * s);
    }
}
