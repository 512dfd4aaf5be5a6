// The section shape catalogue of the section dialogs and its pure rules:
// shape labels and their dimension rows, the geometry rules a set of
// dimensions must pass, the family-prefixed default names, the to-scale
// preview picture as a list of canvas items, and taking sections off single
// members.
//
//   auto spec = logic::section_shape_spec("Wide Flange (W)");   // "i-section", 4 rows
//   logic::section_dimension_error("chs", {{"D_mm", 300}, {"t_mm", 150}});
//       // "Pipe wall thickness must leave a positive hollow core."
//   logic::default_section_name("I Section", "200", "450");     // "I450x200"
//
// Everything here is Tk-free; the dialogs (app/section_dialog_tk) draw the
// preview items on a canvas.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/ordered_map.hpp"
#include "logic/records.hpp"
#include "ui_schema/ui_schema.hpp"

namespace logic {

// One typed value of a dimension row (blanks around it allowed): the
// number, or a core::ValueError naming the row as its label reads: "Width
// (mm): enter a number." for text that is no finite number, "Width (mm):
// must be 10000000 mm or less." for a size past any structure (an area or
// second moment past that of a square of that size).  -0 reads as 0.
double read_section_value(const ui_schema::ShapeRow& row, std::string_view text);

// The 23 shape labels in list order, "Rectangle" first.
const std::vector<std::string>& SECTION_SHAPES();

// The type and dimension rows of `shape` (exact label); those of "Rectangle"
// for any other text.
ui_schema::ShapeSpec section_shape_spec(std::string_view shape);

// The shape label of a stored type or an alias of one (lower-cased, not
// trimmed); "Rectangle" for anything else.
std::string section_shape_label(std::string_view stype);

// Dimension values by row key, in row order.
using DimensionValues = core::OrderedMap<std::string, double>;

// The message of the first geometry rule the dimensions break, or nullopt.
std::optional<std::string> section_dimension_error(std::string_view stype, const DimensionValues& values);

// The row key the first broken rule is about (the entry to mark): the first
// non-positive value, "tf_mm" for the flange rules, "t_mm" for the wall and
// leg rules; nullopt when the dimensions pass.
std::optional<std::string> section_dimension_error_key(std::string_view stype, const DimensionValues& values);

// A dimension text read as a number in the general format ("200.0" → "200",
// "1234567" → "1.23457e+06"), or `fallback` when it is no number.
std::string shown_dimension(const std::optional<std::string>& value, std::string_view fallback = "0");

// The default name of a section of shape label `shape` whose first (D, bf
// or b) and second (h) dimension texts are given; nullopt stands for a
// dimension the shape lacks (shown as "0").
std::string default_section_name(std::string_view shape, const std::optional<std::string>& first,
                                 const std::optional<std::string>& second);

// The material-choice label "3: Steel — E=200000 MPa".
std::string material_choice_label(const Material& m);

// --- preview --------------------------------------------------------------------

struct PreviewItem {
    enum class Kind { Polygon, Oval, Line, Text };
    Kind kind = Kind::Polygon;
    std::vector<double> coords;  // canvas pixels: x0 y0 x1 y1 ...
    std::string fill;            // fill colour (text colour for Text)
    std::string outline;         // Polygon, Oval
    int width = 0;               // outline width (Polygon, Oval); 0: default
    bool dashed = false;         // Line: dash (4, 3)
    std::string text;            // Text
    std::string anchor;          // Text: "" is centred
    int font_size = 0;           // Text
    bool bold = false;           // Text
    int wrap = 0;                // Text wrap length; 0: none
};

// The items of the to-scale section picture, in drawing order: the shape
// turned about its centroid by the section's rotation, the centroid mark
// and the member's x-x and y-y axes, and the text column (name, A, Ixx,
// Iyy, dimensions).  Full size fits a canvas of about 600 × 245, compact
// about 600 × 145.  A circle or pipe wall keeps its diameter about its
// mapped centre at every angle; a double angle is drawn as two mirror-image
// angles over 2b + s with the centroid on the axis between them.  Throws
// core::ValueError / core::TypeError for a value that is no number.
std::vector<PreviewItem> section_preview_items(const Section& section, bool compact = false);

// "b = 300 mm, h = 500 mm": the "_mm" dimensions of `params` in order.
std::string preview_dimension_text(const core::Value& params);

// --- summary ----------------------------------------------------------------------

// "  b = 300 mm", "  Ixx = 6.75e+08 mm⁴", "  rotation = 30°": one dimension line.
std::string format_dimension(std::string_view key, const core::Value& value);
// "I-Section" for "i-section", "Rhs" for "rhs".
std::string title_case(std::string_view text);
// The view tab's summary of a saved section: id, name, shape, dimensions,
// the linked material's name (nullopt: "Not linked"), the members (ascending;
// none: "Not applied"; each as `member_name` writes it, "M" and the id
// without one) and the derived properties.
std::string section_summary_text(const Section& section, const std::optional<std::string>& material_name,
                                 const std::vector<std::int64_t>& members,
                                 const std::function<std::string(std::int64_t)>& member_name = {});

// --- member assignments -------------------------------------------------------

// Takes the section entry off each listed member (their materials stay).
void unassign_section_from_members(const std::vector<std::int64_t>& member_ids);

}  // namespace logic
