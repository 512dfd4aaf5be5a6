// The content of the docked side panels, built by the workspace builder into
// the panels' pages: the Loads panel's library, combinations and display
// pages, the Geometry panel's joint, member and support tables, and the
// Sections & Materials panel's section, material and end-hinge tabs.  Each
// builder installs its table refreshes and selections on `app.installed`.
//
// What the panels fill themselves (from the drawing store and the property
// stores): the Geometry tables, the Sections, Materials and End hinges
// tables, the section and material detail lines and the release editor.
// The load table, the load category switches, the combinations table, the
// geometry selection, the coordinate editor and every command go through
// `app.hooks.side_panels` (app/hooks.hpp): an empty refill leaves its table
// empty, an empty command writes "Not implemented".
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.hpp"
#include "draw/store.hpp"
#include "core/value.hpp"
#include "logic/records.hpp"
#include "platform/tk/bridge.hpp"
#include "style/docked_panel_tk.hpp"

namespace style::style {

// The Loads panel: `library_content` is the frame inside the library page's
// scrolling canvas (`wheel_tag`, the bind tag that scrolls it, goes first
// among the bind tags of every widget made in it); `combos_tab` and
// `display_tab` are the "Combos" and "Display" pages.
void build_load_pages(app::QuorvaneApp& app, const platform::tk::Widget& library_content, const std::string& wheel_tag,
                      const platform::tk::Widget& combos_tab, const platform::tk::Widget& display_tab);

// Fills the side panels' slots of `hooks` (the geometry selection, the
// coordinate editor, the load table and its selection) and the support,
// end-release and typed-joint commands they act through.
void install_side_panel_hooks(app::Hooks& hooks);
// The Loads panel's share of it.
void install_load_panel_hooks(app::Hooks& hooks);

// The Geometry panel's "Nodes", "Members" and "Supports" pages.
void build_geometry_pages(app::QuorvaneApp& app, DockedPanel& panel);

// The Sections & Materials panel's "Sections", "Materials" and "End hinges"
// pages.
void build_section_pages(app::QuorvaneApp& app, DockedPanel& panel);

// ---- what the tables show (no Tk) ----

// A number of the side tables: six significant digits, "%g"-style, and a
// zero never shown as "-0".
std::string table_number(double value);

// One row of the Supports table.
struct SupportTableRow {
    draw::Id node = 0;
    std::string label;      // "N4"
    std::string type;       // the stored kind in title case: "Roller"
    std::string restrains;  // "Normal direction"
    std::string reactions;  // "1"
    std::string direction;  // "90°", or "—" for a kind without direction
    double x = 0.0, y = 0.0;  // the joint, +Y up; NaN when the joint is missing
};
// The supports by joint id (stable); a kind not known shows as stored,
// with 0 reactions and its direction.
std::vector<SupportTableRow> support_rows(const draw::DrawingStore& dg);

// The record id of a row identifier: the whole number after the first "-"
// ("section-4" → 4); none for anything else.
std::optional<std::int64_t> row_record_id(std::string_view row);
// The member of a member text: blanks and leading "M"/"m" stripped, then a
// whole number (ASCII digits, optional sign): " m7 " → 7, "M" → none.
std::optional<std::int64_t> release_member_id(std::string_view text);
// The End hinges row of a release: start, end and connection texts.
struct ReleaseCells {
    std::string start, end, connection;
};
ReleaseCells release_cells(bool release_i, bool release_j);
// ---- the load table (no Tk) ----

// The "Load" column's code of a load type: "PL", "TR", "TRP", "PRL", "M",
// "L", else the type in capitals ("udl" → "UDL").
std::string load_type_code(std::string_view type);
// What makes two display loads of a combination share one row: everything
// but their target.  Magnitudes are compared exactly.
struct LoadGroupKey {
    std::optional<std::string> type, category;
    double magnitude = 0.0;
    std::string unit;
    std::optional<std::string> scope;
    std::optional<double> x, start, end, w1_kNpm, w2_kNpm, wmax_kNpm;
    std::optional<std::string> direction, curvature, axis_dir;
    std::optional<double> angle_global_deg, angle_local_deg;
    std::optional<std::string> ref_mode;
    std::optional<std::int64_t> sign;
    bool operator==(const LoadGroupKey&) const = default;
};
// `category` is the display copy's merged source label when it has one.
LoadGroupKey load_group_key(const logic::Load& load, std::optional<std::string> category);
// One row of the load table: identifier, the five cells, and whether it is
// the current definition's row.
struct LoadTableRow {
    std::string id;
    std::array<std::string, 5> cells;
    bool selected = false;
    bool operator==(const LoadTableRow&) const = default;
};
// The definition rows (store order; `selected_id` tagged), then one row per
// group of each generated combination's display loads; targets are named
// by `names`, up to MAX_LISTED_TARGETS of them, and counted past that
// ("900 members", "58 members, 2 joints"), every value with its unit
// ("-8 kN/m").  A member target whose copy of a distributed definition acts
// at right angles to the member, not in the defined direction, is marked
// " \u22a5", and counted targets say how many are (" (12 \u22a5)"); the
// members of `members` are looked at.  Throws on a malformed combination
// record.
std::vector<LoadTableRow> load_table_rows(const std::vector<logic::LoadPtr>& loads,
                                          const std::vector<core::Value>& combinations,
                                          std::optional<std::int64_t> selected_id, const draw::Names& names = {},
                                          const std::vector<draw::MemberRow>& members = {});
// The mark of such a target.
inline constexpr std::string_view ACROSS_TARGET_MARK = " \u22a5";
// The most targets a row names one by one.
inline constexpr std::size_t MAX_LISTED_TARGETS = 3;

// One row of the Combos table: the name ("C<index+1>" without one), the
// formula, the number of factored loads, and the first three summary texts
// with " + <n> more" for the loads beyond three.  The texts name members
// and joints by `names` (made again from the display loads; a record
// without them shows its stored summary).
struct CombinationRow {
    std::string name, formula, loads, preview;
};
CombinationRow combination_row(const core::Value& combination, std::size_t index, const draw::Names& names = {});

// The Materials tab's description of a material (four lines).
std::string material_detail_text(const logic::Material& material);

}  // namespace style::style
