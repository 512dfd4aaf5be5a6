#include "ui_schema/ui_schema.hpp"

#include "core/errors.hpp"

#include <gtest/gtest.h>

#include <set>

namespace def = ui_schema::definitions;

TEST(UiSchema, ShortcutsInHelpPageOrder) {
    const auto s = ui_schema::shortcuts();
    ASSERT_EQ(s.size(), 21u);
    EXPECT_EQ(s.front(), (ui_schema::ShortcutPair{"Ctrl + N", "New project"}));
    EXPECT_EQ(s.back(), (ui_schema::ShortcutPair{"Ctrl + wheel / Ctrl + 0",
                                                 "Solution viewer: zoom in 10 % steps / show pages at 100 %"}));
    // Rows 19 to 21 name no command.
    for (std::size_t i = 0; i < def::SHORTCUTS.size(); ++i) {
        EXPECT_EQ(def::SHORTCUTS[i].command.has_value(), i < 18) << i;
    }
}

TEST(UiSchema, WorkspacesByInternalName) {
    const auto labels = ui_schema::workspace_labels();
    ASSERT_EQ(labels.size(), 6u);
    EXPECT_EQ(labels.at("Analysis and Design"), "Analysis");
    EXPECT_EQ(labels.at("Create Loads"), "Loads");
    const auto titles = ui_schema::workspace_titles();
    ASSERT_EQ(titles.size(), 6u);
    EXPECT_EQ(titles.begin()->first, "Geometry");
    EXPECT_EQ(titles.at("Help"), std::make_pair(std::string("HELP & REFERENCE"), std::string("#64748b")));
    EXPECT_EQ(ui_schema::workspace("Geometry").id, "geometry");
    EXPECT_THROW(ui_schema::workspace("geometry"), core::KeyError);  // internal name, not id
}

TEST(UiSchema, PredefinedKindsAndForms) {
    const auto roof = ui_schema::predefined_kinds("truss", "roof");
    ASSERT_EQ(roof.size(), 10u);
    EXPECT_EQ(roof.front(), "King Post");
    EXPECT_EQ(roof.back(), "Saw-Tooth");
    EXPECT_THROW(ui_schema::predefined_kinds("truss"), core::KeyError);
    EXPECT_THROW(ui_schema::predefined_kinds("beam", "roof"), core::KeyError);
    EXPECT_THROW(ui_schema::predefined_kinds("arch"), core::KeyError);
    EXPECT_EQ(ui_schema::predefined_kinds("beam").size(), 7u);

    const auto& cable = ui_schema::predefined("cable");
    ASSERT_EQ(cable.items.size(), 2u);
    EXPECT_EQ(cable.items[1].label, "Parabolic");
    EXPECT_EQ(cable.items[1].kind, "parabolic");

    const auto gable = ui_schema::form_rows("frame");
    ASSERT_EQ(gable.size(), 3u);
    EXPECT_EQ(gable[2], (ui_schema::FormRow{"rise", "Ridge rise above the eaves (m)", "2"}));
    EXPECT_EQ(ui_schema::form_rows("frame", "nothing"), gable);
    EXPECT_EQ(ui_schema::form_rows("frame", "portal").size(), 2u);
    const auto beam = ui_schema::form_rows("beam", "portal");
    ASSERT_EQ(beam.size(), 2u);
    EXPECT_EQ(beam[1].key, "over");

    // "multi-bay" comes before "portal", so "Portal (Multi-Bay)" finds its rows first.
    const auto frames = ui_schema::frame_fields();
    std::vector<std::string> keys;
    for (const auto& [k, v] : frames) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"gable", "multi-bay", "2-storey", "multi-storey", "braced", "portal"}));
}

TEST(UiSchema, SectionShapes) {
    const auto shapes = ui_schema::section_shapes();
    ASSERT_EQ(shapes.size(), 23u);
    EXPECT_EQ(shapes.at("HSS Square"),
              (ui_schema::ShapeSpec{"shs", {{"b_mm", "Outside width (mm)", 200.0}, {"t_mm", "Wall thickness (mm)", 12.0}}}));
    EXPECT_EQ(shapes.at("Plate").type, "rectangle");
    EXPECT_EQ(shapes.at("Plate").rows[1], (ui_schema::ShapeRow{"h_mm", "Thickness (mm)", 20.0}));
    // A 300 mm square: 300^4 / 12.
    const auto& custom = shapes.at("User-Defined Section").rows;
    EXPECT_EQ(custom[0].default_value, 300.0 * 300.0);
    EXPECT_EQ(custom[1].default_value, 300.0 * 300.0 * 300.0 * 300.0 / 12.0);
    std::set<std::string> types;
    for (const auto& [label, spec] : shapes) types.insert(spec.type);
    EXPECT_EQ(types.size(), 12u);
}

TEST(UiSchema, ResultSummaries) {
    EXPECT_EQ(ui_schema::results_summary("truss", true),
              std::string(def::RESULT_SUMMARIES[0].text) + "  \u2713 Shear and bending in members loaded between joints");
    EXPECT_EQ(ui_schema::results_summary("frame", true), def::RESULT_SUMMARIES[2].text);
    EXPECT_EQ(ui_schema::results_summary("unknown"), def::RESULT_SUMMARIES[3].text);
    EXPECT_EQ(ui_schema::results_summary("Truss"), def::RESULT_SUMMARIES[3].text);
}
