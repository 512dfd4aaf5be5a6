// The records of the property and load stores: loads, materials and
// cross-sections, in the units their field names carry (kN, m, kN·m, kN/m,
// MPa; mm, mm², mm³, mm⁴ for sections).
//
// Records are plain mutable structs and check no values.  The stores hold
// and hand out shared pointers to the caller's own objects, so a change made
// through a listed record changes the stored one; an editor that must not
// touch the store works on a copy (`std::make_shared<Load>(*listed)`).
//
// A field a project file may omit or hold as null is std::optional.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/value.hpp"
#include "materials.hpp"

namespace logic {

// The one material type of the program: the library's record.
using Material = materials::Material;

// One load: a library definition (no definition_id) or a placement, an
// independent copy of a definition on one member or joint.
struct Load {
    std::int64_t id = 0;                     // ≤ 0: not stored yet
    std::optional<std::string> type;         // "moment", "point", "udl", "trapezoid", "triangle", "parabola"
    std::optional<std::string> scope;        // "node" or "member"
    std::optional<std::int64_t> member_id;   // loaded member of a placement
    std::optional<std::int64_t> node_id;     // loaded joint of a placement
    std::optional<double> x;                 // m from the member's start joint (point, moment)
    std::optional<double> start;             // m, beginning of a distributed load
    std::optional<double> end;               // m, end of a distributed load
    std::optional<double> P_kN;
    std::optional<double> M_kNm;             // clockwise positive
    std::optional<double> w_kNpm;
    std::optional<double> w1_kNpm;
    std::optional<double> w2_kNpm;
    std::optional<double> wmax_kNpm;
    std::optional<std::string> direction;    // triangle: "LtoR" or "RtoL"
    std::optional<std::string> curvature;    // parabola: "concave_up" or "concave_down"
    std::optional<std::string> axis_dir;     // "down", "up", "left", "right"
    std::optional<double> angle_deg;
    std::optional<double> angle_local_deg;
    std::optional<double> angle_global_deg;  // screen angle: 0 right, 90 up, 180 left, 270 down
    std::optional<std::string> ref_mode;     // "local" or "global"
    std::optional<std::int64_t> sign;
    std::optional<std::string> category = "Dead";
    std::optional<std::int64_t> definition_id;
    std::vector<std::string> applied_targets;  // "M4", "N2", ... of a definition's placements

    Load() = default;
    Load(std::int64_t id, std::string type, std::string scope)
        : id(id), type(std::move(type)), scope(std::move(scope)) {}

    bool operator==(const Load&) const = default;

    // The number the Load Library lists it under: a placement's definition,
    // else its own id.  Every text that names a load by number shows it.
    std::int64_t library_number() const { return definition_id.value_or(id); }
};

// The 25 field names of Load, in order (the keys of a stored record).
inline constexpr std::array<std::string_view, 25> LOAD_FIELDS = {
    "id",         "type",       "scope",    "member_id",       "node_id",
    "x",          "start",      "end",      "P_kN",            "M_kNm",
    "w_kNpm",     "w1_kNpm",    "w2_kNpm",  "wmax_kNpm",       "direction",
    "curvature",  "axis_dir",   "angle_deg", "angle_local_deg", "angle_global_deg",
    "ref_mode",   "sign",       "category", "definition_id",   "applied_targets",
};

// One cross-section.  The fields after `type`/`params` are derived when the
// section is saved (save_section).
struct Section {
    std::int64_t id = 0;
    std::string name;
    std::string type;                          // shape family alias
    core::Value params = core::Value::Map{};   // dimensions in mm by key
    double A_mm2 = 0.0;
    double Ixx_mm4 = 0.0;
    std::optional<double> Iyy_mm4;
    std::optional<std::int64_t> material_id;  // material linked to the section
    std::optional<double> cx_mm;               // centroid from the left fibre
    std::optional<double> cy_mm;               // centroid from the bottom fibre
    double Ixy_mm4 = 0.0;
    std::optional<double> I1_mm4;
    std::optional<double> I2_mm4;
    double principal_angle_deg = 0.0;         // major axis, CCW from the own x axis
    std::optional<double> rx_mm;
    std::optional<double> ry_mm;
    std::optional<double> Sx_top_mm3;
    std::optional<double> Sx_bottom_mm3;
    std::optional<double> Sy_left_mm3;
    std::optional<double> Sy_right_mm3;
    std::optional<double> J_mm4;
    double rotation_deg = 0.0;                // CCW about the centroid, member axes fixed
    std::string family = "Custom";

    Section() = default;
    Section(std::int64_t id, std::string name, std::string type, core::Value params,
            double A_mm2 = 0.0, double Ixx_mm4 = 0.0)
        : id(id), name(std::move(name)), type(std::move(type)), params(std::move(params)),
          A_mm2(A_mm2), Ixx_mm4(Ixx_mm4) {}

    bool operator==(const Section&) const = default;
};

// The 23 field names of Section, in order.
inline constexpr std::array<std::string_view, 23> SECTION_FIELDS = {
    "id",          "name",          "type",         "params",        "A_mm2",
    "Ixx_mm4",     "Iyy_mm4",       "material_id",  "cx_mm",         "cy_mm",
    "Ixy_mm4",     "I1_mm4",        "I2_mm4",       "principal_angle_deg", "rx_mm",
    "ry_mm",       "Sx_top_mm3",    "Sx_bottom_mm3", "Sy_left_mm3",  "Sy_right_mm3",
    "J_mm4",       "rotation_deg",  "family",
};

using LoadPtr = std::shared_ptr<Load>;
using SectionPtr = std::shared_ptr<Section>;

}  // namespace logic
