// A small DOCX (WordprocessingML) writer: paragraphs with runs of text,
// tabs, line breaks, inline PNG pictures and page fields; tables; sections
// with page size, margins, a footer and page numbering; the styles a
// worked-solution export names; the title and author.  `bytes` gives the
// whole package (a zip made in memory with libzip, XML made with pugixml),
// `save` writes it to a file; pictures wait in a scratch file until then,
// and so do the blocks of the body once `commit` has written them, so a
// long document is held in memory a few blocks at a time.
//
//     results::docx::Document d;
//     d.section().page_w = 12240;                 // twips (1/1440 in)
//     auto& p = d.add_paragraph();
//     auto& r = p.add_run("Beam \u2014 A & B");   // text is data: escaped
//     r.props.bold = true;
//     std::string bytes = d.bytes();
//
// Rules the writer keeps whatever order the caller sets things in:
// * the children of every property element (w:pPr, w:rPr, w:tblPr, w:tcPr,
//   w:sectPr) come in the order the schema fixes, since properties are
//   fields, written in one fixed order;
// * text is escaped by the XML library, and the characters XML 1.0 forbids
//   (controls other than tab, line feed and carriage return; U+FFFE,
//   U+FFFF) are dropped (core::text::xml_text, where each text item is
//   written); a tab in run text becomes w:tab, a line feed or carriage
//   return w:br; a literal "_xHHHH_" stays as it is, since Word documents,
//   unlike workbooks, do not decode it;
// * a field holds one of the codes PAGE, NUMPAGES and SECTIONPAGES, nothing
//   else; with a stored result it is written begin / code / separate /
//   result / end, so a reader that shows stored results has a value while
//   one that updates page fields works it out afresh;
// * every style a paragraph or table names is defined in styles.xml.
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace results::docx {

inline constexpr int TWIPS_PER_INCH = 1440;
inline constexpr std::int64_t EMU_PER_INCH = 914400;

// Inches to twips and points to twips, rounded to whole units.
int twips(double inches);
int pt_twips(double points);

// A single line under a paragraph or cell: w:val, w:sz (eighths of a
// point), w:space (points; paragraphs only), w:color.
struct Border {
    std::string val = "single";
    int size = 4;
    std::optional<int> space{};
    std::string color = "auto";
};

struct TabStop {
    std::string align;  // "center", "right", "left"
    int pos = 0;        // twips
};

struct ParagraphProps {
    std::optional<std::string> style{};  // style id, e.g. "ListBullet"
    bool keep_next = false;
    std::optional<Border> bottom_border{};
    std::optional<Border> box{};  // the same line on all four sides
    std::vector<TabStop> tabs{};
    std::optional<int> before{};     // twips
    std::optional<int> after{};      // twips
    std::optional<int> ind_left{};   // twips
    std::optional<int> ind_right{};  // twips
    std::optional<std::string> jc{};  // "left", "center", "right"
};

struct RunProps {
    std::optional<std::string> font{};  // w:rFonts ascii and hAnsi
    std::optional<bool> bold{};         // written also when false
    std::optional<bool> italic{};
    std::optional<std::string> color{};  // "0F172A"
    std::optional<int> half_points{};    // w:sz
};

struct Picture {
    std::string rel_id;
    std::int64_t cx = 0;  // EMU
    std::int64_t cy = 0;
    int id = 0;           // unique drawing id
    std::string name;
};

// A piece of run content.
struct Text {
    std::string text;
};
struct TabMark {};
struct BreakMark {};
struct FieldBegin {};
struct FieldCode {
    std::string code;
};
struct FieldSeparate {};
struct FieldEnd {};
using RunItem = std::variant<Text, TabMark, BreakMark, Picture, FieldBegin, FieldCode, FieldSeparate, FieldEnd>;

struct Run {
    RunProps props{};
    std::vector<RunItem> items{};
    // Appends text: tabs become TabMark, "\n" and "\r" BreakMark, forbidden
    // characters are dropped.
    Run& text(std::string_view t);
    // A complex field: begin, the code ("PAGE", "NUMPAGES" or
    // "SECTIONPAGES"; anything else is a core::ValueError), then, when
    // `result` is not empty, a separator and that stored result, and end.
    Run& field(std::string_view code, std::string_view result = {});
};

struct Section {
    int page_w = 12240;  // twips
    int page_h = 15840;
    int margin_left = 1440, margin_right = 1440, margin_top = 1440, margin_bottom = 1440;
    int header = 720, footer_distance = 720;
    bool next_page = true;                 // w:type nextPage
    std::optional<std::string> footer_rel{};  // w:footerReference default
    std::optional<int> page_start{};          // w:pgNumType w:start
};

struct Paragraph {
    ParagraphProps props{};
    std::vector<Run> runs{};
    // Set on the paragraph that ends a section (all but the last section).
    std::optional<Section> section{};
    Run& add_run(std::string_view text = {});
};

struct Cell {
    std::optional<int> width{};  // twips
    std::optional<Border> bottom_border{};
    // Its lines never wrapped (w:noWrap): a number in a cell reads whole.
    bool no_wrap = false;
    std::deque<Paragraph> paragraphs{};  // at least one when written
    // Empties the cell to one paragraph holding one empty run, and returns it.
    Paragraph& set_text(std::string_view text);
};

struct Row {
    std::deque<Cell> cells{};
    // A heading row (w:tblHeader): repeated at the top of each page the
    // table runs onto.
    bool header = false;
    // Never broken across two pages (w:cantSplit).
    bool cant_split = false;
};

struct Table {
    std::optional<std::string> style{};  // style id, e.g. "TableGrid"
    std::optional<std::string> jc{};
    int columns = 0;
    int grid_width = 9360;  // twips shared equally by the grid columns
    // The grid's own column widths (twips), when set; else equal shares.
    std::vector<int> grid_columns{};
    std::deque<Row> rows{};
    Row& add_row();
};

using Block = std::variant<Paragraph, Table>;

class ZipOut;

// Raised by Document::save when its `cancelled` answers true or its
// `confirm` false; nothing is left beside the path then.
class SaveCancelled : public std::exception {
public:
    const char* what() const noexcept override { return "save cancelled"; }
};

class Document {
public:
    Document();

    // The section the body is being written into (the last one).
    Section& section() { return section_; }
    Paragraph& add_paragraph(std::string_view text = {});
    Table& add_table(int rows, int columns, int grid_width);
    // Ends the current section with an empty paragraph that carries its
    // properties; the new last section starts with a copy of them, on a new
    // page, without footer or page numbering.
    void add_section();
    std::size_t section_count() const { return sections_ + 1; }

    // A PNG picture `width_in` wide, its height in proportion to the pixel
    // size (read from the PNG header), placed in `run`.
    void add_picture(Run& run, std::string png, double width_in);

    // The last section's own footer paragraphs (a new footer starts with one
    // empty paragraph).
    std::deque<Paragraph>& footer();

    // Normal style and document properties.
    std::string normal_font = "Calibri";
    int normal_half_points = 22;
    std::string title;
    std::string author;
    // Also defines the "Title", "Heading1" and "Heading2" paragraph styles.
    bool heading_styles = false;

    // The blocks not yet committed.
    const std::deque<Block>& blocks() const { return blocks_; }
    // Writes the blocks added so far to the body's scratch file, in order,
    // and lets them go: references to them are invalid afterwards.  The
    // package is the same as without the commit.
    void commit();

    // The package.  Throws std::runtime_error when the zip cannot be made.
    std::string bytes() const;
    // The package written to `path`: zipped into a hidden file beside it
    // that then takes its name, so `path` holds either its old content or
    // the whole package; the pictures are read from their scratch file as
    // they are zipped, never all held at once.  std::runtime_error when the
    // zip cannot be made, std::filesystem::filesystem_error when the file
    // cannot be written or replaced; nothing is left beside `path` then.
    // `cancelled` (any thread may set what it reads) is asked while the zip
    // is written, `confirm` once it is complete, before it takes the name;
    // a true `cancelled` or a false `confirm` is a SaveCancelled.
    // `progress` is told, on this thread, how much of the zip is written
    // (0 to 1) as it is.
    void save(const std::filesystem::path& path, const std::function<bool()>& cancelled = {},
              const std::function<bool()>& confirm = {}, const std::function<void(double)>& progress = {}) const;
    // The main part alone (word/document.xml), for tests.
    std::string document_xml() const;

private:
    std::deque<Block> blocks_;
    Section section_;
    int sections_ = 0;
    // The PNG pictures, image1.png ..., kept in a scratch file of their
    // own (removed with the last document that shares it) as they come, so
    // a long document holds none of them in memory.
    void add_parts(ZipOut& zip) const;
    struct PictureStore;
    std::shared_ptr<PictureStore> pictures_;
    // The committed blocks' XML, (offset, size) pieces of their own
    // scratch file in order.
    std::shared_ptr<PictureStore> body_;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> body_parts_;
    // document.xml around the committed blocks: the head, and the blocks
    // not yet committed with the last section and the end.
    std::string xml_head() const;
    std::string xml_tail() const;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> images_;  // (offset, size) in the store
    int next_drawing_ = 1;
    std::optional<std::deque<Paragraph>> footer_;
};

// Text without the characters XML 1.0 forbids (invalid UTF-8 bytes become
// U+FFFD).
std::string xml_safe(std::string_view text);

}  // namespace results::docx
