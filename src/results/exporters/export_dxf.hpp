// The drawing as one DXF R12 sheet: a landscape sheet of 330.2 × 215.9 mm
// with its edge and inner frame, a title block, the structure fitted into
// the drawing area with member and joint labels (the drawing's letters), the overall width and
// height dimensions, and a schedule of the assigned sections and materials
// with a sketch of each section.  No CAD library: a small writer turns
// LINE, TEXT and CIRCLE entities into DXF text.
//
//     namespace dxf = results::exporters::export_dxf;
//     std::string text = dxf::build_dxf(*app.dg, logic::member_property_assignments());
//     dxf::export_dxf(*app.dg, logic::member_property_assignments(), "frame.dxf");
//
// * Sheet coordinates are millimetres from the sheet's lower-left corner,
//   x to the right and y upward; the drawing store's metres have y downward,
//   so the fit turns the y axis over.
// * Every number is written with four decimals through core::num, whatever
//   the C locale; a negative value keeps its sign ("-0.0000").
// * Texts are written in Windows-1252; a character the code page lacks is
//   written as DXF escapes "\U+XXXX", one per UTF-16 unit; line breaks in a
//   text become blanks, so a user's name can never start a new group.  A
//   text goes in as core::text::interchange_text makes it (invalid UTF-8 as
//   U+FFFD, no other control than tab and line breaks, no noncharacter), a
//   backslash that would read as the start of an escape is escaped itself
//   ("\U+005C"), a caret is written "^ " (a caret and the next character
//   read as a control character), and a value stops before it passes the
//   255 characters an R12 text holds.
// * `export_dxf` builds the whole text first, so a failed build leaves an
//   existing file untouched; the bytes go through the one atomic writer
//   (platform::os::write_file_atomic) with the platform's line ends.
//
// Errors: no joint or no member → core::ValueError(NO_MEMBERS); a non-finite
// sheet coordinate or a dimension that is no number →
// core::ValueError / core::TypeError; a file that cannot be written →
// std::filesystem::filesystem_error (a std::system_error).
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "draw/store.hpp"
#include "logic/stores.hpp"

namespace results::exporters::export_dxf {

inline constexpr double SHEET_WIDTH_MM = 330.2;
inline constexpr double SHEET_HEIGHT_MM = 215.9;
inline constexpr double MARGIN_MM = 10.0;

inline constexpr std::string_view NO_MEMBERS = "Draw at least one member before exporting a CAD file.";
inline constexpr std::string_view NO_ASSIGNMENTS = "No section/material assignments recorded.";
inline constexpr std::string_view SCHEDULE_OMITTED = "Additional assignments omitted from schedule.";

// Member id → (material, section), as logic::member_property_assignments()
// gives it.  No assignments and an empty map draw the same sheet.
using Assignments = std::map<std::int64_t, logic::MemberProperties>;

// The complete DXF text of the sheet, lines ended by "\n".
std::string build_dxf(const draw::DrawingStore& drawing_state, const Assignments& assignments = {});

// Builds the sheet, then writes it to `destination` (created or replaced,
// no backup) in Windows-1252 with the platform's line ends.
void export_dxf(const draw::DrawingStore& drawing_state, const Assignments& assignments,
                const std::filesystem::path& destination);

// The Windows-1252 bytes of UTF-8 text; a character outside the code page
// throws core::ValueError.
std::string encode_cp1252(std::string_view utf8);

// ---- the pieces of the sheet, for tests ------------------------------------
namespace detail {

// The in-memory DXF writer of one export.  `finish` returns the whole file:
// the HEADER ($ACADVER AC1009, $DWGCODEPAGE ANSI_1252, $INSUNITS 4), the
// ENTITIES section with every entity in call order, and EOF.
class Dxf {
public:
    // Appends one group pair; nothing is checked or escaped.
    void add(int code, std::string_view value);
    void line(double x1, double y1, double x2, double y2, std::string_view layer = "0");
    // Only `value` is escaped (by _dxf_text).
    void text(double x, double y, std::string_view value, double height = 2.5, std::string_view layer = "TEXT");
    void circle(double x, double y, double radius, std::string_view layer = "SECTION");
    // The file text; the writer is left as it is.
    std::string finish() const;

    // Code, value, code, value, … of the ENTITIES section.
    const std::vector<std::string>& groups() const { return groups_; }

private:
    std::vector<std::string> groups_;
};

// A coordinate, height or radius: four decimals, a negative value keeps its
// sign.  A non-finite value throws core::ValueError.
std::string _dxf_number(double value);

// One line of TEXT value: the text as core::text::interchange_text makes
// it, CR and LF → blank, "^" → "^ ", a tab → "^I", each "%" of a run of two
// or more → "%%%" (the special code of one percent sign, so "%%d" is no
// degree sign), Windows-1252 characters kept, every
// other character and a backslash before "U+XXXX" as "\U+XXXX" per UTF-16
// unit; cut before the character or escape that would pass 255 characters.
std::string _dxf_text(std::string_view value);

// Outline: bottom, right, top and left edge, in that order.
void _rect(Dxf& writer, double left, double bottom, double right, double top, std::string_view layer = "BORDER");
// Open arrowhead with its tip at (x, y) pointing in `direction` (radians).
void _arrow(Dxf& writer, double x, double y, double direction, std::string_view layer = "DIM");
void _horizontal_dimension(Dxf& writer, double x1, double x2, double source_y, double dimension_y,
                           std::string_view value);
void _vertical_dimension(Dxf& writer, double y1, double y2, double source_x, double dimension_x,
                         std::string_view value);
// A length in metres without its unit: 6 → "6", 2.5 → "2.5", 1e-9 → "0".
std::string _length_text(double value);

// One schedule row: the members (ascending) sharing a material and a
// section, with the records of the first of them.
struct PropertyRow {
    std::vector<std::int64_t> members;
    std::optional<logic::Material> material;
    logic::SectionPtr section;
};
// Rows grouped by (material id, section id), in order of first appearance.
std::vector<PropertyRow> _property_rows(const Assignments& assignments);
// The section's symbol in the 22 × 16 box whose top-left corner is (x, y):
// a circle, an I-shape or a rectangle, on "SECTION".
void _section_shape(Dxf& writer, const logic::Section* section, double x, double y);

}  // namespace detail

}  // namespace results::exporters::export_dxf
