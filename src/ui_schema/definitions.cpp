#include "ui_schema/definitions.hpp"

namespace ui_schema::definitions {
namespace {

constexpr KindItem BEAM_ITEMS[] = {{"Simply Supported"}, {"Cantilever"},         {"Fixed Beam"},
                                   {"Continuous (3 Spans)"}, {"Overhang One Side"}, {"Overhang Both Sides"},
                                   {"Propped Cantilever"}};
constexpr FormField BEAM_FIELDS[] = {
    {"span", "Span (m)", "4", "number", std::nullopt, std::nullopt, 0.0},
    {"over", "Overhang (m)", "1", "number", 0.0, std::nullopt, std::nullopt},
};

constexpr KindItem BRIDGE_ITEMS[] = {{"Pratt"},     {"Howe"},      {"Warren"},    {"Parker"},     {"Camelback"},
                                     {"K-Truss"},   {"Baltimore"}, {"Bowstring"}, {"Lenticular"}, {"Bailey"}};
constexpr KindItem ROOF_ITEMS[] = {{"King Post"}, {"Queen Post"}, {"Fink"},    {"Howe Roof"},      {"Pratt Roof"},
                                   {"Fan"},       {"North Light"}, {"Bowstring Roof"}, {"Scissor"}, {"Saw-Tooth"}};
constexpr KindGroup TRUSS_GROUPS[] = {
    {"bridge", "Bridge Trusses", "Bridge:", BRIDGE_ITEMS},
    {"roof", "Roof Trusses", "Roof:", ROOF_ITEMS},
};
constexpr FormField TRUSS_FIELDS[] = {
    {"panels", "Number of panels", "6", "integer", 2.0, 60.0, std::nullopt},
    {"span", "Span (m)", "12", "number", std::nullopt, std::nullopt, 0.0},
    {"height", "Height (m)", "3", "number", std::nullopt, std::nullopt, 0.0},
};

constexpr KindItem FRAME_ITEMS[] = {{"Portal (1-Bay)"},           {"Portal (Multi-Bay)"},
                                    {"Moment Frame (2-Storey)"},  {"Moment Frame (Multi-Storey)"},
                                    {"Braced Frame"},             {"Gable Frame"}};
constexpr FormField GABLE[] = {{"bay", "Span (m)", "8"},
                               {"height", "Eave height (m)", "4"},
                               {"rise", "Ridge rise above the eaves (m)", "2"}};
constexpr FormField MULTI_BAY[] = {
    {"bays", "Number of bays", "2"}, {"bay", "Bay width (m)", "6"}, {"height", "Height (m)", "4"}};
constexpr FormField TWO_STOREY[] = {{"bay", "Bay width (m)", "6"}, {"height", "Storey height (m)", "3.5"}};
constexpr FormField MULTI_STOREY[] = {{"bays", "Number of bays", "2"},
                                      {"storeys", "Number of storeys", "3"},
                                      {"bay", "Bay width (m)", "6"},
                                      {"height", "Storey height (m)", "3.5"}};
constexpr FormField BRACED[] = {{"bay", "Bay width (m)", "6"}, {"height", "Height (m)", "4"}};
constexpr FormField PORTAL[] = {{"bay", "Bay width (m)", "6"}, {"height", "Height (m)", "4"}};
constexpr FrameKindFields FRAME_FIELDS[] = {
    {"gable", GABLE},   {"multi-bay", MULTI_BAY}, {"2-storey", TWO_STOREY},
    {"multi-storey", MULTI_STOREY}, {"braced", BRACED}, {"portal", PORTAL},
};

constexpr KindItem CABLE_ITEMS[] = {{"Catenary", "catenary"}, {"Parabolic", "parabolic"}};
constexpr FormField CABLE_FIELDS[] = {
    {"span", "Horizontal length, support to support (m)", "20"},
    {"left", "Left support elevation (m)", "0"},
    {"right", "Right support elevation (m)", "0"},
    {"points", "Number of points, including supports", "11"},
    {"size", "Sag below the chord (m)", "2"},
    {"sag_x", "Sag location from the left support (m)", "10"},
    {"w", "Uniform load, w (kN/m)", "2"},
};
constexpr LoadLabel CABLE_LOAD_LABELS[] = {
    {"parabolic", "Uniform load per horizontal metre, w (kN/m)"},
    {"catenary", "Self-weight per metre of cable, w (kN/m)"},
};

constexpr Family FAMILIES[] = {
    {"beam", "Beam", BEAM_ITEMS, {}, "Enter the dimensions, press Continue, then click the canvas to place the beam.",
     BEAM_FIELDS, {}, {}},
    {"truss", "Truss", {}, TRUSS_GROUPS,
     "Enter the dimensions, press Continue, then click the canvas to place the truss.", TRUSS_FIELDS, {}, {}},
    {"frame", "Frame", FRAME_ITEMS, {},
     "Enter the dimensions, press Continue, then click the canvas to place the centre of the frame's base.", {},
     FRAME_FIELDS, {}},
    {"cable", "Cable", CABLE_ITEMS, {},
     "Enter the cable data, press Continue, then click the canvas to place the left support.", CABLE_FIELDS, {},
     CABLE_LOAD_LABELS},
};

// Row sets shared by several shapes.
constexpr ShapeParam I_ROWS[] = {{"bf_mm", "Flange width (mm)", 300},
                                 {"h_mm", "Overall height (mm)", 300},
                                 {"tw_mm", "Web thickness (mm)", 20},
                                 {"tf_mm", "Flange thickness (mm)", 25}};
constexpr ShapeParam RHS_ROWS[] = {
    {"b_mm", "Outside width (mm)", 300}, {"h_mm", "Outside height (mm)", 200}, {"t_mm", "Wall thickness (mm)", 12}};
constexpr ShapeParam SHS_ROWS[] = {{"b_mm", "Outside width (mm)", 200}, {"t_mm", "Wall thickness (mm)", 12}};
constexpr ShapeParam CHS_ROWS[] = {{"D_mm", "Outside diameter (mm)", 300}, {"t_mm", "Wall thickness (mm)", 12}};
constexpr ShapeParam RECT[] = {{"b_mm", "Width (mm)", 300}, {"h_mm", "Height (mm)", 300}};
constexpr ShapeParam CIRCLE[] = {{"D_mm", "Diameter (mm)", 300}};
constexpr ShapeParam PARABOLA[] = {{"b_mm", "Base width (mm)", 300}, {"h_mm", "Height (mm)", 300}};
constexpr ShapeParam L_ROWS[] = {
    {"b_mm", "Width (mm)", 300}, {"h_mm", "Height (mm)", 300}, {"t_mm", "Leg thickness (mm)", 20}};
constexpr ShapeParam DL_ROWS[] = {{"b_mm", "Leg width (mm)", 100},
                                  {"h_mm", "Leg height (mm)", 100},
                                  {"t_mm", "Leg thickness (mm)", 10},
                                  {"s_mm", "Clear spacing (mm)", 12}};
constexpr ShapeParam PLATE[] = {{"b_mm", "Width (mm)", 300}, {"h_mm", "Thickness (mm)", 20}};
constexpr ShapeParam BOX[] = {
    {"b_mm", "Outside width (mm)", 300}, {"h_mm", "Outside height (mm)", 300}, {"t_mm", "Wall thickness (mm)", 20}};
// A 300 mm square: 300^4 / 12 = 675000000 mm^4.
constexpr ShapeParam CUSTOM[] = {{"A_mm2", "Area (mm\u00b2)", 90000},
                                 {"Ixx_mm4", "Ixx (mm\u2074)", 675000000},
                                 {"Iyy_mm4", "Iyy (mm\u2074)", 675000000},
                                 {"cx_mm", "Centroid xbar (mm)", 150},
                                 {"cy_mm", "Centroid ybar (mm)", 150}};

constexpr SectionShape SHAPES[] = {
    {"Rectangle", "rectangle", RECT},
    {"Circle", "circle", CIRCLE},
    {"Parabola", "parabolic", PARABOLA},
    {"I Section", "i-section", I_ROWS},
    {"Wide Flange (W)", "i-section", I_ROWS},
    {"Standard I-Beam (S)", "i-section", I_ROWS},
    {"Miscellaneous Beam (M)", "i-section", I_ROWS},
    {"Bearing Pile (HP)", "i-section", I_ROWS},
    {"T Section", "t-section", I_ROWS},
    {"Structural Tee (WT/ST/MT)", "t-section", I_ROWS},
    {"L Section", "l-section", L_ROWS},
    {"C Section", "channel", I_ROWS},
    {"Miscellaneous Channel (MC)", "channel", I_ROWS},
    {"Rectangular Tube", "rhs", RHS_ROWS},
    {"HSS Rectangular", "rhs", RHS_ROWS},
    {"HSS Square", "shs", SHS_ROWS},
    {"Tubular Square", "shs", SHS_ROWS},
    {"Pipe / CHS", "chs", CHS_ROWS},
    {"HSS Round", "chs", CHS_ROWS},
    {"Double Angle (DL)", "double-angle", DL_ROWS},
    {"Plate", "rectangle", PLATE},
    {"Built-Up Box Section", "rhs", BOX},
    {"User-Defined Section", "custom", CUSTOM},
};

}  // namespace

std::span<const Family> predefined() { return FAMILIES; }
std::span<const SectionShape> section_shapes() { return SHAPES; }

}  // namespace ui_schema::definitions
