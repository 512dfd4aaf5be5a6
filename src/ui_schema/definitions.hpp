// The canonical declarations of the user interface, as constant tables:
// workspace tabs, the shortcut list of the Help page, the predefined
// structures with their dimension forms, the section shapes of the Create
// Section form and the result summaries of each kind of structure.  Row
// order is display order.  Pure data: no UI toolkit.  Read them through the
// queries of ui_schema/ui_schema.hpp.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string_view>

namespace ui_schema::definitions {

// The version of these declarations (not the project file's).
inline constexpr std::string_view SCHEMA_VERSION = "1.0.0";

struct Workspace {
    std::string_view id;
    std::string_view label;
    std::optional<std::string_view> stage_label;
    std::optional<std::string_view> internal;  // the main window's name; none for "project"
    std::string_view title;
    std::string_view accent;
};

inline constexpr std::array<Workspace, 7> WORKSPACES = {{
    {"project", "Project", std::nullopt, std::nullopt, "PROJECT", "#7d1d2c"},
    {"geometry", "Geometry", std::nullopt, "Geometry", "GEOMETRY & SUPPORTS", "#39718c"},
    {"loads", "Loads", std::nullopt, "Create Loads", "LOAD APPLICATION & PATTERNS", "#a57928"},
    {"specs", "Specs", std::nullopt, "Specifications", "SPECIFICATIONS & PROPERTIES", "#7d3e54"},
    {"analysis", "Analysis", "Analysis & Results", "Analysis and Design", "ANALYSIS & DESIGN RESULTS", "#39765f"},
    {"settings", "Settings", std::nullopt, "Settings", "APPLICATION SETTINGS", "#556b7a"},
    {"help", "Help", std::nullopt, "Help", "HELP & REFERENCE", "#64748b"},
}};

struct Shortcut {
    std::string_view keys;  // as shown to the user, not a binding
    std::string_view description;
    std::optional<std::string_view> command;
};

inline constexpr std::array<Shortcut, 21> SHORTCUTS = {{
    {"Ctrl + N", "New project", "project.new"},
    {"Ctrl + O", "Open a project", "project.open"},
    {"Ctrl + S", "Save the project", "project.save"},
    {"Ctrl + Shift + S", "Save the project under a new name", "project.save_as"},
    {"Ctrl + P", "Print the detailed solution", "results.print"},
    {"F5", "Run an analysis (choose a method)", "analysis.run"},
    {"Ctrl + Z", "Undo the last action", "edit.undo"},
    {"Ctrl + C", "Copy selected nodes and/or members", "edit.copy"},
    {"Ctrl + V", "Paste copied geometry one grid step in +X / +Y", "edit.paste"},
    {"Ctrl + A", "Select all geometry", "edit.select_all"},
    {"Delete", "Delete selected geometry", "edit.delete"},
    {"Esc", "Exit a placement mode or clear the selection", "edit.escape"},
    {"F8", "Toggle snap to grid", "view.snap"},
    {"F", "Fit the model in the view", "view.fit"},
    {"O", "Offset selected nodes and/or members; choose axis, distance, and repeats", "geometry.offset"},
    {"C", "Create a section", "specs.create_section"},
    {"Ctrl + Alt + N", "Show or hide joint names", "view.node_labels"},
    {"Ctrl + Alt + M", "Show or hide member names", "view.member_labels"},
    {"Mouse wheel", "Zoom in or out at the cursor", std::nullopt},
    {"Middle or right drag", "Pan the view", std::nullopt},
    {"Ctrl + wheel / Ctrl + 0", "Solution viewer: zoom in 10 % steps / show pages at 100 %", std::nullopt},
}};

// One row of a dimension form.  Bounds only on the beam and truss rows.
struct FormField {
    std::string_view key;
    std::string_view label;
    std::string_view default_text;  // the entry's initial text
    std::optional<std::string_view> type = std::nullopt;  // "number" or "integer"
    std::optional<double> min = std::nullopt;
    std::optional<double> max = std::nullopt;
    std::optional<double> min_exclusive = std::nullopt;
};

struct KindItem {
    std::string_view label;
    std::optional<std::string_view> kind = std::nullopt;  // cable items only
};

struct KindGroup {
    std::string_view key;
    std::string_view label;
    std::string_view prefix;
    std::span<const KindItem> items;
};

struct FrameKindFields {
    std::string_view kind;  // lower-case fragment of the frame kinds' labels
    std::span<const FormField> rows;
};

struct LoadLabel {
    std::string_view kind;
    std::string_view label;
};

struct Family {
    std::string_view key;
    std::string_view label;
    std::span<const KindItem> items;       // empty for "truss"
    std::span<const KindGroup> groups;     // only "truss"
    std::string_view intro;
    std::span<const FormField> fields;     // empty for "frame"
    std::span<const FrameKindFields> frame_fields;  // only "frame"
    std::span<const LoadLabel> load_labels;         // only "cable"
};

// The four families "beam", "truss", "frame", "cable", in this order.
std::span<const Family> predefined();

struct ShapeParam {
    std::string_view key;  // ends in its unit: _mm, _mm2, _mm4
    std::string_view label;
    double default_value;
};

struct SectionShape {
    std::string_view label;
    std::string_view type;  // the stored section type
    std::span<const ShapeParam> params;
};

// The 23 shapes of the Create Section form, in list order.
std::span<const SectionShape> section_shapes();

struct ResultSummary {
    std::string_view structure_type;
    std::string_view text;
    std::string_view member_loads_suffix;  // empty except "truss"
};

inline constexpr std::array<ResultSummary, 4> RESULT_SUMMARIES = {{
    {"truss",
     "\u2713 Reactions  \u2713 Member axial forces  \u2713 Tension / compression  \u2713 Member-force diagram  "
     "\u2713 Joint deflection  \u2713 Deformed shape",
     "  \u2713 Shear and bending in members loaded between joints"},
    {"cable",
     "\u2713 Reactions  \u2713 Horizontal tension  \u2713 Maximum tension  \u2713 Tension along the cable  "
     "\u2713 Cable shape and length",
     ""},
    {"frame",
     "\u2713 Reactions  \u2713 Member-end forces  \u2713 Axial-force diagram  \u2713 Shear-force diagram  "
     "\u2713 Bending-moment diagram  \u2713 Joint rotations and translations  \u2713 Deformed shape",
     ""},
    {"beam",
     "\u2713 Support reactions  \u2713 Internal shear and moment  \u2713 Shear-force diagram  "
     "\u2713 Bending-moment diagram  \u2713 Deflection  \u2713 Deflected shape",
     ""},
}};

}  // namespace ui_schema::definitions
