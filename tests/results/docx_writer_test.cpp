// The DOCX writer and the Word export built on it, read back as XML:
// property order, escaping, fields, styles, pictures, the cover page, the
// body blocks and the footer.
#include <gtest/gtest.h>
#include <zip.h>

#include <pugixml.hpp>

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/errors.hpp"
#include "platform/gfx/rgb_image.hpp"
#include "platform/os/os.hpp"
#include "results/docx_writer.hpp"
#include "results/solution_export.hpp"
#include "results/solution_export_detail.hpp"
#include "results_test_support.hpp"
#include "solution/schema.hpp"
#include "ui_tk/paged_layout.hpp"

namespace {

namespace se = results::solution_export;
namespace docx = results::docx;
namespace sch = solution::schema;

const std::string LETTER = "Letter \u2014 8.5 \u00d7 11 in";
const std::string A4 = "A4 \u2014 210 \u00d7 297 mm";

// Every part of a package by name.
std::map<std::string, std::string> unzip(const std::string& bytes) {
    std::map<std::string, std::string> parts;
    zip_error_t err;
    zip_error_init(&err);
    zip_source_t* src = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &err);
    zip_t* za = zip_open_from_source(src, ZIP_RDONLY, &err);
    EXPECT_NE(za, nullptr);
    if (!za) return parts;
    for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i) {
        zip_stat_t st;
        zip_stat_index(za, static_cast<zip_uint64_t>(i), 0, &st);
        zip_file_t* f = zip_fopen_index(za, static_cast<zip_uint64_t>(i), 0);
        std::string data(static_cast<std::size_t>(st.size), '\0');
        zip_fread(f, data.data(), st.size);
        zip_fclose(f);
        parts[st.name] = data;
    }
    zip_close(za);
    zip_error_fini(&err);
    return parts;
}

std::vector<std::string> child_names(const pugi::xml_node& n) {
    std::vector<std::string> out;
    for (const pugi::xml_node c : n.children()) out.emplace_back(c.name());
    return out;
}

std::string texts(const pugi::xml_node& n) {
    std::string out;
    for (const pugi::xpath_node t : n.select_nodes(".//w:t")) out += t.node().text().get();
    return out;
}

TEST(DocxWriter, PropertiesInSchemaOrderWhateverTheCallOrder) {
    docx::Document d;
    docx::Paragraph& p = d.add_paragraph();
    // Set in the reverse of the schema's order.
    p.props.jc = "center";
    p.props.after = 720;
    p.props.bottom_border = docx::Border{"single", 12, 12, "0F172A"};
    p.props.tabs = {{"center", 4680}};
    p.props.ind_left = 360;
    p.props.keep_next = true;
    p.props.style = "ListBullet";
    docx::Run& r = p.add_run("x");
    r.props.half_points = 24;
    r.props.color = "64748B";
    r.props.italic = false;
    r.props.bold = true;
    r.props.font = "Segoe UI";
    docx::Table& t = d.add_table(1, 1, 9360);
    t.rows[0].cells[0].bottom_border = docx::Border{"single", 8, std::nullopt, "94A3B8"};
    t.rows[0].cells[0].width = 2880;
    d.section().page_start = 1;
    d.footer();

    pugi::xml_document xml;
    ASSERT_TRUE(xml.load_string(d.document_xml().c_str()));
    const pugi::xml_node body = xml.child("w:document").child("w:body");
    const pugi::xml_node para = body.child("w:p");
    EXPECT_EQ(child_names(para.child("w:pPr")), (std::vector<std::string>{"w:pStyle", "w:keepNext", "w:pBdr", "w:tabs",
                                                                          "w:spacing", "w:ind", "w:jc"}));
    EXPECT_EQ(child_names(para.child("w:r").child("w:rPr")),
              (std::vector<std::string>{"w:rFonts", "w:b", "w:i", "w:color", "w:sz"}));
    EXPECT_STREQ(para.child("w:r").child("w:rPr").child("w:i").attribute("w:val").value(), "0");
    const pugi::xml_node bottom = para.child("w:pPr").child("w:pBdr").child("w:bottom");
    EXPECT_STREQ(bottom.attribute("w:sz").value(), "12");
    EXPECT_STREQ(bottom.attribute("w:space").value(), "12");

    // A framed paragraph: the four sides in the schema's order, the right
    // indent after the left one.
    docx::Paragraph& framed = d.add_paragraph("y");
    framed.props.ind_right = 720;
    framed.props.box = docx::Border{"single", 12, 4, "0F172A"};
    framed.props.ind_left = 360;
    pugi::xml_document xml2;
    ASSERT_TRUE(xml2.load_string(d.document_xml().c_str()));
    const pugi::xml_node fppr = xml2.select_node("//w:p[w:r/w:t='y']/w:pPr").node();
    EXPECT_EQ(child_names(fppr.child("w:pBdr")), (std::vector<std::string>{"w:top", "w:left", "w:bottom", "w:right"}));
    EXPECT_STREQ(fppr.child("w:pBdr").child("w:right").attribute("w:space").value(), "4");
    EXPECT_STREQ(fppr.child("w:ind").attribute("w:left").value(), "360");
    EXPECT_STREQ(fppr.child("w:ind").attribute("w:right").value(), "720");
    EXPECT_EQ(child_names(body.child("w:tbl").child("w:tr").child("w:tc").child("w:tcPr")),
              (std::vector<std::string>{"w:tcW", "w:tcBorders"}));
    EXPECT_EQ(child_names(body.child("w:sectPr")),
              (std::vector<std::string>{"w:footerReference", "w:type", "w:pgSz", "w:pgMar", "w:pgNumType", "w:cols"}));
    EXPECT_EQ(child_names(body).back(), "w:sectPr");
}

TEST(DocxWriter, TextIsEscapedForbiddenCharactersDroppedTabsAndBreaks) {
    docx::Document d;
    d.add_paragraph().add_run("a<b>&\"c\x01\x0b\xef\xbf\xbe" "d\te\nf\rg \xff");
    const std::string xml_text = d.document_xml();
    pugi::xml_document xml;
    ASSERT_TRUE(xml.load_string(xml_text.c_str())) << xml_text;
    const pugi::xml_node run = xml.child("w:document").child("w:body").child("w:p").child("w:r");
    EXPECT_EQ(child_names(run), (std::vector<std::string>{"w:t", "w:tab", "w:t", "w:br", "w:t", "w:br", "w:t"}));
    EXPECT_EQ(texts(run), "a<b>&\"cdefg \xef\xbf\xbd");
    EXPECT_STREQ(run.child("w:t").attribute("xml:space").value(), "preserve");
    EXPECT_EQ(xml_text.find('\x01'), std::string::npos);
}

TEST(DocxWriter, OnlyPageFieldsAndEveryNamedStyleDefined) {
    docx::Run r;
    EXPECT_NO_THROW(r.field("PAGE"));
    EXPECT_NO_THROW(r.field("SECTIONPAGES"));
    EXPECT_NO_THROW(r.field("NUMPAGES", "2"));
    EXPECT_THROW(r.field("HYPERLINK \"x\""), core::ValueError);
    EXPECT_THROW(r.field("page"), core::ValueError);

    docx::Document d;
    d.add_paragraph("x").props.style = "ListBullet";
    d.add_paragraph("y").props.style = "ListNumber";
    d.add_table(1, 2, 9360).style = "TableGrid";
    d.footer();
    const auto parts = unzip(d.bytes());
    pugi::xml_document styles;
    ASSERT_TRUE(styles.load_string(parts.at("word/styles.xml").c_str()));
    std::vector<std::string> defined;
    for (const pugi::xpath_node s : styles.select_nodes("//w:style")) defined.emplace_back(s.node().attribute("w:styleId").value());
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(parts.at("word/document.xml").c_str()));
    pugi::xml_document footer;
    ASSERT_TRUE(footer.load_string(parts.at("word/footer1.xml").c_str()));
    for (const pugi::xml_document* part : {&doc, &footer}) {
        for (const pugi::xpath_node n : part->select_nodes("//w:pStyle | //w:tblStyle")) {
            const std::string id = n.node().attribute("w:val").value();
            EXPECT_NE(std::find(defined.begin(), defined.end(), id), defined.end()) << id;
        }
    }
    // The numbered styles point at numbering that exists.
    EXPECT_NE(parts.at("word/numbering.xml").find("w:numId=\"2\""), std::string::npos);
    EXPECT_TRUE(parts.count("[Content_Types].xml") && parts.count("_rels/.rels") && parts.count("docProps/core.xml"));
}

TEST(DocxWriter, PictureExtentsFollowTheWidthAndAspect) {
    docx::Document d;
    docx::Run& r = d.add_paragraph().add_run();
    d.add_picture(r, se::_png(platform::gfx::RgbImage(2000, 40)), 6.5);
    const auto parts = unzip(d.bytes());
    pugi::xml_document xml;
    ASSERT_TRUE(xml.load_string(parts.at("word/document.xml").c_str()));
    const pugi::xml_node ext = xml.select_node("//wp:extent").node();
    EXPECT_EQ(ext.attribute("cx").as_llong(), 5943600);  // 6.5 in
    EXPECT_EQ(ext.attribute("cy").as_llong(), 118872);   // 0.13 in
    const std::string rel = xml.select_node("//a:blip").node().attribute("r:embed").value();
    pugi::xml_document rels;
    ASSERT_TRUE(rels.load_string(parts.at("word/_rels/document.xml.rels").c_str()));
    const std::string target =
        rels.select_node(("//Relationship[@Id='" + rel + "']").c_str()).node().attribute("Target").value();
    EXPECT_TRUE(parts.count("word/" + target)) << target;
}

// A small document: a figure everywhere a figure may stand, two sections,
// final tables.  The figure renderer is a stand-in.
class WordExport : public ::testing::Test {
protected:
    void SetUp() override {
        ui_tk::paged_layout::set_figure_renderer(
            [](const core::Value&, int w, int h, double s, const std::vector<std::string>&) {
                return platform::gfx::RgbImage(static_cast<int>(w * s), static_cast<int>(h * s),
                                               platform::gfx::Rgb8{200, 210, 220});
            });
        sch::Figure fig;
        fig.kind = "structure";
        fig.caption = "The beam & its load";
        doc.title = "Simply Supported Beam \u2014 Method of Sections";
        doc.problem.figure = fig;
        doc.problem.given = {"Span L = 6 m", "P = 20 kN"};
        doc.problem.required = {"Reactions"};
        sch::Section s;
        s.key = "reactions";
        s.heading = "STEP 1 \u2014 Reactions";
        sch::Step shown;
        shown.title = "Sum of moments";
        shown.explanation = "Take moments about A.";
        shown.equations = {{"R_B = 10", 7, "governing"}, {"R_B \\cdot 6 = 60", std::nullopt, "substituted"}};
        shown.answer = "R_B = 10\\ kN";
        shown.checks = {{"\\sum F = 0", true}, {"x", false}};
        shown.note = "Upward is positive.";
        shown.table = core::Value::Map{{"columns", core::Value::List{"A", "B", "C"}},
                                       {"rows", core::Value::List{core::Value::List{"1", "2", "3", "4", "5"},
                                                                  core::Value::List{"x", "y"}}},
                                       {"caption", "Table of <values>"}};
        sch::Step hidden;
        hidden.title = "Hidden step";
        hidden.modes = sch::INSTRUCTOR_MODES;
        s.steps = {shown, hidden};
        doc.sections = {s};
        doc.final_answers = {"R_A = 10"};
    }
    void TearDown() override { ui_tk::paged_layout::set_figure_renderer(nullptr); }

    pugi::xml_document body_xml(const sch::SolutionDocument& d, const std::string& paper = "") {
        built = se::detail::build_docx(d, paper.empty() ? std::nullopt : std::optional<std::string>(paper));
        pugi::xml_document xml;
        EXPECT_TRUE(xml.load_string(built.document_xml().c_str()));
        return xml;
    }

    results_test::PrivateFolders folders;
    sch::SolutionDocument doc;
    docx::Document built;
};

TEST_F(WordExport, CoverPageOnLetterAndA4) {
    pugi::xml_document xml = body_xml(doc, LETTER);
    const pugi::xml_node body = xml.child("w:document").child("w:body");
    // Two sections: the cover's in its last paragraph, the body's at the end.
    EXPECT_EQ(xml.select_nodes("//w:sectPr").size(), 2u);
    const pugi::xml_node cover_sect = xml.select_node("//w:p/w:pPr/w:sectPr").node();
    EXPECT_STREQ(cover_sect.child("w:pgSz").attribute("w:w").value(), "12240");
    EXPECT_STREQ(cover_sect.child("w:pgSz").attribute("w:h").value(), "15840");
    EXPECT_STREQ(cover_sect.child("w:pgMar").attribute("w:left").value(), "1440");
    EXPECT_FALSE(cover_sect.child("w:footerReference"));
    const pugi::xml_node body_sect = body.last_child();
    EXPECT_STREQ(body_sect.name(), "w:sectPr");
    EXPECT_STREQ(body_sect.child("w:type").attribute("w:val").value(), "nextPage");
    // Numbered on from the cover, so the total counts the pages the reader turns.
    EXPECT_FALSE(body_sect.child("w:pgNumType"));
    EXPECT_TRUE(body_sect.child("w:footerReference"));

    // Band 6.5 x 0.13 in; frame art 2.4 in wide.
    const auto extents = xml.select_nodes("//wp:extent");
    ASSERT_GE(extents.size(), 3u);
    EXPECT_EQ(extents[0].node().attribute("cx").as_llong(), 5943600);
    EXPECT_EQ(extents[0].node().attribute("cy").as_llong(), 118872);
    EXPECT_EQ(extents[2].node().attribute("cx").as_llong(), 2194560);
    EXPECT_NEAR(extents[2].node().attribute("cy").as_double() / 914400, 2.4 * 820 / 900, 1e-5);
    // The mark is 0.55 in high unless capped at 3.2 in wide.
    const double mark_h = extents[1].node().attribute("cy").as_double() / 914400;
    const double mark_w = extents[1].node().attribute("cx").as_double() / 914400;
    EXPECT_TRUE(std::abs(mark_h - 0.55) < 1e-3 || std::abs(mark_w - 3.2) < 1e-6);

    // Title, subtitle with its rule after the centring, the details table.
    const pugi::xml_node title = xml.select_node("//w:p[w:r/w:t='STRUCTURAL ANALYSIS']").node();
    EXPECT_STREQ(title.select_node("w:r/w:rPr/w:sz").node().attribute("w:val").value(), "60");
    EXPECT_STREQ(title.select_node("w:r/w:rPr/w:rFonts").node().attribute("w:ascii").value(), "Segoe UI");
    const pugi::xml_node subtitle = title.next_sibling("w:p");
    EXPECT_EQ(texts(subtitle), "Detailed Solution");
    EXPECT_EQ(child_names(subtitle.child("w:pPr")), (std::vector<std::string>{"w:pBdr", "w:spacing", "w:jc"}));
    EXPECT_STREQ(subtitle.select_node("w:pPr/w:spacing").node().attribute("w:after").value(), "720");
    const pugi::xml_node table = body.child("w:tbl");
    EXPECT_STREQ(table.select_node("w:tblPr/w:jc").node().attribute("w:val").value(), "center");
    std::vector<std::string> labels, values;
    for (const pugi::xml_node tr : table.children("w:tr")) {
        auto tc = tr.children("w:tc").begin();
        labels.push_back(texts(*tc));
        const pugi::xml_node value = *std::next(tc, 2);
        values.push_back(texts(value));
        EXPECT_STREQ(value.select_node("w:tcPr/w:tcW").node().attribute("w:w").value(), "6048");  // 4.2 in
        EXPECT_STREQ(value.select_node("w:tcPr/w:tcBorders/w:bottom").node().attribute("w:color").value(), "94A3B8");
        EXPECT_STREQ(value.select_node(".//w:rPr/w:b").node().attribute("w:val").value(), "0");
        EXPECT_STREQ(value.select_node("w:p/w:pPr/w:spacing").node().attribute("w:before").value(), "200");
    }
    EXPECT_EQ(labels, (std::vector<std::string>{"Method of Analysis", "Type of Structure", "Date", "Name"}));
    EXPECT_EQ(values[0], "Method of Sections");
    EXPECT_EQ(values[1], "Simply Supported Beam");
    EXPECT_EQ(values[3], "");  // an empty ruled cell for the name
    EXPECT_NE(xml.select_node("//w:p[w:r/w:t='Prepared with Quorvane']").node(), pugi::xml_node());

    // A4: the value column is 3.9677 in.
    pugi::xml_document a4 = body_xml(doc, A4);
    EXPECT_STREQ(a4.select_node("//w:tbl/w:tr/w:tc[3]/w:tcPr/w:tcW").node().attribute("w:w").value(), "5713");
    EXPECT_STREQ(a4.select_node("//w:sectPr/w:pgSz").node().attribute("w:w").value(), "11905");  // 8.2677 in
}

TEST_F(WordExport, QuizAndGivenCoverEntries) {
    doc.style = "quiz";
    doc.cover.name = "Ana <Student>";
    doc.title = "Portal frame";
    pugi::xml_document xml = body_xml(doc, LETTER);
    const pugi::xml_node table = xml.child("w:document").child("w:body").child("w:tbl");
    std::vector<std::string> values;
    for (const pugi::xml_node tr : table.children("w:tr")) values.push_back(texts(*std::next(tr.children("w:tc").begin(), 2)));
    EXPECT_EQ(values[0], "");              // no em dash: no method
    EXPECT_EQ(values[1], "Portal frame");  // the whole title
    EXPECT_EQ(values[3], "Ana <Student>");
    EXPECT_NE(xml.select_node("//w:p[w:r/w:t='Quiz-Type Solution (answers without explanations)']").node(),
              pugi::xml_node());
}

TEST_F(WordExport, BodyBlocksInOrderWithTheStepRule) {
    pugi::xml_document xml = body_xml(doc, LETTER);
    const pugi::xml_node body = xml.child("w:document").child("w:body");
    // The paragraphs after the cover's section break, as text.
    std::vector<std::string> after;
    bool in_body = false;
    for (const pugi::xml_node n : body.children()) {
        if (in_body) after.push_back(std::string(n.name()) + ":" + texts(n));
        if (n.select_node("w:pPr/w:sectPr")) in_body = true;
    }
    const std::vector<std::string> expected = {
        "w:p:Simply Supported Beam \u2014 Method of Sections", "w:p:PROBLEM", "w:p:", "w:p:The beam & its load",
        "w:p:GIVEN", "w:p:Span L = 6 m", "w:p:P = 20 kN", "w:p:REQUIRED", "w:p:Reactions", "w:p:SOLUTION",
        "w:p:STEP 1 \u2014 Reactions", "w:p:Sum of moments", "w:p:Take moments about A.",
        "w:p:(7)", "w:p:", "w:p:", "w:p:\u2713 Satisfied", "w:p:\u2715 Not satisfied", "w:p:Upward is positive.",
        "w:tbl:ABC123xy", "w:p:Table of <values>", "w:p:FINAL ANSWERS", "w:p:", "w:sectPr:"};
    EXPECT_EQ(after, expected);
    // The equation number stands at a right tab stop at the text width.
    const pugi::xml_node numbered = xml.select_node("//w:p[w:r/w:t='(7)']").node();
    const auto eq_tabs = numbered.select_nodes("w:pPr/w:tabs/w:tab");
    ASSERT_EQ(eq_tabs.size(), 1u);
    EXPECT_STREQ(eq_tabs[0].node().attribute("w:val").value(), "right");
    EXPECT_STREQ(eq_tabs[0].node().attribute("w:pos").value(), "9360");
    // The one answer is framed, its picture alone inside; nothing else is.
    const auto framed = xml.select_nodes("//w:p[w:pPr/w:pBdr/w:left]");
    ASSERT_EQ(framed.size(), 1u);
    EXPECT_TRUE(framed[0].node().select_node(".//w:drawing"));
    EXPECT_EQ(texts(framed[0].node()), "");
    // Headings: the title 14 pt with no space before; blue sub-headings.
    const pugi::xml_node problem = xml.select_node("//w:p[w:r/w:t='PROBLEM']").node();
    EXPECT_STREQ(problem.select_node("w:r/w:rPr/w:color").node().attribute("w:val").value(), "1E3A5F");
    EXPECT_STREQ(problem.select_node("w:pPr/w:spacing").node().attribute("w:before").value(), "240");
    EXPECT_TRUE(problem.select_node("w:pPr/w:keepNext"));
    const pugi::xml_node given = xml.select_node("//w:p[w:r/w:t='Span L = 6 m']").node();
    EXPECT_STREQ(given.select_node("w:pPr/w:pStyle").node().attribute("w:val").value(), "ListBullet");
    // The numbered equation is narrower room than the full width; the note is italic.
    const pugi::xml_node note = xml.select_node("//w:p[w:r/w:t='Upward is positive.']").node();
    EXPECT_STREQ(note.select_node("w:r/w:rPr/w:i").node().attribute("w:val").value(), "1");
    const pugi::xml_node tbl = xml.select_node("//w:tbl[w:tblPr/w:tblStyle]").node();
    EXPECT_STREQ(tbl.select_node("w:tblPr/w:tblStyle").node().attribute("w:val").value(), "TableGrid");
    EXPECT_EQ(tbl.select_nodes("w:tr").size(), 3u);
    EXPECT_EQ(tbl.select_nodes("w:tr[2]/w:tc").size(), 3u);  // values 4 and 5 dropped
    EXPECT_EQ(texts(tbl.select_node("w:tr[3]/w:tc[3]").node()), "");

    // Compact: no explanation, only governing and result equations.
    doc.mode = "compact";
    pugi::xml_document compact = body_xml(doc, LETTER);
    EXPECT_FALSE(compact.select_node("//w:p[w:r/w:t='Take moments about A.']"));
    EXPECT_FALSE(compact.select_node("//w:p[w:r/w:t='Hidden step']"));
    // Final tables replace the final answers; a record without a title gets an empty heading.
    doc.final_tables = {core::Value::Map{{"columns", core::Value::List{"Q"}}, {"rows", core::Value::List{}}}};
    pugi::xml_document finals = body_xml(doc, LETTER);
    const pugi::xml_node fa = finals.select_node("//w:p[w:r/w:t='FINAL ANSWERS']").node();
    EXPECT_EQ(texts(fa.next_sibling()), "");
    EXPECT_STREQ(fa.next_sibling().name(), "w:p");
    EXPECT_STREQ(fa.next_sibling().next_sibling().name(), "w:tbl");
}

// Nothing that introduces a block is left at a page's foot without it: a
// table's heading row repeats on each page, keeps with the row below it
// and no row breaks; a step that only says what its figure shows keeps
// its heading and words with the figure, and the figure with its caption.
TEST_F(WordExport, HeadingRowsAndFigureHeadingsKeepWithWhatFollows) {
    sch::Step fbd;
    fbd.title = "Free-body diagram";
    fbd.explanation = "The supports are replaced by their reactions.";
    sch::Figure fig;
    fig.kind = "fbd";
    fig.caption = "Free-body diagram with the assumed reaction directions.";
    fbd.figure = fig;
    sch::Step worked = fbd;  // the same with an equation between words and figure
    worked.title = "Worked";
    worked.explanation = "Sum the moments.";
    worked.equations = {{"R_A = 10", std::nullopt, "result"}};
    doc.sections.front().steps.insert(doc.sections.front().steps.begin(), {fbd, worked});
    pugi::xml_document xml = body_xml(doc, LETTER);

    const pugi::xml_node tbl = xml.select_node("//w:tbl[w:tblPr/w:tblStyle]").node();
    const auto rows = tbl.select_nodes("w:tr");
    ASSERT_EQ(rows.size(), 3u);
    for (std::size_t k = 0; k < rows.size(); ++k) {
        SCOPED_TRACE("row " + std::to_string(k + 1));
        const pugi::xml_node row = rows[k].node();
        EXPECT_TRUE(row.select_node("w:trPr/w:cantSplit"));
        EXPECT_EQ(static_cast<bool>(row.select_node("w:trPr/w:tblHeader")), k == 0);
        // The row's properties come before its cells.
        EXPECT_STREQ(row.first_child().name(), "w:trPr");
        for (const auto& p : row.select_nodes("w:tc/w:p"))
            EXPECT_EQ(static_cast<bool>(p.node().select_node("w:pPr/w:keepNext")), k == 0);
    }

    const auto keeps = [&](const char* text) {
        const std::string path = std::string("//w:p[w:r/w:t='") + text + "']";
        const pugi::xml_node p = xml.select_node(path.c_str()).node();
        EXPECT_TRUE(p) << text;
        return static_cast<bool>(p.select_node("w:pPr/w:keepNext"));
    };
    EXPECT_TRUE(keeps("Free-body diagram"));
    EXPECT_TRUE(keeps("The supports are replaced by their reactions."));
    // The figure's own paragraph keeps with its caption, right after the words.
    const pugi::xml_node words = xml.select_node("//w:p[w:r/w:t='The supports are replaced by their reactions.']").node();
    const pugi::xml_node picture = words.next_sibling();
    EXPECT_TRUE(picture.select_node(".//w:drawing"));
    EXPECT_TRUE(picture.select_node("w:pPr/w:keepNext"));
    EXPECT_EQ(texts(picture.next_sibling()), fig.caption);
    // Words followed by an equation keep with nothing.
    EXPECT_TRUE(keeps("Worked"));
    EXPECT_FALSE(keeps("Sum the moments."));
    EXPECT_FALSE(keeps("Take moments about A."));
}

TEST_F(WordExport, FooterFieldsTabsAndSwitchedOffNumbers) {
    (void)body_xml(doc, LETTER);
    const auto parts = unzip(built.bytes());
    pugi::xml_document footer;
    ASSERT_TRUE(footer.load_string(parts.at("word/footer1.xml").c_str()));
    const pugi::xml_node p = footer.child("w:ftr").child("w:p");
    const auto tabs = p.select_nodes("w:pPr/w:tabs/w:tab");
    ASSERT_EQ(tabs.size(), 2u);
    EXPECT_STREQ(tabs[0].node().attribute("w:pos").value(), "4680");
    EXPECT_STREQ(tabs[1].node().attribute("w:pos").value(), "9360");
    std::vector<std::string> codes;
    for (const pugi::xpath_node n : footer.select_nodes("//w:instrText")) codes.emplace_back(n.node().text().get());
    EXPECT_EQ(codes, (std::vector<std::string>{"PAGE", "NUMPAGES"}));
    // Each field with a stored result: begin, code, separate, result, end,
    // one 9 pt run each.
    std::vector<std::string> runs;
    for (const pugi::xml_node r : p.children("w:r")) {
        std::string run = r.select_node("w:rPr/w:sz").node().attribute("w:val").value();
        for (const pugi::xml_node c : r.children())
            if (std::string(c.name()) != "w:rPr")
                run += std::string(" ") + c.name() + ":" + c.attribute("w:fldCharType").value() + c.text().get();
        runs.push_back(run);
    }
    EXPECT_EQ(runs, (std::vector<std::string>{
                        "18 w:t:Quorvane w:tab: w:tab: w:t:Page ", "18 w:fldChar:begin", "18 w:instrText:PAGE",
                        "18 w:fldChar:separate", "18 w:t:1", "18 w:fldChar:end", "18 w:t: of ", "18 w:fldChar:begin",
                        "18 w:instrText:NUMPAGES", "18 w:fldChar:separate", "18 w:t:2", "18 w:fldChar:end"}));
    EXPECT_EQ(texts(p), "QuorvanePage 1 of 2");
    // Title, author and the Normal style.
    EXPECT_NE(parts.at("docProps/core.xml").find("<dc:creator>Quorvane</dc:creator>"), std::string::npos);
    EXPECT_NE(parts.at("docProps/core.xml").find("Simply Supported Beam"), std::string::npos);
    EXPECT_NE(parts.at("word/styles.xml").find("w:eastAsia=\"Times New Roman\""), std::string::npos);

    utils::preferences::update("export", core::Value::Map{{"page_numbers", false}});
    (void)body_xml(doc, LETTER);
    const auto off = unzip(built.bytes());
    EXPECT_EQ(off.at("word/footer1.xml").find("instrText"), std::string::npos);
}

TEST_F(WordExport, ProblemWithoutFigureFailsAndWritesNothing) {
    doc.problem.figure.reset();
    const auto target = folders / "x.docx";
    EXPECT_THROW(se::export_docx(std::make_shared<const sch::SolutionDocument>(doc), target), core::KeyError);
    EXPECT_FALSE(std::filesystem::exists(target));
}

}  // namespace

// Pictures wait in a scratch file until the package is made: each comes
// back from the package byte for byte, in its place; `save` writes the
// same package to a file beside which nothing else is left, keeps an older
// file when the folder is missing, and the scratch file goes with the
// document.
TEST(DocxPackage, PicturesComeBackWholeAndSaveReplacesAtomically) {
    results_test::PrivateFolders folders;
    // A temporary folder of this test's own, so documents of other tests
    // running beside it keep their scratch files elsewhere.
    std::filesystem::create_directories(folders / "tmp");
    utils_test::ScopedEnv tmp;
    tmp.set("TMPDIR", (folders / "tmp").string());
    const auto scratch = [] {
        std::vector<std::string> names;
        const auto folder = platform::os::private_temp_dir("quorvane");
        for (const auto& e : std::filesystem::directory_iterator(folder))
            if (e.path().filename().string().rfind("docx-pictures-", 0) == 0) names.push_back(e.path().string());
        return names;
    };
    const auto before = scratch();
    std::vector<std::string> pngs;
    {
        results::docx::Document d;
        for (int k = 0; k < 3; ++k) {
            platform::gfx::RgbImage img(20 + 7 * k, 10 + k);
            img.set(k, k, platform::gfx::Rgb8{static_cast<std::uint8_t>(40 * k), 0, 0});
            pngs.push_back(results::solution_export::_png(img));
            d.add_picture(d.add_paragraph().add_run(), pngs.back(), 1.0 + k);
        }
        EXPECT_EQ(scratch().size(), before.size() + 1);
        const auto parts = unzip(d.bytes());
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(parts.at("word/media/image" + std::to_string(k + 1) + ".png"), pngs[k]) << k;

        const std::filesystem::path file = folders / "beam.docx";
        results::solution_export::_save(file, "an older file");
        d.save(file);
        EXPECT_EQ(unzip(platform::os::read_file(file)), parts);
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(folders.path()))
            if (e.is_regular_file()) names.push_back(e.path().filename().string());
        EXPECT_EQ(names, std::vector<std::string>{"beam.docx"});
        EXPECT_THROW(d.save(folders / "missing" / "beam.docx"), std::filesystem::filesystem_error);
        EXPECT_FALSE(std::filesystem::exists(folders / "missing"));
    }
    EXPECT_EQ(scratch(), before);
}

namespace {

// Bytes the heap holds now (every arena), or 0 where the allocator does not
// say (a sanitizer's).
long long heap_in_use() {
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 33))
    const struct mallinfo2 m = mallinfo2();
    return static_cast<long long>(m.uordblks + m.hblkhd);
#else
    return 0;
#endif
}

// A body of `n` paragraphs and tables of every kind of content.
void add_blocks(docx::Document& d, int from, int n, bool commit_each) {
    for (int k = from; k < from + n; ++k) {
        docx::Paragraph& p = d.add_paragraph("Step " + std::to_string(k) + "\tx & <y>\n");
        p.props.keep_next = k % 2 == 0;
        p.add_run("more").props.bold = true;
        docx::Table& t = d.add_table(2, 3, 9000);
        t.rows[1].cells[2].set_text("cell " + std::to_string(k));
        if (k % 5 == 0) d.add_section();
        if (commit_each) d.commit();
    }
}

}  // namespace

// Committed blocks are written to the body's scratch file and let go: the
// package is the same byte for byte as one made from the blocks held, the
// scratch file goes with the document, and a long body committed as it is
// made holds the heap of a few blocks, not of the whole body.
TEST(DocxPackage, CommittedBlocksMakeTheSamePackageAndAreLetGo) {
    results_test::PrivateFolders folders;
    std::filesystem::create_directories(folders / "tmp");
    utils_test::ScopedEnv tmp;
    tmp.set("TMPDIR", (folders / "tmp").string());
    const auto scratch_files = [] {
        std::size_t n = 0;
        for (const auto& e : std::filesystem::directory_iterator(platform::os::private_temp_dir("quorvane")))
            n += e.path().filename().string().rfind("docx-body-", 0) == 0 ? 1 : 0;
        return n;
    };
    const std::size_t before = scratch_files();
    {
        docx::Document held, streamed;
        for (docx::Document* d : {&held, &streamed}) {
            d->title = "T";
            d->footer().front().add_run("f");
        }
        add_blocks(held, 0, 40, false);
        add_blocks(streamed, 0, 40, true);
        // Blocks after the last commit are written with the rest.
        held.add_paragraph("last");
        streamed.add_paragraph("last");
        EXPECT_EQ(streamed.blocks().size(), 1u);
        EXPECT_EQ(scratch_files(), before + 1);
        EXPECT_EQ(streamed.document_xml(), held.document_xml());
        pugi::xml_document xml;
        EXPECT_TRUE(xml.load_string(streamed.document_xml().c_str()));
        EXPECT_EQ(unzip(streamed.bytes()), unzip(held.bytes()));
        const std::filesystem::path file = folders / "long.docx";
        streamed.save(file);
        EXPECT_EQ(unzip(platform::os::read_file(file)), unzip(held.bytes()));
    }
    EXPECT_EQ(scratch_files(), before);

    if (heap_in_use() == 0) GTEST_SKIP() << "the allocator does not report its heap";
    // 20,000 blocks held take tens of megabytes.
    docx::Document d;
    const long long start = heap_in_use();
    add_blocks(d, 0, 10000, true);
    EXPECT_LT(heap_in_use() - start, 2'000'000);
}

// A Cancel heard while the package is zipped, or a confirmation refused once
// it is complete, ends the save: nothing is left beside the path, an older
// file there is kept.
TEST(DocxPackage, ACancelWhileZippingOrARefusalLeavesTheOlderFile) {
    struct Case {
        const char* name;
        bool cancel;
        bool confirm;
    };
    const Case cases[] = {{"cancelled while zipping", true, true}, {"refused at the end", false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        results_test::PrivateFolders folders;
        docx::Document d;
        add_blocks(d, 0, 200, true);
        for (int k = 0; k < 20; ++k) {
            platform::gfx::RgbImage img(300, 200, platform::gfx::Rgb8{static_cast<std::uint8_t>(k), 9, 9});
            d.add_picture(d.add_paragraph().add_run(), results::solution_export::_png(img), 2.0);
        }
        const std::filesystem::path file = folders / "beam.docx";
        results::solution_export::_save(file, "an older file");
        int asked = 0;
        bool confirmed = false;
        EXPECT_THROW(d.save(
                         file, [&] { return ++asked, c.cancel; }, [&] { return confirmed = true, c.confirm; }),
                     docx::SaveCancelled);
        if (c.cancel) {
            EXPECT_GT(asked, 0);
            EXPECT_FALSE(confirmed);
        }
        EXPECT_EQ(platform::os::read_file(file), "an older file");
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(folders.path()))
            if (e.is_regular_file()) names.push_back(e.path().filename().string());
        EXPECT_EQ(names, std::vector<std::string>{"beam.docx"});
    }
}

// A save tells how much of the package is written as it is: the body's
// and the pictures' bytes read, rising in many steps to the whole before
// the package is confirmed, and the package the same as without it.
TEST(DocxPackage, ASaveTellsItsBytesWrittenAsItGoes) {
    results_test::PrivateFolders folders;
    docx::Document d;
    add_blocks(d, 0, 200, true);
    for (int k = 0; k < 20; ++k) {
        platform::gfx::RgbImage img(300, 200, platform::gfx::Rgb8{static_cast<std::uint8_t>(k), 9, 9});
        img.set(k, k, platform::gfx::Rgb8{0, 0, 0});
        d.add_picture(d.add_paragraph().add_run(), results::solution_export::_png(img), 2.0);
    }
    std::vector<double> told;
    double at_confirm = -1;
    const std::filesystem::path file = folders / "beam.docx";
    d.save(
        file, [] { return false; }, [&] { return at_confirm = told.empty() ? -1 : told.back(), true; },
        [&](double part) { told.push_back(part); });
    ASSERT_GE(told.size(), 21u) << "at least once for each picture and the body";
    EXPECT_TRUE(std::is_sorted(told.begin(), told.end()));
    EXPECT_GT(told.front(), 0.0);
    EXPECT_LT(told.front(), 0.5);
    EXPECT_DOUBLE_EQ(at_confirm, 1.0);
    EXPECT_EQ(unzip(platform::os::read_file(file)), unzip(d.bytes()));
}

namespace {

// `n` steps, each with a table of `rows` rows and, with `figures`, a figure
// whose scene holds the step's number.
sch::SolutionDocument long_document(const sch::SolutionDocument& base, int n, int rows, bool figures) {
    sch::SolutionDocument d = base;
    sch::Section s;
    s.key = "long";
    s.heading = "STEP 2 \u2014 Many steps";
    for (int k = 0; k < n; ++k) {
        sch::Step step;
        step.title = "Step " + std::to_string(k);
        step.explanation = "Member " + std::to_string(k) + " carries its share.";
        core::Value::List table_rows;
        for (int r = 0; r < rows; ++r)
            table_rows.push_back(core::Value::List{std::to_string(k), std::to_string(r), "12.50", "\u22123.25"});
        step.table = core::Value::Map{{"columns", core::Value::List{"Step", "Row", "M", "V"}}, {"rows", table_rows}};
        if (figures) {
            sch::Figure fig;
            fig.kind = "structure";
            fig.caption = "Figure " + std::to_string(k);
            fig.scene = core::Value::Map{{"id", static_cast<double>(k)}};
            step.figure = fig;
        }
        s.steps.push_back(step);
    }
    d.sections.push_back(s);
    return d;
}

std::uint32_t png_width(const std::string& png) {
    const auto b = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<std::uint8_t>(png[i])); };
    return (b(16) << 24) | (b(17) << 16) | (b(18) << 8) | b(19);
}

}  // namespace

// The Word export writes its body as it goes: the document it holds at the
// end is a few blocks long, however many steps came before.
TEST_F(WordExport, MemoryHeldDoesNotGrowWithTheSteps) {
    if (heap_in_use() == 0) GTEST_SKIP() << "the allocator does not report its heap";
    const sch::SolutionDocument longer = long_document(doc, 400, 20, false);
    const long long start = heap_in_use();
    const docx::Document d = se::detail::build_docx(longer, std::nullopt);
    // Held whole, the 400 tables' 33,600 cells take tens of megabytes.
    EXPECT_LT(heap_in_use() - start, 4'000'000);
    EXPECT_LT(d.blocks().size(), 20u);
}

// Figures are drawn side by side by helpers, yet each stands in its own
// step: the pictures in document order are the steps' own, in order.
TEST_F(WordExport, FiguresDrawnSideBySideStandInTheirOwnSteps) {
    ui_tk::paged_layout::set_figure_renderer(
        [](const core::Value& scene, int w, int h, double s, const std::vector<std::string>&) {
            const core::Value* id = scene.find("id");
            const int extra = id ? static_cast<int>(id->as_number()) + 1 : 0;
            return platform::gfx::RgbImage(static_cast<int>(w * s) + extra, static_cast<int>(h * s),
                                           platform::gfx::Rgb8{200, 210, 220});
        });
    const int steps = 60;
    const sch::SolutionDocument longer = long_document(doc, steps, 1, true);
    const auto parts = unzip(se::docx_bytes(longer));
    pugi::xml_document body, rels;
    ASSERT_TRUE(body.load_string(parts.at("word/document.xml").c_str()));
    ASSERT_TRUE(rels.load_string(parts.at("word/_rels/document.xml.rels").c_str()));
    std::vector<int> widths;
    for (const pugi::xpath_node blip : body.select_nodes("//a:blip")) {
        const std::string rel = blip.node().attribute("r:embed").value();
        const std::string target =
            rels.select_node(("//Relationship[@Id='" + rel + "']").c_str()).node().attribute("Target").value();
        widths.push_back(static_cast<int>(png_width(parts.at("word/" + target))));
    }
    // The stand-in's base width, then one pixel more for each step.
    const int base = static_cast<int>(620 * 3.125);
    std::vector<int> figures;
    for (const int w : widths)
        if (w > base && w <= base + steps) figures.push_back(w - base - 1);
    std::vector<int> expected(steps);
    for (int k = 0; k < steps; ++k) expected[static_cast<std::size_t>(k)] = k;
    EXPECT_EQ(figures, expected);
}

// A Cancel once every step is written, while the package is zipped, ends
// the export: ExportCancelled, and nothing is left in the folder.
TEST_F(WordExport, ACancelWhileThePackageIsWrittenLeavesNoFile) {
    const auto shared = std::make_shared<sch::SolutionDocument>(long_document(doc, 30, 5, true));
    const std::filesystem::path file = folders / "beam.docx";
    std::atomic<bool> stop{false};
    se::PdfExportControl control;
    control.cancelled = [&stop] { return stop.load(); };
    control.progress = [&stop](int done, int total) {
        if (done == total) stop.store(true);
    };
    EXPECT_THROW(se::export_docx(shared, file, std::nullopt, control), se::ExportCancelled);
    EXPECT_TRUE(stop.load());
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(folders.path()))
        if (e.is_regular_file()) left.push_back(e.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{});
}
