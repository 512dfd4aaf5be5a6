// The one door to the interface declarations (ui_schema/definitions.hpp):
// queries that turn the tables into the shapes the windows want.  Every
// result is a new container the caller owns.  A family, group or workspace
// the tables do not hold throws core::KeyError naming it; the only
// fallbacks are the "beam" summary and the first frame kind.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/ordered_map.hpp"
#include "ui_schema/definitions.hpp"

namespace ui_schema {

inline constexpr std::string_view SCHEMA_VERSION = definitions::SCHEMA_VERSION;

// (keys, description)
using ShortcutPair = std::pair<std::string, std::string>;
// (key, label, default text)
struct FormRow {
    std::string key, label, default_text;
    bool operator==(const FormRow&) const = default;
};
// (key, label, default)
struct ShapeRow {
    std::string key, label;
    double default_value = 0.0;
    bool operator==(const ShapeRow&) const = default;
};
struct ShapeSpec {
    std::string type;
    std::vector<ShapeRow> rows;
    bool operator==(const ShapeSpec&) const = default;
};

// The 21 (keys, description) pairs in the Help page's order.
std::vector<ShortcutPair> shortcuts();
// The row whose internal name is `internal_name` (exact).
const definitions::Workspace& workspace(std::string_view internal_name);
// Internal name -> (title, accent), six entries in table order.
core::OrderedMap<std::string, std::pair<std::string, std::string>> workspace_titles();
// Internal name -> short label, six entries.
core::OrderedMap<std::string, std::string> workspace_labels();
// The family's entry ("beam", "truss", "frame", "cable").
const definitions::Family& predefined(std::string_view family);
// The kind labels of a family, or of one group of it.
std::vector<std::string> predefined_kinds(std::string_view family,
                                          std::optional<std::string_view> group = std::nullopt);
// Frame kind key -> its form rows, in table order.
core::OrderedMap<std::string, std::vector<FormRow>> frame_fields();
// The dimension form of a family; for "frame" the rows of `kind`, or of the
// first kind ("gable") when kind is absent or unknown.
std::vector<FormRow> form_rows(std::string_view family, std::optional<std::string_view> kind = std::nullopt);
// Shape label -> (type, rows), 23 entries.
core::OrderedMap<std::string, ShapeSpec> section_shapes();
// What an analysis of this kind of structure gives; unknown codes read as
// "beam"; `member_loads` adds the truss suffix.
std::string results_summary(std::string_view structure_type, bool member_loads = false);

}  // namespace ui_schema
