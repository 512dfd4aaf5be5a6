// Hostile titles and a hostile footer through every export of the worked solution,
// each file read back by an independent reader: poppler's pdfinfo for the
// PDF's document information, python-docx and openpyxl for the Word
// document and the workbook, with xmllint on every XML part of both
// (tests/results/read_export.py).  The readers are part of the development
// machine (scripts/setup): a missing one fails the test.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app/commands.hpp"
#include "results/solution_export.hpp"
#include "results/hostile_texts.hpp"
#include "support/structures.hpp"
#include "support/worked_solutions.hpp"
#include "utils/preferences.hpp"

namespace {

namespace fs = std::filesystem;
namespace se = results::solution_export;
using results_test::Hostile;
using results_test::replaced;
using results_test::run;

// The worked solution of the simply supported beam without its sections:
// the title shows on the cover, the heading and the document information.
solution::schema::DocumentPtr document(const std::string& title) {
    static const solution::schema::DocumentPtr solved = [] {
        return test_support::worked_solution(test_support::simple_beam(), "classical_equilibrium");
    }();
    auto doc = std::make_shared<solution::schema::SolutionDocument>(*solved);
    doc->sections.clear();
    doc->title = title;
    return doc;
}

// The value pdfinfo prints for `key`: it starts at column 17 and runs to
// the line of the key that follows it in our files (`next`).
std::string pdf_info(const std::string& info, const std::string& key, const std::string& next) {
    const std::size_t at = info.rfind(key + ":", 0) == 0 ? 0 : info.find("\n" + key + ":");
    if (at == std::string::npos) return "<no " + key + ">";
    const std::size_t start = (at == 0 ? 0 : at + 1) + 17;
    const std::size_t end = info.find("\n" + next + ":", start);
    return info.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

bool has(const core::Value& list, const std::string& text) {
    for (const core::Value& v : list.as_list())
        if (v.is_text() && v.as_text() == text) return true;
    return false;
}

// A footer as the settings keep it (blanks collapsed, at most 90
// characters), and as the files read it back.
const std::string FOOTER =
    "R&D\x01\x02\x7F _x0041_ <b>&amp;</b> \uFFFE\uFFFF\U0001F3D7 \u202Eevil\u202C _x005F_x0041_";
const std::string FOOTER_READ = "R&D\x7F _x0041_ <b>&amp;</b> \U0001F3D7 \u202Eevil\u202C _x005F_x0041_";

TEST(ExportHostileTexts, EveryExportReadsBackTheTitleItWasGiven) {
    results_test::PrivateFolders folders;
    utils::preferences::update("export", core::Value::Map{{"footer_left", FOOTER}});
    const std::vector<Hostile> cases = results_test::hostile_texts();
    std::vector<std::string> packages;
    for (std::size_t k = 0; k < cases.size(); ++k) {
        const Hostile& c = cases[k];
        SCOPED_TRACE(c.name);
        const auto doc = document(c.text);
        const fs::path stem = folders / ("t" + std::to_string(k));

        try {
            se::export_pdf(doc, stem.string() + ".pdf");
            const std::string info = run("pdfinfo -enc UTF-8 " + results_test::quoted(stem.string() + ".pdf"));
            EXPECT_EQ(pdf_info(info, "Title", "Author"), c.pdf) << info.substr(0, 300);
            EXPECT_EQ(pdf_info(info, "Author", "Producer"), "Quorvane");
        } catch (const std::exception& e) {
            ADD_FAILURE() << "the PDF export failed: " << e.what();
        }

        ASSERT_NO_THROW(se::export_docx(doc, stem.string() + ".docx"));
        const std::vector<se::SheetTable> tables{{"Values", {"Title"}, {{c.text}}}};
        ASSERT_NO_THROW(se::_save(stem.string() + ".xlsx", se::xlsx_bytes(*doc, tables)));
        packages.push_back(stem.string() + ".docx");
        packages.push_back(stem.string() + ".xlsx");
    }

    const core::Value found = results_test::read_packages(folders.path(), packages);
    ASSERT_EQ(found.as_list().size(), 2 * cases.size());

    for (std::size_t k = 0; k < cases.size(); ++k) {
        const Hostile& c = cases[k];
        SCOPED_TRACE(c.name);
        // A carriage return breaks the line as a line feed does: in a Word
        // run, in a cell LibreOffice shows in lines, and in an XML reader's
        // title.
        const std::string lines = replaced(c.xml, "\r", "\n");
        const core::Value& docx = found.at(2 * k);
        EXPECT_TRUE(docx.get("xml_errors").as_list().empty()) << docx.get("xml_errors").repr();
        ASSERT_EQ(docx.find("error"), nullptr) << docx.get("error").as_text();
        EXPECT_EQ(docx.get("title").as_text(), lines);
        EXPECT_TRUE(has(docx.get("paragraphs"), lines)) << docx.get("paragraphs").repr().substr(0, 400);
        bool footer = false;
        for (const core::Value& f : docx.get("footers").as_list())
            footer = footer || f.as_text().rfind(FOOTER_READ + "\t", 0) == 0;
        EXPECT_TRUE(footer) << docx.get("footers").repr().substr(0, 400);

        const core::Value& xlsx = found.at(2 * k + 1);
        EXPECT_TRUE(xlsx.get("xml_errors").as_list().empty()) << xlsx.get("xml_errors").repr();
        ASSERT_EQ(xlsx.find("error"), nullptr) << xlsx.get("error").as_text();
        const core::Value::List& sheets = xlsx.get("sheets").as_list();
        ASSERT_EQ(sheets.size(), 2u);
        EXPECT_EQ(sheets[0].get("name").as_text(), "Structure");
        EXPECT_EQ(sheets[0].get("cells").at(0).at(0).as_text(), lines);
        EXPECT_EQ(sheets[1].get("cells").at(0).at(0).as_text(), lines);
        EXPECT_EQ(sheets[1].get("cells").at(3).at(0).as_text(), lines);
        // A workbook footer doubles "&".
        for (const core::Value& s : sheets)
            EXPECT_EQ(replaced(s.get("footer").as_text(), "&&", "&"), FOOTER_READ) << s.get("name").as_text();
    }
}

}  // namespace
